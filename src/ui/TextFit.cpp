#include "ui/TextFit.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "sys/exception.h"
#include "ui/Handles.h"
#include "ui/WideText.h"

namespace kal::ui {

SIZE TextSize(HFONT font, std::u16string_view text, int wrapWidth) {
    ScreenDC dc;
    SelectObjectScope select(dc.Get(), font);
    RECT r{0, 0, wrapWidth, 0};
    std::u16string copy(text);
    DrawTextW(dc.Get(), Wide(copy), static_cast<int>(copy.size()), &r,
              DT_CALCRECT | (wrapWidth > 0 ? kLabelFormat : DT_SINGLELINE | DT_NOPREFIX));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE InkSize(HFONT font, std::u16string_view text, int wrapWidth, int height) {
    if (text.empty() || wrapWidth <= 0 || height <= 0) return SIZE{0, 0};
    // Room beyond the measured size for whatever reaches past it.
    const int width = wrapWidth + wrapWidth / 4 + height;
    height *= 2;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    MemoryDCHandle dc(CreateCompatibleDC(nullptr));
    BitmapHandle bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dc || !bitmap) throw Exception("Cannot measure a text");
    SelectObjectScope selectBitmap(dc.Get(), bitmap.Get());
    SelectObjectScope selectFont(dc.Get(), font);
    RECT r{0, 0, width, height};
    FillRect(dc.Get(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc.Get(), RGB(0, 0, 0));
    SetBkMode(dc.Get(), TRANSPARENT);
    r = RECT{0, 0, wrapWidth, height};
    std::u16string copy(text);
    DrawTextW(dc.Get(), Wide(copy), static_cast<int>(copy.size()), &r, kLabelFormat | DT_NOCLIP);
    GdiFlush();
    SIZE ink{0, 0};
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) != 0xFFFFFF) {
                ink.cx = std::max<LONG>(ink.cx, x + 1);
                ink.cy = std::max<LONG>(ink.cy, y + 1);
            }
    return ink;
}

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
    return LabelFit{width, TextSize(font, text, width)};
}

}  // namespace kal::ui
