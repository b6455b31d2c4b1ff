#pragma once
// The kit's rules that do not need a window: what the numeric field accepts and what it is worth,
// which drive the drive chooser settles on, the directory field's browse folders, the text of the
// unhandled-failure box, where a form opens and at which scale, and the contrast between two
// colours.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kal::ui {

// True when text is a valid numeric-field text: digits, with at most one "+" or "-" and only in
// the first position.
bool IsNumericText(std::u16string_view text);

// The part of `typed` that the numeric field lets in when it replaces [selStart, selEnd) of
// current: each character is kept when the text stays valid with it, in order (paste and typing
// alike).
std::u16string FilterNumericInput(std::u16string_view current, size_t selStart, size_t selEnd,
                                  std::u16string_view typed);

// The field's value: the text as a signed 32-bit decimal number; 0 when it is empty, a lone sign,
// not numeric or out of range.
int32_t NumericValue(std::u16string_view text);

// The drive the chooser shows once the window is first shown: `wanted` when listed, else the
// current directory's drive when listed, else the first listed one; 0 when none is listed.
// listed holds upper-case letters in list order.
char ChooseDrive(std::string_view listed, char wanted, char currentDirDrive);

// Where the browse dialog opens: the field's folder when it exists, else the root of the current
// directory's drive ("C:\").
std::u16string BrowseStartFolder(std::u16string_view fieldText, bool fieldFolderExists,
                                 std::u16string_view currentDirectory);

// What OK writes into the field: the chosen folder without its trailing backslash, except for a
// drive root.
std::u16string BrowseResultText(std::u16string_view chosen);

// The unhandled-failure box's text: the message with "." appended when it is not empty and its
// last character's code is above that of ".".
std::string FailureDisplayText(const std::string& message);

// The scale at which a form whose client area is client96 at 96 dpi, in a frame that adds `frame`
// pixels, fits the work area: dpi when it fits there, else the largest scale that does, but never
// below 96 (a screen that small is left to the rule below).
int FittingDpi(int dpi, SIZE client96, SIZE frame, SIZE workArea);

// Where a window of `size` opens: centred on its monitor, then moved into the monitor's work area
// (clear of the task bar). Where it is larger than the work area its top-left corner stays in it,
// so that its title bar can be reached.
RECT PlaceWindow(SIZE size, const RECT& monitor, const RECT& workArea);

// The contrast ratio of two colours (0x00BBGGRR) by their relative luminance: 1 for the same
// colour, 21 for black and white; text wants at least 4.5.
double ContrastRatio(COLORREF a, COLORREF b);

}  // namespace kal::ui
