/*
 * Makes the kit's decisions as functions of their arguments alone, with no window and no state
 * kept between calls. The numeric filter and the numeric value both rest on the same validity
 * test, window placement applies one rule to each axis, and the contrast ratio is built on a
 * luminance helper.
 */
#include "ui/Rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kal::ui {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSign(char16_t c) { return c == u'+' || c == u'-'; }

// The part of the window along one axis that lies in [low, high): centred first, then moved in.
void PlaceAlong(LONG& start, LONG& end, LONG size, LONG monitorLow, LONG monitorHigh, LONG low, LONG high) {
    start = monitorLow + (monitorHigh - monitorLow - size) / 2;
    // The lower bound is applied last, so it wins for an oversized window. On a monitor 0 to 1080
    // with a work area 0 to 1040, size 1020 centres at 30 and moves to 20; size 1060 centres at
    // 10, is pulled to -20 and ends at 0.
    start = std::max(std::min(start, high - size), low);
    end = start + size;
}

double Luminance(COLORREF colour) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    const BYTE channels[] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    for (int i = 0; i < 3; ++i) {
        const double c = channels[i] / 255.0;
        // Undoes the sRGB gamma curve, which has a straight piece near black. The weights add up
        // to 1, so black gives 0 and white 1.
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

}  // namespace

// Empty text and a lone sign pass, so the field can be cleared or a number begun with its sign.
bool IsNumericText(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsDigit(text[i])) continue;
        if (i == 0 && IsSign(text[i])) continue;
        return false;
    }
    return true;
}

std::u16string FilterNumericInput(std::u16string_view current, size_t selStart, size_t selEnd,
                                  std::u16string_view typed) {
    if (selStart > selEnd) std::swap(selStart, selEnd);
    if (selEnd > current.size()) selEnd = current.size();
    // The selection is put in order and cut to the text first, because substr throws for a start
    // beyond the end.
    if (selStart > selEnd) selStart = selEnd;
    const std::u16string before(current.substr(0, selStart));
    const std::u16string after(current.substr(selEnd));
    std::u16string accepted;
    for (char16_t c : typed) {
        if (!IsDigit(c) && !IsSign(c)) continue;
        // Each character is tested in its final surroundings. Typing "5-5" into an empty field
        // gives "55"; typing "1" in front of "-5" gives nothing, as "1-5" is not valid.
        if (IsNumericText(before + accepted + c + after)) accepted += c;
    }
    return accepted;
}

int32_t NumericValue(std::u16string_view text) {
    if (!IsNumericText(text)) return 0;
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && IsSign(text[0])) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) return 0;
    // Accumulate as the magnitude, so that -2147483648 is reachable.
    const uint32_t limit = negative ? 2147483648u : 2147483647u;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const uint32_t digit = static_cast<uint32_t>(text[i] - u'0');
        // Tests for overflow before multiplying. With limit 2147483647 and value 214748364, digit
        // 7 gives (limit - 7) / 10 = 214748364 and passes; digit 8 gives 214748363 and the result
        // is 0.
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    // The magnitude 2147483648 has no positive int32_t, so the minimum is returned directly
    // instead of by negation.
    if (negative) return value == 2147483648u ? std::numeric_limits<int32_t>::min() : -static_cast<int32_t>(value);
    return static_cast<int32_t>(value);
}

char ChooseDrive(std::string_view listed, char wanted, char currentDirDrive) {
    if (listed.empty()) return 0;
    // The search is case-sensitive, so a lower-case letter does not match the upper-case list; 0
    // stands for no wish.
    if (wanted != 0 && listed.find(wanted) != std::string_view::npos) return wanted;
    if (currentDirDrive != 0 && listed.find(currentDirDrive) != std::string_view::npos) return currentDirDrive;
    return listed.front();
}

std::u16string BrowseStartFolder(std::u16string_view fieldText, bool fieldFolderExists,
                                 std::u16string_view currentDirectory) {
    if (fieldFolderExists && !fieldText.empty()) return std::u16string(fieldText);
    // "C:\Users" gives "C:\".
    if (currentDirectory.size() >= 2 && currentDirectory[1] == u':')
        return std::u16string(currentDirectory.substr(0, 2)) + u"\\";
    // A UNC current directory has no drive root; its share is the nearest thing.
    return std::u16string(currentDirectory);
}

std::u16string BrowseResultText(std::u16string_view chosen) {
    std::u16string text(chosen);
    // Decided once, before anything is removed. "C:\Temp\" becomes "C:\Temp", "C:\" stays whole,
    // and a lone backslash is kept by the size test.
    const bool driveRoot = text.size() == 3 && text[1] == u':' && text[2] == u'\\';
    while (!driveRoot && text.size() > 1 && text.back() == u'\\') text.pop_back();
    return text;
}

std::string FailureDisplayText(const std::string& message) {
    // Compared as unsigned, since codes from 128 up would be negative in a signed char and get no
    // full stop. "Done" becomes "Done.", while "Done!" stays, as "!" lies below ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

int FittingDpi(int dpi, SIZE client96, SIZE frame, SIZE workArea) {
    const auto fits = [&](int d) {
        return MulDiv(client96.cx, d, 96) + frame.cx <= workArea.cx && MulDiv(client96.cy, d, 96) + frame.cy <= workArea.cy;
    };
    // Goes down one DPI at a time with the frame held constant. A client of 800 x 600 in a frame
    // of 16 x 39 on a 1366 x 728 work area goes from 144 to 110, where the height is 688 + 39 =
    // 727.
    int fitting = dpi;
    while (fitting > 96 && !fits(fitting)) --fitting;
    return std::min(fitting, dpi);
}

RECT PlaceWindow(SIZE size, const RECT& monitor, const RECT& workArea) {
    RECT r{};
    PlaceAlong(r.left, r.right, size.cx, monitor.left, monitor.right, workArea.left, workArea.right);
    PlaceAlong(r.top, r.bottom, size.cy, monitor.top, monitor.bottom, workArea.top, workArea.bottom);
    return r;
}

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The added 0.05 keeps the divisor above zero for black; white on black gives 1.05 / 0.05 =
    // 21, whichever comes first.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace kal::ui
