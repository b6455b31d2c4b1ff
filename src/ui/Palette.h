#pragma once
// The colours the kit paints with. The window's own colours (white pages, black and red texts)
// give way to the system's colours while the user's high-contrast theme is on, so that every text
// is drawn in the theme's colours.
#include <windows.h>

#include <optional>

namespace kal::ui {

// Whether the user's high-contrast theme is on (SPI_GETHIGHCONTRAST).
bool HighContrastOn();
// Takes the answer out of the system's hands, for the tests (a wine cannot switch the theme on);
// nullopt gives it back.
void OverrideHighContrast(std::optional<bool> on);

// The background of the pages: white, or the theme's window colour.
COLORREF PageColor();
HBRUSH PageBrush();
// A text's colour on a page: as the window defines it, or the theme's window text colour.
COLORREF PageTextColor(COLORREF defined);

}  // namespace kal::ui
