#pragma once
// A text on a page: a static control that sizes itself to its text.
#include <windows.h>

#include <string_view>

#include "ui/Control.h"

namespace kal::ui {

class Label : public Control {
public:
    // Without a width the label takes its text's size. It never reaches past `right` (at 96 dpi, in
    // its parent), breaks its lines within its width and is as high as they need.
    void Create(HWND parent, Bounds bounds, std::u16string_view text, HFONT font, int right,
                COLORREF color = RGB(0, 0, 0));
    HBRUSH CtlColor(HDC dc) override;

protected:
    RECT PixelBounds(int dpi) const override;

private:
    COLORREF color_ = 0;
    int right96_ = 0;
};

}  // namespace kal::ui
