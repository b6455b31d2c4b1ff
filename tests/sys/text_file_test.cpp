#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

using namespace kal::sys;

TEST(Text, Utf8AndUtf16RoundTripAndRepair) {
    struct Case { std::string utf8; std::u16string utf16; } cases[] = {
        {"", u""},
        {"geïnstalleerd", u"geïnstalleerd"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},  // needs a surrogate pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8));
        EXPECT_EQ(c.utf8, Utf16ToUtf8(c.utf16));
    }
    EXPECT_EQ(u"a\uFFFDb", Utf8ToUtf16("a\xC3" "b"));    // truncated sequence
    EXPECT_EQ(u"\uFFFD", Utf8ToUtf16("\xC0\x80").substr(0, 1));  // overlong NUL
    EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(std::u16string(1, char16_t(0xD800))));  // lone surrogate
}

// Shown texts and paths go through the ANSI code page: what it cannot hold becomes "?",
// never a look-alike that could change what a path means.
TEST(Text, AnsiHoldsACharacterOrShowsAQuestionMark) {
    const std::u16string characters[] = {
        u"\u00e9",      // in most ANSI code pages
        u"\u0142",      // Polish l with stroke; best fit would make it "l"
        u"\uFF3C",      // full-width backslash; best fit would make it a path separator
        u"\u2215",      // division slash; best fit would make it "/"
        u"\u0416",      // Cyrillic
        u"\U0001F600",  // outside the basic plane
    };
    for (const std::u16string& c : characters) {
        const std::u16string back = AnsiToUtf16(Utf16ToAnsi(c));
        EXPECT_TRUE(back == c || back == std::u16string(c.size(), u'?'))
            << Utf16ToUtf8(c) << " came back as " << Utf16ToUtf8(back);
    }
}

// A component's ANSI text reaches the file layer (UTF-8) or a window (UTF-16) only through a
// conversion that names it: a conversion to a plain string of its own would let it through as it is.
static_assert(!std::is_convertible_v<AnsiText, std::string> && !std::is_convertible_v<AnsiText, std::string_view>);
static_assert(std::is_convertible_v<std::string, AnsiText>, "the installer's own strings are ANSI");

// Only the 26 ASCII letters fold: the bytes of accented letters, in UTF-8 or in an ANSI code page,
// and the signs 0x20 apart from each other ("[" and "{", "@" and "`") stay different.
TEST(Text, CaseBlindForAsciiLettersOnly) {
    struct Case { std::string a, b; bool same; };
    const Case cases[] = {
        {"Content-Length", "content-length", true},
        {"CHUNKED", "chunked", true},
        {"\xC3\x89", "\xC3\xA9", false},  // É and é in UTF-8
        {"\xC9", "\xE9", false},          // É and é in code page 1252
        {"[", "{", false},
        {"@", "`", false},
        {"chunked", "chunked ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(AsciiLower(c.a) == AsciiLower(c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST(File, CreateWriteReadAndFolders) {
    const std::string base = ::testing::TempDir() + "kal_file_test";
    const std::string nested = base + "/a/b/c";
    ASSERT_TRUE(ForceDirectories(nested));
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_TRUE(ForceDirectories(nested + "/"));  // existing folder with a trailing separator

    const std::string path = nested + "/f.bin";
    {
        File f = File::Open(path, FileMode::CreateExclusive);
        f.Write("hello", 5);
    }
    {
        File f = File::Open(path, FileMode::CreateExclusive);  // empties it
        EXPECT_EQ(0u, f.Size());
        f.Write("xy", 2);
    }
    File r = File::Open(path, FileMode::OpenRead);
    char buf[4] = {};
    r.ReadExact(buf, 2);
    EXPECT_EQ(std::string("xy"), std::string(buf, 2));
    EXPECT_THROW(r.ReadExact(buf, 1), kal::Exception);
    r.Close();
    EXPECT_TRUE(DeleteFileAt(path));
    EXPECT_FALSE(FileExists(path));
}

TEST(File, CreateInMissingFolderNamesThePath) {
    const std::string path = ::testing::TempDir() + "kal_no_such_dir/x.zip";
    try {
        File::Open(path, FileMode::CreateExclusive);
        FAIL();
    } catch (const kal::Exception& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("Cannot create file " + path));
    }
}
