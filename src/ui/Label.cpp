#include "ui/Label.h"

#include <algorithm>

#include "ui/Dpi.h"
#include "ui/Palette.h"
#include "ui/TextFit.h"

namespace kal::ui {

void Label::Create(HWND parent, Bounds bounds, std::u16string_view text, HFONT font, int right, COLORREF color) {
    color_ = color;
    right96_ = right;
    CreateControl(L"STATIC", 0, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, text, bounds, parent, -1, font);
}

RECT Label::PixelBounds(int dpi) const {
    // Text grows faster than the layout as the scale rises: a label breaks its lines short of
    // `right` and is as high as they need.
    const Bounds& bounds = Bounds96();
    RECT r = Scaled(bounds, dpi);
    const int room = std::max(Scale(right96_, dpi) - static_cast<int>(r.left), 1);
    const LabelFit fit = FitLabel(Font(), Text(), bounds.width == 0 ? room : std::min<int>(r.right - r.left, room));
    r.right = r.left + (bounds.width == 0 ? fit.text.cx : fit.wrapWidth);
    r.bottom = r.top + fit.text.cy;
    return r;
}

HBRUSH Label::CtlColor(HDC dc) {
    SetTextColor(dc, PageTextColor(color_));
    SetBkMode(dc, TRANSPARENT);
    return PageBrush();
}

}  // namespace kal::ui
