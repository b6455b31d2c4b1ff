#include "ui/Fonts.h"

#include "sys/exception.h"
#include "ui/Dpi.h"

namespace kal::ui {

FontHandle MakeFont(const wchar_t* face, int height96, bool bold, int dpi) {
    LOGFONTW lf{};
    lf.lfHeight = Scale(height96, dpi);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    FontHandle font(CreateFontIndirectW(&lf));
    if (!font) throw Exception("Cannot create font");
    return font;
}

}  // namespace kal::ui
