#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "i18n/mo_catalogue.h"
#include "i18n_test_support.h"
#include "sys/exception.h"

using kal::i18n::MoCatalogue;
using namespace kal::i18n::test;

namespace {

// The same recipe (data/en.po) made by msgfmt in both byte orders must answer alike.
class BuiltByMsgfmt : public ::testing::TestWithParam<const char*> {};

TEST_P(BuiltByMsgfmt, FindsExactlyTheEntriesOfTheRecipe) {
    const MoCatalogue catalogue = MoCatalogue::Load(BuiltCatalogue(GetParam()));
    EXPECT_TRUE(catalogue.DeclaresUtf8());
    struct Case { const char* msgid; std::optional<std::string> expected; const char* why; } cases[] = {
        {"WAARSCHUWING", "WARNING", "plain entry"},
        {"De installatie is niet voltooid.", "The installation is not complete.", "full stop is part of the key"},
        {"Bent u zeker ?", "Are you sure ?", "space before the question mark"},
        {"Bent u zeker", std::nullopt, "a prefix of a msgid is another msgid"},
        {"Bent u zeker ? ", std::nullopt, "trailing space"},
        {"Bent u", "Are you", "a msgid that is a prefix of another one"},
        {"waarschuwing", std::nullopt, "keys are case sensitive"},
        {"HTTP Error:", "HTTP fout %s %d:", "a translation comes back verbatim, never formatted"},
        {"Geïnstalleerd", "Installé \xF0\x9F\x98\x80", "UTF-8 on both sides"},
        {"één bestand", "one file", "an entry with plural forms answers its singular with msgstr[0]"},
        {"%d bestanden", std::nullopt, "the plural msgid is no key of its own"},
        {"Annuleer", std::nullopt, "an entry with a context needs its context"},
        {"Niet vertaald", std::nullopt, "untranslated entries are not in the file"},
        {"", std::nullopt, "the header is no translation"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string_view> found = catalogue.Find(c.msgid);
        EXPECT_EQ(c.expected, found ? std::optional<std::string>(std::string(*found)) : std::nullopt) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, BuiltByMsgfmt, ::testing::Values("en-le.mo", "en-be.mo"));

TEST(MoCatalogue, HeaderDeclaresUtf8) {
    struct Case { const char* file; bool utf8; } cases[] = {
        {"en-le.mo", true},        // charset=UTF-8
        {"lowercase.mo", true},    // content-type: ...; charset=utf-8, big-endian
        {"latin1.mo", false},      // charset=ISO-8859-1
        {"nocharset.mo", false},   // no Content-Type at all
    };
    for (const Case& c : cases) EXPECT_EQ(c.utf8, MoCatalogue::Load(BuiltCatalogue(c.file)).DeclaresUtf8()) << c.file;

    // only the Content-Type counts, not the text elsewhere in the header
    const std::string elsewhere = BuildMo({{"", "X-Comment: charset=utf-8\nContent-Type: text/plain; charset=CP1252\n"}}, false);
    EXPECT_FALSE(MoCatalogue(elsewhere, "x.mo").DeclaresUtf8());
    EXPECT_FALSE(MoCatalogue(BuildMo({{"a", "b"}}, false), "x.mo").DeclaresUtf8());  // no header entry
}

TEST(MoCatalogue, HandBuiltFilesInAnyOrder) {
    // Not sorted, with a duplicate: the reader sorts for itself, and the first duplicate wins.
    const std::vector<MoEntry> entries = {
        {"zebra", "Z"}, {"", kUtf8Header}, {"aap", "A"}, {"noot", "N1"}, {"noot", "N2"}, {"leeg", ""},
    };
    for (bool bigEndian : {false, true}) {
        const MoCatalogue c(BuildMo(entries, bigEndian), "hand.mo");
        EXPECT_EQ(6u, c.EntryCount());
        EXPECT_TRUE(c.DeclaresUtf8());
        EXPECT_EQ("Z", c.Find("zebra").value_or("-"));
        EXPECT_EQ("A", c.Find("aap").value_or("-"));
        EXPECT_EQ("N1", c.Find("noot").value_or("-"));
        EXPECT_FALSE(c.Find("leeg")) << "an empty translation gives the msgid";
        EXPECT_FALSE(c.Find("mies"));
    }
    EXPECT_EQ(0u, MoCatalogue(BuildMo({}, false), "empty.mo").EntryCount());
}

// Each row breaks one field of a small valid file; each must be refused with the file's name.
TEST(MoCatalogue, RefusesMalformedFiles) {
    const std::vector<MoEntry> entries = {{"", kUtf8Header}, {"aap", "monkey"}, {"noot", "nut"}};
    const size_t n = entries.size();
    using Mutation = std::function<void(std::string&, bool)>;
    struct Case { const char* what; Mutation mutate; } cases[] = {
        {"empty file", [](std::string& b, bool) { b.clear(); }},
        {"header cut short", [](std::string& b, bool) { b.resize(27); }},
        {"wrong magic", [](std::string& b, bool be) { PutU32(b, 0, 0x950412df, be); }},
        {"text file", [](std::string& b, bool) { b = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain\\n\"\n"; }},
        {"unknown major revision", [](std::string& b, bool be) { PutU32(b, 4, 0x00020000, be); }},
        {"absurd count", [](std::string& b, bool be) { PutU32(b, 8, 0xFFFFFFFF, be); }},
        {"count whose table size wraps at 2^32", [](std::string& b, bool be) { PutU32(b, 8, 0x20000001, be); }},
        {"msgid table beyond the file", [](std::string& b, bool be) { PutU32(b, 12, uint32_t(b.size()), be); }},
        {"msgstr table past the end", [](std::string& b, bool be) { PutU32(b, 16, uint32_t(b.size() - 4), be); }},
        {"table offset near 2^32", [](std::string& b, bool be) { PutU32(b, 12, 0xFFFFFFF8, be); }},
        {"string offset beyond the file", [](std::string& b, bool be) { PutU32(b, OriginalDescriptor(1) + 4, uint32_t(b.size()), be); }},
        {"string offset at the last byte", [n](std::string& b, bool be) { PutU32(b, TranslationDescriptor(n, 2) + 4, uint32_t(b.size() - 1), be); PutU32(b, TranslationDescriptor(n, 2), 1, be); }},
        {"string length beyond the file", [n](std::string& b, bool be) { PutU32(b, TranslationDescriptor(n, 2), uint32_t(b.size()), be); }},
        {"offset + length wraps at 2^32", [](std::string& b, bool be) { PutU32(b, OriginalDescriptor(2), 0xFFFFFFFF - 8, be); }},
        {"string without its NUL", [](std::string& b, bool) { b.back() = 'x'; }},
        {"strings piled on one long text", [n](std::string& b, bool) {
            const std::string header = b.substr(TranslationDescriptor(n, 0), 8);  // its length and offset
            for (size_t i = 0; i < n; ++i) {
                b.replace(OriginalDescriptor(i), 8, header);
                b.replace(TranslationDescriptor(n, i), 8, header);
            }
        }},
    };
    for (bool bigEndian : {false, true}) {
        const std::string good = BuildMo(entries, bigEndian);
        ASSERT_NO_THROW(MoCatalogue(good, "good.mo"));
        for (const Case& c : cases) {
            std::string bytes = good;
            c.mutate(bytes, bigEndian);
            try {
                MoCatalogue catalogue(bytes, "C:\\planted\\default.mo");
                ADD_FAILURE() << c.what << (bigEndian ? " (big-endian)" : "") << ": accepted";
            } catch (const kal::Exception& e) {
                EXPECT_NE(std::string::npos, std::string(e.what()).find("C:\\planted\\default.mo")) << c.what << ": " << e.what();
            }
        }
    }
}

// msgfmt puts the strings last, so every cut of a real catalogue loses a terminating NUL or more.
TEST(MoCatalogue, EveryTruncationOfARealCatalogueIsRefused) {
    for (const char* file : {"en-le.mo", "en-be.mo"}) {
        const std::string bytes = ReadAll(BuiltCatalogue(file));
        for (size_t size = 0; size < bytes.size(); ++size)
            EXPECT_THROW(MoCatalogue(bytes.substr(0, size), file), kal::Exception) << file << " cut at " << size;
    }
}

TEST(MoCatalogue, LoadNamesTheFileItCannotRead) {
    ScratchFolder folder;
    const std::string missing = folder.Path() + "/missing.mo";
    try {
        MoCatalogue::Load(missing);
        FAIL();
    } catch (const kal::Exception& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find(missing)) << e.what();
    }
}

}  // namespace
