/*
 * Wraps native child windows in objects that keep their bounds in 96-dpi units and work out pixels
 * afresh at every layout. CreateControl stores the object's address as a property of its window,
 * and ControlsIn finds the objects again by walking the window tree. A form chooses its scale when
 * it is created and again when its monitor's scale changes, records it by handle and lays out the
 * controls it finds. Panels, bars and notebooks are windows of their own classes without that
 * property, so they are placed separately. Colours and visual styles follow the high-contrast
 * setting, and focus is handed on whenever its holder is hidden or covered.
 */
#include "ui/Controls.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdint>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"
#include "ui/Application.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"
#include "ui/Palette.h"
#include "ui/Rules.h"

namespace kal::ui {

namespace {

// Written by CreateControl, read by FromHandle and removed by the destructor; a window without it
// is not a Control.
constexpr wchar_t kControlProperty[] = L"kal.control";
constexpr wchar_t kPanelClass[] = L"KalPanel";
constexpr wchar_t kButtonBarClass[] = L"KalButtonBar";

// The result ends in a zero only if the view's text does, so callers copy a view into a
// std::u16string before passing it to a function that expects a terminated string.
const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }

std::u16string WindowText(HWND hwnd) {
    // The reported length may exceed the real one, so the buffer is cut to the count actually
    // copied. For "abc" it has 4 places, the last for the terminating zero, and shrinks to 3.
    const int length = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// How a label (a static control with SS_LEFT | SS_NOPREFIX) draws its text.
constexpr UINT kLabelFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX;

// The text's size in the font as DrawText measures it: on one line, or broken into lines within
// wrapWidth.
SIZE TextSize(HFONT font, std::u16string_view text, int wrapWidth = 0) {
    ScreenDC dc;
    // Declared after dc, so its destructor runs while the device context still exists.
    SelectObjectScope select(dc.Get(), font);
    RECT r{0, 0, wrapWidth, 0};
    std::u16string copy(text);
    // DT_CALCRECT draws nothing and only adjusts r. With a wrapWidth the width stays the limit for
    // line breaks and the height grows; a single word wider than that widens r beyond it.
    DrawTextW(dc.Get(), Wide(copy), static_cast<int>(copy.size()), &r,
              DT_CALCRECT | (wrapWidth > 0 ? kLabelFormat : DT_SINGLELINE | DT_NOPREFIX));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// How far the ink reaches when the text is drawn as a label draws it within wrapWidth, with
// nothing clipped. Some fonts draw wider than DrawText measures them: under wine, Tahoma at 14
// pixels by some 3 %, enough to lose the end of a line that was measured to fit.
SIZE InkSize(HFONT font, std::u16string_view text, int wrapWidth, int height) {
    // A bitmap cannot have a zero side; no ink also makes FitLabel accept the width at once.
    if (text.empty() || wrapWidth <= 0 || height <= 0) return SIZE{0, 0};
    // Room beyond the measured size for whatever reaches past it.
    const int width = wrapWidth + wrapWidth / 4 + height;
    // Lines may break differently from the measurement and need more height. With wrapWidth 200
    // and height 30, the bitmap becomes 200 + 50 + 30 = 280 wide and 60 high.
    height *= 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, so y in the scan below counts down from
    // the top of the text.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel the rows have no padding, which lets the scan index pixels as y * width +
    // x.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    MemoryDCHandle dc(CreateCompatibleDC(nullptr));
    BitmapHandle bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc || !bitmap) throw Exception("Cannot measure a text");
    SelectObjectScope selectBitmap(dc.Get(), bitmap.Get());
    SelectObjectScope selectFont(dc.Get(), font);
    RECT r{0, 0, width, height};
    // Black text on white: any pixel that is not pure white afterwards is ink, smoothed edges
    // included.
    FillRect(dc.Get(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkMode(dc.Get(), TRANSPARENT);
    // The rectangle narrows to wrapWidth so that lines break where the label breaks them, while
    // DT_NOCLIP lets the overshoot land in the spare room, where the scan finds it.
    r = RECT{0, 0, wrapWidth, height};
    std::u16string copy(text);
    DrawTextW(dc.Get(), Wide(copy), static_cast<int>(copy.size()), &r, kLabelFormat | DT_NOCLIP);
    // GDI may hold drawing calls back in a batch; they must be carried out before the pixels are
    // read directly from memory.
    GdiFlush();
    SIZE ink{0, 0};
    const auto* pixels = static_cast<const uint32_t*>(bits);
    // The mask drops the top byte, which holds no colour. Adding 1 turns an index into an extent:
    // ink in column 199 makes the text 200 wide.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0xFFFFFF) {
                ink.cx = std::max<LONG>(ink.cx, x + 1);
                ink.cy = std::max<LONG>(ink.cy, y + 1);
            }
    return ink;
}

// The width within which a label breaks its lines so that their ink stays inside it, at most
// `width`, and the size of its text so broken.
struct LabelFit {
    int wrapWidth;
    SIZE text;
};

// Tries the full width first and, when the ink overshoots, narrows the wrap by exactly the
// overshoot and measures again. With width 200 and ink 206, the next try is 194. Each failed try
// takes off at least one pixel, so the loop ends, at the latest when half the width is reached.
LabelFit FitLabel(HFONT font, std::u16string_view text, int width) {
    // A narrower width moves a word to the next line sooner or later; a single word wider than
    // the label cannot move, and is left to be clipped.
    for (int wrap = width; wrap > width / 2;) {
        const SIZE measured = TextSize(font, text, wrap);
        const SIZE ink = InkSize(font, text, wrap, measured.cy);
        if (ink.cx <= wrap)
            return LabelFit{wrap, SIZE{std::max(measured.cx, ink.cx), std::max(measured.cy, ink.cy)}};
        wrap -= ink.cx - wrap;
    }
    // No width was accepted: the full width is used with the plain measured size, without regard
    // to the ink.
    return LabelFit{width, TextSize(font, text, width)};
}

// Scales the edges, not the width and height, so that neighbours that touch at 96 dpi still touch
// after rounding: a control ending at x 50 and one starting there both get Scale(50).
RECT Scaled(Bounds b, int dpi) {
    return RECT{Scale(b.x, dpi), Scale(b.y, dpi), Scale(b.x + b.width, dpi), Scale(b.y + b.height, dpi)};
}

// Windows without an object, such as panels, are passed over. TRUE keeps the enumeration going.
BOOL CALLBACK CollectControl(HWND hwnd, LPARAM data) {
    if (Control* control = Control::FromHandle(hwnd)) reinterpret_cast<std::vector<Control*>*>(data)->push_back(control);
    return TRUE;
}

BOOL CALLBACK ForwardColourChange(HWND hwnd, LPARAM) {
    SendMessageW(hwnd, WM_SYSCOLORCHANGE, 0, 0);
    return TRUE;
}

// data is the lParam of the BROWSEINFO, here the start folder's text; TRUE as wParam says that it
// is a path and not an item list. The selection can be set only once the dialog has been
// initialised.
int CALLBACK BrowseCallback(HWND dialog, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// Carries the constructor's arguments through the single LPARAM of EnumThreadWindows; the list
// belongs to the TaskWindowsDisabled object.
struct DisableContext {
    HWND except;
    std::vector<HWND>* disabled;
};

// Records only the windows it disables itself. One that was disabled before, for example by an
// outer TaskWindowsDisabled, stays off the list and is not enabled too early.
BOOL CALLBACK DisableTaskWindow(HWND hwnd, LPARAM data) {
    auto* c = reinterpret_cast<DisableContext*>(data);
    if (hwnd != c->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        c->disabled->push_back(hwnd);
    }
    return TRUE;
}

// The shell allocates item lists with the COM task allocator, so they must go back to it.
struct PidlDeleter {
    void operator()(LPITEMIDLIST p) const { CoTaskMemFree(p); }
};

}  // namespace

// The sign of height96 matters: GDI takes a positive lfHeight as the height of the line cell and a
// negative one as that of the characters. The result is never empty, since a failure throws.
FontHandle MakeFont(const wchar_t* face, int height96, bool bold, int dpi) {
    LOGFONTW lf{};
    lf.lfHeight = Scale(height96, dpi);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // Cuts a longer name to LF_FACESIZE - 1 characters and always adds the terminating zero.
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    FontHandle font(CreateFontIndirectW(&lf));
    if (!font) throw Exception("Cannot create font");
    return font;
}

// ---- Control

Control::~Control() {
    // A parent destroys its child windows along with itself, so the window may be gone before this
    // object. If it is not, the property goes first, so that no message sent during the
    // destruction leads back to an object being taken apart.
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        RemovePropW(hwnd_, kControlProperty);
        ForgetCreated(hwnd_);
        DestroyWindow(hwnd_);
    }
}

// Gives nullptr for a null handle and for any window that CreateControl did not make.
Control* Control::FromHandle(HWND hwnd) {
    return hwnd != nullptr ? static_cast<Control*>(GetPropW(hwnd, kControlProperty)) : nullptr;
}

// The common path of every native control: create the window, tie it to this object, give it its
// font and then its final place. The object must stay at its address from here on, because the
// window's property points to it. Throws when the window cannot be created.
void Control::CreateControl(const wchar_t* className, DWORD exStyle, DWORD style, std::u16string_view text,
                            Bounds bounds, HWND parent, int id, HFONT font) {
    bounds96_ = bounds;
    const int dpi = LayoutDpi(parent);
    // A first rectangle only; the Layout call at the end replaces it once the font is known.
    const RECT r = Scaled(bounds, dpi);
    std::u16string copy(text);
    hwnd_ = CreateWindowExW(exStyle, className, Wide(copy), style | WS_CHILD | WS_CLIPSIBLINGS, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) throw Exception("Cannot create control. " + sys::Utf8ToAnsi(sys::LastErrorText()));
    SetPropW(hwnd_, kControlProperty, this);
    MarkCreated(hwnd_);
    // Must come before Layout, because labels and check boxes measure their text in this font.
    // Without one the control keeps the system font.
    if (font != nullptr) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (HighContrastOn()) FollowContrast();
    Layout(dpi);
}

void Control::FollowContrast() {
    // A visual style draws in its own colours, which the theme's do not reach. A name that no
    // style bears leaves the control without one.
    const bool classic = HighContrastOn();
    // Null names give the control back its normal visual style when high contrast is switched off.
    SetWindowTheme(hwnd_, classic ? L" " : nullptr, classic ? L" " : nullptr);
}

HFONT Control::Font() const { return reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)); }
// FALSE asks for no repaint, and the bounds stay as they are: a control sized by its text takes
// its new size at the next Layout.
void Control::SetFont(HFONT font) { SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE); }

// Keeps the distance to the parent's right edge from now on. With a parent 500 wide, x 380 and
// width 100, the gap is 500 - 480 = 20.
void Control::AnchorRight(int parentWidth96) {
    rightGap96_ = parentWidth96 - (bounds96_.x + bounds96_.width);
    Layout(LayoutDpi(hwnd_));
}

RECT Control::PixelBounds(int dpi) const {
    RECT r = Scaled(bounds96_, dpi);
    // A negative gap means that the control is placed by its left edge. Otherwise the parent's
    // actual client width counts: at 192 dpi a gap of 20, a width of 100 and a client area 990
    // wide give a right edge of 950 and a left edge of 750. The parent must therefore have its new
    // size before its controls are laid out.
    if (rightGap96_ >= 0) {
        RECT parent{};
        GetClientRect(GetParent(hwnd_), &parent);
        const int width = r.right - r.left;
        r.right = parent.right - Scale(rightGap96_, dpi);
        r.left = r.right - width;
    }
    return r;
}

// Starts from the 96-dpi bounds each time, so rounding does not add up over several changes of
// scale.
void Control::Layout(int dpi) {
    const RECT r = PixelBounds(dpi);
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

int Control::Id() const { return GetDlgCtrlID(hwnd_); }
// Reads the control's own style bit; IsWindowVisible would also say no for a control on a hidden
// notebook page.
bool Control::Visible() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
void Control::SetVisible(bool visible) {
    if (!visible && GetFocus() == hwnd_) {
        // A hidden control keeps no focus: hand it to the next one, as Tab would.
        HWND root = GetAncestor(hwnd_, GA_ROOT);
        // Looked up before the control is hidden, while it still has its place in the order. The
        // search may come back to this control when there is no other stop; the form itself then
        // takes the focus.
        HWND next = NextTabStop(root, hwnd_, false);
        SetFocus(next != nullptr && next != hwnd_ ? next : root);
    }
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}
bool Control::Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
void Control::SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
std::u16string Control::Text() const { return WindowText(hwnd_); }

// Changes the text alone; bounds that depend on it are not worked out again until the next Layout.
void Control::SetText(std::u16string_view text) {
    std::u16string copy(text);
    SetWindowTextW(hwnd_, Wide(copy));
}

void Control::BringToFront() {
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Siblings clip each other, so the area this control has just won from them must be painted
    // anew.
    InvalidateRect(hwnd_, nullptr, TRUE);
    // A sibling now covered keeps no focus: this control, in its place, takes it over.
    HWND focus = GetFocus();
    // Acts only when the focus is on a sibling that can no longer be reached; focus elsewhere in
    // the form is left alone.
    if (focus != nullptr && focus != hwnd_ && GetParent(focus) == GetParent(hwnd_) && !IsReachable(focus)) {
        // A control that is no tab stop, such as a label, does not take the focus; it goes to the
        // next stop after the covered sibling, or to the form if there is none.
        const bool takes = IsReachable(hwnd_) && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_TABSTOP) != 0;
        HWND next = takes ? hwnd_ : NextTabStop(GetAncestor(hwnd_, GA_ROOT), focus, false);
        SetFocus(next != nullptr ? next : GetAncestor(hwnd_, GA_ROOT));
    }
}

// Walks from this control towards the top of the stacking order; meeting the sibling on the way
// means that it lies above.
bool Control::IsInFrontOf(const Control& sibling) const {
    for (HWND w = GetWindow(hwnd_, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV))
        if (w == sibling.hwnd_) return false;
    // The walk also misses windows of another parent and the control itself, and neither counts as
    // being behind it.
    return GetParent(sibling.hwnd_) == GetParent(hwnd_) && sibling.hwnd_ != hwnd_;
}

// EnumChildWindows visits all descendants, so controls on panels and on hidden notebook pages are
// included.
std::vector<Control*> ControlsIn(HWND window) {
    std::vector<Control*> controls;
    EnumChildWindows(window, &CollectControl, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

// ---- Label

void Label::Create(HWND parent, Bounds bounds, std::u16string_view text, HFONT font, int right, COLORREF color) {
    // Both fields are set before CreateControl, whose Layout call already measures the label
    // against right96_.
    color_ = color;
    right96_ = right;
    CreateControl(L"STATIC", 0, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, text, bounds, parent, -1, font);
}

// A width of 0 makes the label as wide as its text; any other width is kept unless it passes
// `right`. The height in the bounds is ignored. With x 20, right 300 and width 0 at 96 dpi, the
// text has 280 pixels before it must break.
RECT Label::PixelBounds(int dpi) const {
    // Text grows faster than the layout as the scale rises: a label breaks its lines short of
    // `right` and is as high as they need.
    const Bounds& bounds = Bounds96();
    RECT r = Scaled(bounds, dpi);
    // At least 1, because TextSize takes a wrap width of 0 as a request for a single line.
    const int room = std::max(Scale(right96_, dpi) - static_cast<int>(r.left), 1);
    const LabelFit fit = FitLabel(Font(), Text(), bounds.width == 0 ? room : std::min<int>(r.right - r.left, room));
    // A label of fixed width takes the wrap width itself, so that the control breaks its lines
    // where the measurement did.
    r.right = r.left + (bounds.width == 0 ? fit.text.cx : fit.wrapWidth);
    r.bottom = r.top + fit.text.cy;
    return r;
}

// The returned brush paints the background; transparent mode keeps the text from laying its own
// colour over it.
HBRUSH Label::CtlColor(HDC dc) {
    SetTextColor(dc, PageTextColor(color_));
    SetBkMode(dc, TRANSPARENT);
    return PageBrush();
}

// ---- Button, CheckBox, RadioButton

void Button::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, DWORD extraStyle) {
    // The low four bits of a button's style hold its type, so a caller that passes a check box or
    // radio type there must not have another one mixed in.
    const DWORD kind = (extraStyle & 0x0F) != 0 ? 0 : BS_PUSHBUTTON;
    CreateControl(L"BUTTON", 0, WS_VISIBLE | WS_TABSTOP | kind | extraStyle, text, bounds, parent, id, font);
}

void Button::Command(int code) {
    if (code == BN_CLICKED) Click();
}

// A button without a handler does nothing.
void Button::Click() {
    if (OnClick) OnClick();
}

void CheckBox::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font) {
    Button::Create(parent, id, bounds, text, font, BS_AUTOCHECKBOX);
}

// Only a width of 0 sizes the box by its text; otherwise the given bounds hold.
RECT CheckBox::PixelBounds(int dpi) const {
    if (Bounds96().width != 0) return Button::PixelBounds(dpi);
    // The box and the gap before the text, then the text; where the form is laid out below its
    // monitor's scale, the system draws the box at the monitor's, and the control then asks for
    // more room.
    const SIZE text = TextSize(Font(), Text());
    // Stays zero if the control does not answer, and the measured text alone then decides. A text
    // 80 wide at 96 dpi asks for 80 + 24 = 104 pixels.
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
    // Outside high contrast the text colour already set in the device context is left as it is.
    if (HighContrastOn()) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    return PageBrush();
}

// Checking an automatic radio button clears the others of its group, which runs from one WS_GROUP
// control to the next. The first button needs the flag, and so does the control that follows the
// last one.
void RadioButton::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font,
                         bool firstOfGroup) {
    Button::Create(parent, id, bounds, text, font, BS_AUTORADIOBUTTON | (firstOfGroup ? WS_GROUP : 0));
}

// ---- Edit, NumericEdit

void Edit::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, DWORD extraStyle) {
    CreateControl(L"EDIT", WS_EX_CLIENTEDGE, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | extraStyle, text, bounds,
                  parent, id, font);
}

NumericEdit::~NumericEdit() {
    // Must be undone here, while this object is whole: the base destructor destroys the window,
    // and its last messages would otherwise reach Subclass with a half-destroyed object.
    if (Handle() != nullptr && IsWindow(Handle())) RemoveWindowSubclass(Handle(), &NumericEdit::Subclass, 0);
}

void NumericEdit::Create(HWND parent, int id, Bounds bounds, HFONT font) {
    // WS_GROUP ends a group of radio buttons created just before this field.
    Edit::Create(parent, id, bounds, u"", font, ES_RIGHT | WS_GROUP);
    SetWindowSubclass(Handle(), &NumericEdit::Subclass, 0, reinterpret_cast<DWORD_PTR>(this));
}

int32_t NumericEdit::Value() const { return NumericValue(Text()); }

// Typed characters and pasted text both come through here, so one filter decides what enters the
// field. It sees the present text and the selection that the new text would replace.
void NumericEdit::Insert(std::u16string_view typed) {
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::u16string accepted = FilterNumericInput(Text(), start, end, typed);
    // Nothing to take in: a selection stays as it is, it is not replaced by nothing.
    if (accepted.empty()) {
        // Beeps only when something was refused; an empty paste stays silent.
        if (!typed.empty()) MessageBeep(MB_OK);
        return;
    }
    // TRUE lets the user undo the change. The message puts the text in directly, without a WM_CHAR
    // or WM_PASTE that would come back to Subclass.
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(accepted)));
}

LRESULT CALLBACK NumericEdit::Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<NumericEdit*>(data);
    // No exception may leave a window procedure, since the system's code lies between it and the
    // message loop; the handler below shows the failure instead.
    try {
        switch (msg) {
        case WM_CHAR:
            // Control characters (Backspace, Ctrl+C, Ctrl+V, ...) keep their usual meaning.
            if (wParam >= 0x20) {
                const char16_t c = static_cast<char16_t>(wParam);
                self->Insert(std::u16string_view(&c, 1));
                // Ends the message here; passed on, it would make the edit control insert the
                // character a second time, unfiltered.
                return 0;
            }
            break;
        case WM_PASTE: {
            std::u16string pasted;
            // Without Unicode text, or when the clipboard cannot be opened, pasted stays empty and
            // Insert leaves the field alone.
            if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(hwnd)) {
                if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                    if (const auto* text = static_cast<const char16_t*>(GlobalLock(data))) {
                        // Copied while the memory is locked; the clipboard keeps ownership of the
                        // handle, which must not be freed here.
                        pasted = text;
                        GlobalUnlock(data);
                    }
                }
                CloseClipboard();
            }
            self->Insert(pasted);
            return 0;
        }
        default:
            break;
        }
    } catch (...) {
        if (Application* app = Application::Current()) app->HandleException(std::current_exception());
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// ---- DriveCombo

void DriveCombo::Create(HWND parent, int id, Bounds bounds, HFONT font) {
    // The height covers the drop-down list; the closed box takes the item height.
    bounds.height = 200;
    // Without CBS_SORT the list keeps the order of insertion, so an index in the box is also an
    // index into items_. SetDrive, Drive and DrawItem all rely on this.
    CreateControl(L"COMBOBOX", 0,
                  WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, u"",
                  bounds, parent, id, font);
    // One bit for each letter, starting with A at bit 0: a mask of binary 1100 means C and D.
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((drives & (1u << i)) == 0) continue;
        const char letter = static_cast<char>('A' + i);
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
        // Removable, network and optical drives are left out.
        if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
        SHFILEINFOW info{};
        // If the query fails, info stays zeroed: the name is then replaced by the letter, as in
        // "C:", and DrawItem leaves out the icon. An icon that is returned belongs to the caller,
        // so the item's IconHandle takes it.
        SHGetFileInfoW(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME | SHGFI_ICON | SHGFI_SMALLICON);
        Item item{letter, reinterpret_cast<const char16_t*>(info.szDisplayName), IconHandle(info.hIcon)};
        if (item.name.empty()) item.name = std::u16string(1, static_cast<char16_t>(letter)) + u":";
        SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.name)));
        items_.push_back(std::move(item));
    }
}

void DriveCombo::Layout(int dpi) {
    // The closed box and the items of the list, 16 pixels high at 96 dpi.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(16, dpi));
    // Index -1 above is the closed box; with fixed owner drawing, index 0 sets the height of all
    // items in the list.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, Scale(16, dpi));
    Control::Layout(dpi);
}

std::string DriveCombo::Letters() const {
    std::string letters;
    for (const Item& item : items_) letters += item.letter;
    return letters;
}

// Accepts either case. A letter that is not in the list leaves the selection as it was.
void DriveCombo::SetDrive(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].letter == letter) {
            SendMessageW(Handle(), CB_SETCURSEL, i, 0);
            return;
        }
    }
}

// Returns 0 when nothing is selected, as CB_GETCURSEL then answers with a negative index.
char DriveCombo::Drive() const {
    const LRESULT index = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return 0;
    return items_[static_cast<size_t>(index)].letter;
}

// A drive already selected is kept. Otherwise ChooseDrive decides from the list and the current
// directory's drive: "d:\work" gives D, while a network path starting with two backslashes has no
// letter and gives 0.
void DriveCombo::SelectDefault() {
    if (Drive() != 0) return;
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    char current = 0;
    if (cwd[1] == L':' && ((cwd[0] >= L'A' && cwd[0] <= L'Z') || (cwd[0] >= L'a' && cwd[0] <= L'z')))
        current = static_cast<char>(cwd[0] >= L'a' ? cwd[0] - L'a' + L'A' : cwd[0]);
    SetDrive(ChooseDrive(Letters(), 0, current));
}

bool DriveCombo::DrawItem(DRAWITEMSTRUCT& item) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The system asks with an item of -1 when the closed box has no selection; the background
    // painted above is then all there is to draw.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= items_.size()) return true;
    const Item& drive = items_[item.itemID];
    const int dpi = LayoutDpi(Handle());
    const int iconSize = SystemMetric(SM_CXSMICON, dpi);
    const int height = item.rcItem.bottom - item.rcItem.top;
    int x = item.rcItem.left + Scale(4, dpi);
    // Centred in the height: an icon of 16 pixels in a row of 20 starts 2 below its top. The text
    // keeps the same indent when there is no icon.
    if (drive.icon)
        DrawIconEx(item.hDC, x, item.rcItem.top + (height - iconSize) / 2, drive.icon.Get(), iconSize, iconSize, 0,
                   nullptr, DI_NORMAL);
    x += iconSize + Scale(4, dpi);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = item.rcItem;
    text.left = x;
    DrawTextW(item.hDC, Wide(drive.name), static_cast<int>(drive.name.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // ODS_NOFOCUSRECT is set while the system hides keyboard cues.
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0)
        DrawFocusRect(item.hDC, &item.rcItem);
    return true;
}

// ---- DirectoryEdit

void DirectoryEdit::Create(HWND parent, int id, int buttonId, Bounds bounds, std::u16string_view text, HFONT font) {
    // The button is a square cut from the right end of the bounds: with width 300 and height 21,
    // the field gets 279 and the button the last 21.
    const int side = bounds.height;
    Edit::Create(parent, id, Bounds{bounds.x, bounds.y, bounds.width - side, bounds.height}, text, font, WS_GROUP);
    SHAutoComplete(Handle(), SHACF_FILESYS_DIRS);
    browse_.Create(parent, buttonId, Bounds{bounds.x + bounds.width - side, bounds.y, side, side}, u"...", font);
    // The handler holds this object's address, so the object must not be moved after Create.
    browse_.OnClick = [this] { Browse(); };
}

void DirectoryEdit::Browse() {
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::u16string field = Text();
    // An empty field is not looked up on disk; BrowseStartFolder gets the field, whether it exists
    // and the current directory to choose from.
    const bool exists = !field.empty() && sys::DirectoryExists(sys::Utf16ToUtf8(field));
    const std::u16string start = BrowseStartFolder(field, exists, reinterpret_cast<const char16_t*>(cwd));

    BROWSEINFOW info{};
    info.hwndOwner = GetAncestor(Handle(), GA_ROOT);
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = &BrowseCallback;
    // Points into start, which must live until the dialog has closed; BrowseCallback reads it when
    // the dialog opens.
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    std::unique_ptr<ITEMIDLIST, PidlDeleter> chosen(SHBrowseForFolderW(&info));
    // Null when the user cancels; the field keeps its text then, and also when the choice has no
    // path in the file system.
    if (!chosen) return;
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path)) return;
    SetText(BrowseResultText(reinterpret_cast<const char16_t*>(path)));
}

// ---- ProgressBar

void ProgressBar::Create(HWND parent, int id, Bounds bounds) {
    CreateControl(PROGRESS_CLASSW, 0, WS_VISIBLE, u"", bounds, parent, id, nullptr);
    SetRange(0, 100);
}

void ProgressBar::FollowContrast() {
    Control::FollowContrast();
    const LONG exStyle = GetWindowLongW(Handle(), GWL_EXSTYLE);
    const bool classic = HighContrastOn();
    // The edge stands in for the frame that the visual style no longer draws. edgeAdded_ remembers
    // that it was added here, so that an edge the bar had from the start is not taken away later.
    if (classic && (exStyle & WS_EX_STATICEDGE) == 0) {
        SetWindowLongW(Handle(), GWL_EXSTYLE, exStyle | WS_EX_STATICEDGE);
        edgeAdded_ = true;
    } else if (!classic && edgeAdded_) {
        SetWindowLongW(Handle(), GWL_EXSTYLE, exStyle & ~WS_EX_STATICEDGE);
        edgeAdded_ = false;
    }
    // Windows caches the frame, so a changed edge style takes effect only with SWP_FRAMECHANGED.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// PBM_GETRANGE returns the lower limit for TRUE and the upper one for FALSE.
int ProgressBar::Min() const { return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, TRUE, 0)); }
int ProgressBar::Max() const { return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, FALSE, 0)); }
void ProgressBar::SetRange(int min, int max) { SendMessageW(Handle(), PBM_SETRANGE32, min, max); }
int ProgressBar::Position() const { return static_cast<int>(SendMessageW(Handle(), PBM_GETPOS, 0, 0)); }
// The control moves a position outside the range to the nearer limit.
void ProgressBar::SetPosition(int position) { SendMessageW(Handle(), PBM_SETPOS, position, 0); }
void ProgressBar::Repaint() {
    InvalidateRect(Handle(), nullptr, TRUE);
    // Paints at once instead of waiting for the message loop, so the bar also advances during long
    // work on this thread.
    UpdateWindow(Handle());
}

// ---- Panel, ButtonBar, Notebook

void Panel::Create(HWND parent, int id, Bounds bounds, bool visible) {
    RegisterWindowClass(kPanelClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // WS_EX_CONTROLPARENT lets the dialog keyboard handling go into the panel's children instead
    // of treating it as a single control.
    CreateHandle(kPanelClass, WS_EX_CONTROLPARENT,
                 WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0), u"",
                 Scaled(bounds, LayoutDpi(parent)), parent, id);
}

// Paints with the page brush in place of the class's white one, so that the panel follows high
// contrast; true says that the background is done.
bool Panel::OnEraseBackground(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, PageBrush());
    return true;
}

void ButtonBar::Create(HWND parent, int id, Bounds bounds) {
    RegisterWindowClass(kButtonBarClass, GetSysColorBrush(COLOR_BTNFACE));
    CreateHandle(kButtonBarClass, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, u"",
                 Scaled(bounds, LayoutDpi(parent)), parent, id);
}

bool ButtonBar::OnEraseBackground(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // A dark line above a light one, each one pixel high at any scale, makes the top edge look
    // engraved.
    RECT line{r.left, r.top, r.right, r.top + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    line = RECT{r.left, r.top + 1, r.right, r.top + 2};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    return true;
}

void Notebook::Create(HWND parent, int id, Bounds bounds, int pageCount, int firstPageId) {
    RegisterWindowClass(kPanelClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CreateHandle(kPanelClass, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, u"",
                 Scaled(bounds, LayoutDpi(parent)), parent, id);
    for (int i = 0; i < pageCount; ++i) {
        auto page = std::make_unique<Panel>();
        // Pages fill the notebook from its own top left corner, and only the first starts visible,
        // matching the page index set below.
        page->Create(Handle(), firstPageId + i, Bounds{0, 0, bounds.width, bounds.height}, i == 0);
        pages_.push_back(std::move(page));
    }
    pageIndex_ = 0;
}

void Notebook::Place(const RECT& pixels) {
    Window::Place(pixels);
    const RECT page{0, 0, pixels.right - pixels.left, pixels.bottom - pixels.top};
    // Hidden pages are resized too, so a page already fits when it is shown later.
    for (const auto& p : pages_) p->Place(page);
}

HWND Notebook::Page(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)]->Handle();
}

void Notebook::SetPageIndex(int index) {
    // An index out of range or already shown changes nothing, so the focus does not move either.
    if (index < 0 || index >= PageCount() || index == pageIndex_) return;
    HWND shown = Page(pageIndex_);
    HWND next = Page(index);
    // Keep the focus inside the form when it sat on the page going away.
    const bool hadFocus = shown != nullptr && (GetFocus() == shown || IsChild(shown, GetFocus()));
    // The new page appears before the old one goes, so the empty notebook does not show in
    // between.
    ShowWindow(next, SW_SHOWNA);
    ShowWindow(shown, SW_HIDE);
    pageIndex_ = index;
    if (hadFocus) {
        HWND root = GetAncestor(Handle(), GA_ROOT);
        // Searched after the pages have changed places, so that the stops of the new page count
        // and those of the old one do not; a null start asks for the form's first stop.
        HWND first = NextTabStop(root, nullptr, false);
        SetFocus(first != nullptr ? first : root);
    }
}

// ---- Form

Form::~Form() {
    Application* app = Application::Current();
    // The application must not keep the handle of a main window whose form is gone.
    if (app != nullptr && app->MainWindow() == Handle() && Handle() != nullptr) app->SetMainWindow(nullptr);
}

namespace {

// WM_GETDPISCALEDSIZE, of Windows 10 1703: newer than the headers' Windows 7.
constexpr UINT kGetDpiScaledSize = 0x02E4;
// Creation and each frame measurement use these same styles; if they differed, the client area
// would come out at the wrong size.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | DS_MODALFRAME;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

SIZE SizeOf(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

}  // namespace

// Content and frame may have different scales: the client area follows the layout's, while Windows
// draws the frame at the monitor's.
SIZE Form::FrameSizeAt(int layoutDpi, int frameDpi) const {
    return FrameSize(SIZE{Scale(client96_.cx, layoutDpi), Scale(client96_.cy, layoutDpi)}, kFormStyle, kFormExStyle,
                     frameDpi);
}

// Creates the form hidden on the primary monitor; Show makes it appear. The scale is settled
// before the window exists, because its size depends on it.
void Form::Create(const wchar_t* className, std::u16string_view caption, int clientWidth96, int clientHeight96,
                  HICON icon) {
    RegisterWindowClass(className, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), icon);
    client96_ = SIZE{clientWidth96, clientHeight96};
    const HMONITOR screen = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const MONITORINFO info = MonitorInfoOf(screen);
    monitorDpi_ = ui::MonitorDpi(screen);
    // The layout's scale may be lower than the monitor's, so that the client area together with
    // its frame fits into the work area.
    dpi_ = FittingDpi(monitorDpi_, client96_, FrameSize(SIZE{0, 0}, kFormStyle, kFormExStyle, monitorDpi_),
                      SizeOf(info.rcWork));
    const RECT r = PlaceWindow(FrameSizeAt(dpi_, monitorDpi_), info.rcMonitor, info.rcWork);
    Application* app = Application::Current();
    // Owned by the application window, the form gets no task bar button of its own.
    CreateHandle(className, kFormExStyle, kFormStyle, std::u16string(caption), r,
                 app != nullptr ? app->Handle() : nullptr, 0);
    // Needs the handle, and has to be done before any control is created in the form, since
    // controls ask for the layout's scale.
    RecordDpi(Handle(), dpi_, monitorDpi_);
    // The first form becomes the main one; later forms leave it in place.
    if (app != nullptr && app->MainWindow() == nullptr) app->SetMainWindow(Handle());
}

LRESULT Form::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        // Done while the window is being created, before its frame is first drawn; the message
        // still goes on to the base class.
        ScaleFrameWithMonitor(Handle());
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Remembers the control for the next activation. Returning here and below keeps the
            // default handling from setting the focus itself.
            if (focus != nullptr && IsChild(Handle(), focus)) savedFocus_ = focus;
            return 0;
        }
        if (HIWORD(wParam) == 0) {  // not minimised
            HWND target = savedFocus_;
            // The remembered control may have been destroyed, hidden or covered since then; the
            // first tab stop replaces it, and the form itself if there is none.
            if (target == nullptr || !IsWindow(target) || !IsChild(Handle(), target) || !IsReachable(target))
                target = NextTabStop(Handle(), nullptr, false);
            SetFocus(target != nullptr ? target : Handle());
            return 0;
        }
        break;
    case kGetDpiScaledSize:
        // Asked before a move to a monitor of another scale: the size the form will ask for there.
        *reinterpret_cast<SIZE*>(lParam) = FrameSizeAt(static_cast<int>(wParam), static_cast<int>(wParam));
        // TRUE makes Windows use this size instead of scaling the present one in proportion.
        return TRUE;
    case WM_DPICHANGED:
        DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SYSCOLORCHANGE:
        // Windows tells the top-level windows only; the common controls among the children keep
        // their own copies of the colours.
        EnumChildWindows(Handle(), &ForwardColourChange, 0);
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        return 0;
    case WM_SETTINGCHANGE:
        // The high-contrast theme, switched on or off, changes which colours the kit paints with.
        if (wParam == SPI_SETHIGHCONTRAST) {
            // Each control takes on or drops its visual style before everything is painted again.
            for (Control* control : ControlsIn(Handle())) control->FollowContrast();
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        break;
    default:
        break;
    }
    return Window::OnMessage(msg, wParam, lParam);
}

// Works out the layout's scale for the new monitor, records it, resizes the form and only then
// lays out the content.
void Form::DpiChanged(int dpi, const RECT& suggested) {
    const MONITORINFO info = MonitorInfoOf(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
    const int layoutDpi =
        FittingDpi(dpi, client96_, FrameSize(SIZE{0, 0}, kFormStyle, kFormExStyle, dpi), SizeOf(info.rcWork));
    // Windows' rectangle keeps the form where the user moved it. Only a form too large for its new
    // monitor's work area takes a smaller size, about the same centre, inside that work area.
    const RECT target =
        layoutDpi == dpi ? suggested : PlaceWindow(FrameSizeAt(layoutDpi, dpi), suggested, info.rcWork);
    dpi_ = layoutDpi;
    monitorDpi_ = dpi;
    // Recorded before the window moves, so that whatever asks for the scale during the resize gets
    // the new one.
    RecordDpi(Handle(), dpi_, monitorDpi_);
    SetWindowPos(Handle(), nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes after the resize because controls anchored to the right read their parent's client
    // width.
    OnScaleChanged(dpi_);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// Reaches Control objects only. Panels, bars and notebooks are not among them; a form that has
// some must place them itself, before the controls anchored inside them are laid out.
void Form::OnScaleChanged(int dpi) {
    for (Control* control : ControlsIn(Handle())) control->Layout(dpi);
}

bool Form::OnEraseBackground(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, PageBrush());
    return true;
}

void Form::Show() {
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
    Application* app = Application::Current();
    // The main form brings the application's task bar window with it, shown without activation so
    // that the form stays active.
    if (app != nullptr && app->MainWindow() == Handle()) ShowWindow(app->Handle(), SW_SHOWNA);
}

// Sent, not posted: the close has been handled when this returns.
void Form::Close() { SendMessageW(Handle(), WM_CLOSE, 0, 0); }

bool Form::OnClose() {
    Application* app = Application::Current();
    if (app != nullptr && app->MainWindow() == Handle()) {
        // The window lives on until the loop has ended, also when a long step is still running.
        app->Terminate();
        return true;
    }
    // Any other form gets the default handling of the close.
    return false;
}

// Undoes RecordDpi, since Windows may give the same handle to a later window.
void Form::OnDestroy() { ForgetDpi(Handle()); }

// ---- TaskWindowsDisabled

TaskWindowsDisabled::TaskWindowsDisabled(HWND except) : focus_(GetFocus()), active_(GetActiveWindow()) {
    // Focus and active window were read in the initialisers, before this step, because disabling
    // windows can change both.
    DisableContext context{except, &disabled_};
    // Covers the windows of this thread only, which must also be the thread that destroys the
    // object.
    EnumThreadWindows(GetCurrentThreadId(), &DisableTaskWindow, reinterpret_cast<LPARAM>(&context));
}

TaskWindowsDisabled::~TaskWindowsDisabled() {
    // Enabled first, because a disabled window cannot take the focus. Windows destroyed in the
    // meantime are skipped.
    for (HWND hwnd : disabled_)
        if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
    // Activation comes before the focus: activating a form makes it choose a focus of its own,
    // which the next step then replaces with the saved one.
    if (active_ != nullptr && IsWindow(active_)) SetActiveWindow(active_);
    if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
}

}  // namespace kal::ui
