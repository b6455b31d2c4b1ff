#pragma once
// Measuring text as the kit's labels draw it, and fitting a label's text into its width.
#include <windows.h>

#include <string_view>

namespace kal::ui {

// How a label (a static control with SS_LEFT | SS_NOPREFIX) draws its text.
inline constexpr UINT kLabelFormat = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX;

// The text's size in the font as DrawText measures it: on one line, or broken into lines within
// wrapWidth.
SIZE TextSize(HFONT font, std::u16string_view text, int wrapWidth = 0);

// How far the ink reaches when the text is drawn as a label draws it within wrapWidth, with
// nothing clipped. Some fonts draw wider than DrawText measures them: under wine, Tahoma at 14
// pixels by some 3 %, enough to lose the end of a line that was measured to fit.
SIZE InkSize(HFONT font, std::u16string_view text, int wrapWidth, int height);

// The width within which a label breaks its lines so that their ink stays inside it, at most
// `width`, and the size of its text so broken.
struct LabelFit {
    int wrapWidth;
    SIZE text;
};
LabelFit FitLabel(HFONT font, std::u16string_view text, int width);

}  // namespace kal::ui
