/*
 * Checks the decisions behind the controls and the window placement as plain functions of their
 * arguments, without creating a window. Most of the tests walk a table in which each row is an
 * input with its expected result, so a new edge case is one more row. The rules cover numeric
 * input and its value, the choice of drive and folder, the text of a failure, scaling and placing
 * a form, and colour contrast.
 */
#include <gtest/gtest.h>

#include "ui/Rules.h"

namespace kal::ui {
namespace {

TEST(NumericField, AcceptsDigitsAnywhereAndOneLeadingSign) {
    // The selection runs from selStart up to but not including selEnd; equal values are a bare
    // caret. accepted is only the part of typed that is let in, not the text the field would then
    // hold.
    struct Case {
        const char16_t* current;
        size_t selStart, selEnd;
        const char16_t* typed;
        const char16_t* accepted;
        const char* why;
    } cases[] = {
        {u"", 0, 0, u"8080", u"8080", "digits into an empty field"},
        {u"12", 1, 1, u"3", u"3", "digit in the middle"},
        {u"", 0, 0, u"-", u"-", "sign in the first position"},
        {u"12", 0, 0, u"+", u"+", "sign before the digits"},
        {u"12", 1, 1, u"-", u"", "sign after the first position"},
        {u"-12", 0, 0, u"+", u"", "a second sign"},
        {u"-12", 1, 1, u"-", u"", "a sign after a sign"},
        {u"-12", 0, 0, u"5", u"", "a digit in front of the sign"},
        {u"-12", 0, 1, u"+", u"+", "a sign replacing the sign"},
        {u"-12", 0, 3, u"7", u"7", "replacing everything"},
        {u"", 0, 0, u"a", u"", "a letter"},
        {u"", 0, 0, u"\uFF11", u"", "a full-width digit"},
        {u"", 0, 0, u"-8a0 8+0", u"-8080", "pasted text filtered character by character"},
        {u"5", 0, 0, u"+-12", u"+12", "pasted signs: only the first fits"},
        {u"5", 1, 1, u"-3", u"3", "pasted sign after the first position"},
    };
    // Each character is judged with those accepted before it: "-8a0 8+0" keeps the sign, 8, 0, 8
    // and 0, because "+" is no longer first. Before "5", "+-12" keeps "+12".
    for (const Case& c : cases)
        EXPECT_EQ(FilterNumericInput(c.current, c.selStart, c.selEnd, c.typed), std::u16string(c.accepted)) << c.why;
}

TEST(NumericField, ValueIsASigned32BitNumberOrZero) {
    struct Case {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"", 0},           {u"-", 0},           {u"+", 0},
        {u"8080", 8080},    {u"+8080", 8080},    {u"-17", -17},
        {u"007", 7},        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"2147483648", 0}, {u"-2147483649", 0}, {u"99999999999999999999", 0},
        {u"1-2", 0},
    };
    // A number out of range is not clamped but gives 0: 2147483647 is kept, 2147483648 is not. The
    // lowest value is written as -2147483647 - 1 because 2147483648 by itself does not fit an int.
    for (const Case& c : cases) EXPECT_EQ(NumericValue(c.text), c.value) << "expected " << c.value;
}

TEST(DriveChooser, SettlesOnCThenTheCurrentDriveThenTheFirst) {
    struct Case {
        const char* listed;
        char currentDir;
        char expected;
    } cases[] = {
        {"CDZ", 'D', 'C'}, {"DEZ", 'E', 'E'}, {"DEZ", 'C', 'D'}, {"DEZ", 0, 'D'}, {"", 'C', 0},
    };
    // With "DEZ" there is no C to prefer: current drive E is listed and wins, while current drive
    // C is not listed, so the first one, D, is taken. An empty list gives 0.
    for (const Case& c : cases) EXPECT_EQ(ChooseDrive(c.listed, 'C', c.currentDir), c.expected) << c.listed;
}

TEST(DirectoryField, BrowseStartsAtTheFieldsFolderElseTheCurrentDrivesRoot) {
    EXPECT_EQ(BrowseStartFolder(u"D:\\Data", true, u"C:\\Users\\me"), u"D:\\Data");
    // With the flag false the field's text is ignored and only the root of the third argument
    // counts.
    EXPECT_EQ(BrowseStartFolder(u"GegevensLocatie", false, u"E:\\Downloads"), u"E:\\");
    EXPECT_EQ(BrowseStartFolder(u"", false, u"C:\\"), u"C:\\");
}

TEST(DirectoryField, OkWritesTheFolderWithoutTrailingBackslashExceptForARoot) {
    EXPECT_EQ(BrowseResultText(u"C:\\Data\\"), u"C:\\Data");
    EXPECT_EQ(BrowseResultText(u"C:\\Data"), u"C:\\Data");
    // The root keeps its backslash because "C:" alone means the current folder of that drive.
    EXPECT_EQ(BrowseResultText(u"C:\\"), u"C:\\");
    EXPECT_EQ(BrowseResultText(u"\\\\server\\share\\"), u"\\\\server\\share");
}

TEST(FailureDisplay, AppendsAFullStopOnlyAfterACharacterAboveIt) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Schijf vol", "Schijf vol."},    {"Fout 5", "Fout 5."},   {"HTTP Error:", "HTTP Error:."},
        {"Klaar.", "Klaar."},             {"(zie log)", "(zie log)"}, {"Stop!", "Stop!"},
        {"", ""},                         {"a-", "a-"},            {"pad\\", "pad\\."},
        {"ge\xEFnstalleerd", "ge\xEFnstalleerd."},
    };
    // "Above" compares character codes with that of the full stop, 0x2E. ")" (0x29), "!" (0x21)
    // and "-" (0x2D) are below it and end the text as they are; ":" (0x3A) and the backslash
    // (0x5C) are above and get a full stop. An empty message stays empty.
    for (const Case& c : cases) EXPECT_EQ(FailureDisplayText(c.message), c.shown) << c.message;
}

// The main window's client area at 96 dpi, in a frame that adds 6 x 48 pixels at 200 %.
constexpr SIZE kClient96{535, 392};

TEST(FormPlacement, TheScaleIsTheMonitorsWhereTheFormFitsElseTheLargestThatFits) {
    struct Case {
        int dpi;
        SIZE frame, workArea;
        int expected;
        const char* why;
    } cases[] = {
        {192, {6, 48}, {1920, 1040}, 192, "a full-HD screen at 200 %"},
        {96, {6, 25}, {541, 417}, 96, "exactly as large as the form"},
        {192, {6, 48}, {800, 600}, 135, "800 x 600 at 200 %: the height decides"},
        {144, {6, 36}, {1200, 600}, 138, "a wide but low work area"},
        {192, {6, 48}, {500, 400}, 96, "smaller than the form at 96 dpi: never below that"},
        {72, {6, 20}, {300, 200}, 72, "a scale below 96 is left as it is"},
    };
    // The frame does not scale with the form, so it is taken off first. For 800 x 600 the height
    // allows (600 - 48) x 96 / 392 = 135 and the width (800 - 6) x 96 / 535 = 142; the smaller one
    // counts, rounded down.
    for (const Case& c : cases) EXPECT_EQ(FittingDpi(c.dpi, kClient96, c.frame, c.workArea), c.expected) << c.why;
}

TEST(FormPlacement, CentredOnTheMonitorThenMovedIntoItsWorkArea) {
    struct Case {
        SIZE size;
        RECT monitor, workArea;
        RECT expected;
        const char* why;
    } cases[] = {
        {{541, 417}, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {369, 303, 910, 720}, "centred"},
        {{541, 417}, {0, 0, 1280, 1024}, {0, 0, 1280, 984}, {369, 303, 910, 720}, "clear of the task bar already"},
        {{1000, 900}, {0, 0, 1280, 1024}, {0, 0, 1280, 984}, {140, 62, 1140, 962}, "moved up off the task bar"},
        {{1000, 900}, {0, 0, 1280, 1024}, {0, 60, 1280, 1024}, {140, 62, 1140, 962}, "a task bar at the top"},
        {{900, 700}, {0, 0, 800, 600}, {0, 0, 800, 560}, {0, 0, 900, 700}, "larger: its title bar stays in"},
        {{541, 417}, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, {2609, 331, 3150, 748}, "a second monitor"},
        {{541, 417}, {-1280, -200, 0, 824}, {-1280, -200, 0, 784}, {-911, 103, -370, 520}, "left of the first"},
    };
    for (const Case& c : cases) {
        // Halves round down: (1280 - 541) / 2 gives 369 and (1024 - 417) / 2 gives 303. The
        // monitor's own origin is added, so on the one at -1280, -200 the same window starts at
        // -911, 103. The 900 x 700 window would start at -50, -50 on 800 x 600 and is moved to 0,
        // 0.
        const RECT r = PlaceWindow(c.size, c.monitor, c.workArea);
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.why << ": (" << r.left << "," << r.top << ")-(" << r.right << ","
                                                 << r.bottom << ")";
    }
}

TEST(Contrast, RatioOfRelativeLuminances) {
    struct Case {
        COLORREF a, b;
        double ratio;
    } cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 21.0},
        {RGB(255, 255, 255), RGB(0, 0, 0), 21.0},
        {RGB(128, 0, 128), RGB(128, 0, 128), 1.0},
        {RGB(255, 0, 0), RGB(255, 255, 255), 4.0},  // the red label on white: short of 4.5
        {RGB(0, 0, 0), RGB(26, 235, 255), 14.37},   // a high-contrast highlight
        {RGB(118, 118, 118), RGB(255, 255, 255), 4.54},
    };
    // The order of the two colours does not matter. The tolerance grows with the ratio, from 0.015
    // at 1 to 0.115 at 21.
    for (const Case& c : cases) EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01 + c.ratio * 0.005);
}

}  // namespace
}  // namespace kal::ui
