#pragma once
// The fonts of the kit's windows, made at a window's scale.
#include <windows.h>

#include "ui/Handles.h"

namespace kal::ui {

// Tahoma (or another face) at a height given at 96 dpi, negative for a character height, for dpi.
FontHandle MakeFont(const wchar_t* face, int height96, bool bold, int dpi);

}  // namespace kal::ui
