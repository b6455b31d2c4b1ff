#include "ui/Buttons.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/Dpi.h"
#include "ui/Palette.h"
#include "ui/TextFit.h"

namespace kal::ui {

void Button::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, DWORD extraStyle) {
    const DWORD kind = (extraStyle & 0x0F) != 0 ? 0 : BS_PUSHBUTTON;
    CreateControl(L"BUTTON", 0, WS_VISIBLE | WS_TABSTOP | kind | extraStyle, text, bounds, parent, id, font);
}

void Button::Command(int code) {
    if (code == BN_CLICKED) Click();
}

void Button::Click() {
    if (OnClick) OnClick();
}

void CheckBox::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font) {
    Button::Create(parent, id, bounds, text, font, BS_AUTOCHECKBOX);
}

RECT CheckBox::PixelBounds(int dpi) const {
    if (Bounds96().width != 0) return Button::PixelBounds(dpi);
    // The box and the gap before the text, then the text; where the form is laid out below its
    // monitor's scale, the system draws the box at the monitor's, and the control then asks for
    // more room.
    const SIZE text = TextSize(Font(), Text());
    SIZE ideal{0, 0};
    SendMessageW(Handle(), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
    const int left = Scale(Bounds96().x, dpi), top = Scale(Bounds96().y, dpi);
    return RECT{left, top, left + std::max<int>(text.cx + Scale(24, dpi), ideal.cx),
                top + std::max<int>(Scale(17, dpi), ideal.cy)};
}

bool CheckBox::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void CheckBox::SetChecked(bool checked) {
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

HBRUSH CheckBox::CtlColor(HDC dc) {
    if (HighContrastOn()) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    return PageBrush();
}

void RadioButton::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font,
                         bool firstOfGroup) {
    Button::Create(parent, id, bounds, text, font, BS_AUTORADIOBUTTON | (firstOfGroup ? WS_GROUP : 0));
}

}  // namespace kal::ui
