#include <gtest/gtest.h>

#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::zipreader {
namespace {

// Refusals are exercised through real archives in library_test.cpp; these are names that must
// pass, split as the extraction will use them.
TEST(EntryName, PlainNamesPassSplitOnBothSeparators) {
    const struct {
        const char* name;
        std::vector<std::string> parts;
    } cases[] = {
        {"a.txt", {"a.txt"}},
        {"a/b/c.txt", {"a", "b", "c.txt"}},
        {"a\\b\\c.txt", {"a", "b", "c.txt"}},
        {"folder/", {"folder"}},                    // a folder entry's trailing separator
        {"..hidden", {"..hidden"}},                 // dots inside a name are not a parent reference
        {"CONSOLE.txt", {"CONSOLE.txt"}},           // longer than a device name
        {"com10.log", {"com10.log"}},               // only COM0 to COM9 are devices
        {"caf\xC3\xA9/na\xC3\xAFve.txt", {"caf\xC3\xA9", "na\xC3\xAFve.txt"}},
        {" leading space", {" leading space"}},     // only trailing spaces are dropped by Windows
        {"./FOTO/a.jpg", {"FOTO", "a.jpg"}},        // "." is the folder it stands in, as tar stores it
        {"a/./b.txt", {"a", "b.txt"}},
        {"./", {}},                                 // the base folder itself
        {".", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeComponents(c.name), c.parts) << c.name;
}

TEST(EntryName, RefusalNamesTheEntryAndCarriesTheCode) {
    try {
        SafeComponents("sub/../../x.txt");
        FAIL();
    } catch (const ZipError& e) {
        EXPECT_EQ(e.Code(), DZ_ERR_BAD_NAME);
        EXPECT_NE(e.Message().find("sub/../../x.txt"), std::string::npos) << e.Message();
    }
}

// A Unix system takes these; on Windows the entry's file could not be made, after the entries
// before it had been written.
TEST(EntryName, RefusesCharactersThatWindowsCannotHold) {
    const struct {
        const char* name;
        char character;
    } cases[] = {
        {"a<b.txt", '<'}, {"a>b.txt", '>'}, {"say \"hi\".txt", '"'},
        {"a|b.txt", '|'}, {"sub?/a.txt", '?'}, {"sub/*.txt", '*'},
    };
    for (const auto& c : cases) {
        try {
            SafeComponents(c.name);
            ADD_FAILURE() << c.name << " passed";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.Code(), DZ_ERR_BAD_NAME) << c.name;
            EXPECT_NE(e.Message().find(std::string("does not allow in a name: ") + c.character), std::string::npos)
                << e.Message();
        }
    }
}

TEST(EntryName, SpecsMatchWildcardsIgnoringCaseAndSeparatorKind) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "a/b.txt", true},
        {"*.txt", "a/b.txt", true},
        {"*.txt", "a/b.txt.bak", false},
        {"A\\B.TXT", "a/b.txt", true},
        {"a/?.txt", "a/bc.txt", false},
        {"a/*/c", "a/x/y/c", true},
        {"", "a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesSpec(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

}  // namespace
}  // namespace kal::zipreader
