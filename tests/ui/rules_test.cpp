#include <gtest/gtest.h>

#include "ui/Rules.h"

namespace kal::ui {
namespace {

TEST(NumericField, AcceptsDigitsAnywhereAndOneLeadingSign) {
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
    for (const Case& c : cases) EXPECT_EQ(ChooseDrive(c.listed, 'C', c.currentDir), c.expected) << c.listed;
}

TEST(DirectoryField, BrowseStartsAtTheFieldsFolderElseTheCurrentDrivesRoot) {
    EXPECT_EQ(BrowseStartFolder(u"D:\\Data", true, u"C:\\Users\\me"), u"D:\\Data");
    EXPECT_EQ(BrowseStartFolder(u"GegevensLocatie", false, u"E:\\Downloads"), u"E:\\");
    EXPECT_EQ(BrowseStartFolder(u"", false, u"C:\\"), u"C:\\");
}

TEST(DirectoryField, OkWritesTheFolderWithoutTrailingBackslashExceptForARoot) {
    EXPECT_EQ(BrowseResultText(u"C:\\Data\\"), u"C:\\Data");
    EXPECT_EQ(BrowseResultText(u"C:\\Data"), u"C:\\Data");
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
    for (const Case& c : cases) EXPECT_EQ(FailureDisplayText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace kal::ui
