/*
 * Chooses between fixed colours and the system's by the high-contrast state, which is asked for
 * anew at each call, so a changed theme shows at the next one.
 */
#include "ui/Palette.h"

namespace kal::ui {

namespace {

// Empty means ask the system; a stored false is an answer too.
std::optional<bool> g_override;

}  // namespace

bool HighContrastOn() {
    if (g_override) return *g_override;
    HIGHCONTRASTW state{};
    state.cbSize = sizeof(state);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(state), &state, 0) &&
           (state.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

void OverrideHighContrast(std::optional<bool> on) { g_override = on; }

COLORREF PageColor() { return HighContrastOn() ? GetSysColor(COLOR_WINDOW) : RGB(255, 255, 255); }

// Both are system-owned brushes, which callers need not delete.
HBRUSH PageBrush() {
    return HighContrastOn() ? GetSysColorBrush(COLOR_WINDOW) : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

COLORREF PageTextColor(COLORREF defined) { return HighContrastOn() ? GetSysColor(COLOR_WINDOWTEXT) : defined; }

}  // namespace kal::ui
