#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "i18n/language.h"
#include "sys/path.h"
#include "i18n/translate.h"
#include "i18n/translator.h"
#include "i18n_test_support.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

using namespace kal::i18n;
using namespace kal::i18n::test;

namespace {

// A folder standing in for the executable's, with catalogues placed below its "locale".
class TranslatorTest : public ::testing::Test {
public:
    // spelt as the facility spells it, so that messages can be checked for it
    std::string CataloguePath(const std::string& languageFolder) const {
        const std::string s(1, kal::sys::kPathSeparator);
        return folder_.Path() + s + "locale" + s + languageFolder + s + "LC_MESSAGES" + s + "default.mo";
    }
    std::string Place(const std::string& languageFolder, const std::string& builtCatalogue) {
        const std::string path = CataloguePath(languageFolder);
        EXPECT_TRUE(kal::sys::ForceDirectories(folder_.Path() + "/locale/" + languageFolder + "/LC_MESSAGES"));
        WriteAll(path, ReadAll(BuiltCatalogue(builtCatalogue)));
        return path;
    }
    Translator Make(const std::string& language) {
        return Translator(folder_.Path(), language, [this](const std::string& text) { warnings_.push_back(text); });
    }

    ScratchFolder folder_;
    std::vector<std::string> warnings_;
};

TEST_F(TranslatorTest, FindsTheCatalogueByLanguageThenByItsTwoLetters) {
    struct Case { const char* language; std::vector<const char*> placed; const char* expected; const char* why; } cases[] = {
        {"nl_BE", {"nl_BE"}, "WARNING", "full code"},
        {"nl_BE", {"nl"}, "WARNING", "two-letter form when the full one is missing"},
        {"nl", {"nl"}, "WARNING", "a two-letter code"},
        {"nl_BE", {"nl_NL"}, "WAARSCHUWING", "another country is not looked at"},
        {"C", {"nl"}, "WAARSCHUWING", "C has no catalogue"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder_.Path() + "/locale");
        for (const char* dir : c.placed) Place(dir, "en-le.mo");
        Translator t = Make(c.language);
        EXPECT_EQ(kal::sys::Utf8ToUtf16(c.expected), t.Translate(u"WAARSCHUWING")) << c.why;
    }
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(TranslatorTest, FullCodeWinsOverTwoLetters) {
    Place("nl_BE", "en-be.mo");
    Place("nl", "latin1.mo");  // would warn if it were opened
    Translator t = Make("nl_BE");
    EXPECT_EQ(u"WARNING", t.Translate(u"WAARSCHUWING"));
    EXPECT_EQ(u"Installé \U0001F600", t.Translate(u"Geïnstalleerd"));
    EXPECT_EQ(u"HTTP fout %s %d:", t.Translate(u"HTTP Error:"));
    EXPECT_EQ(u"Niet in de catalogus", t.Translate(u"Niet in de catalogus"));
    EXPECT_EQ(u"", t.Translate(u""));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(TranslatorTest, OpenedOnceAndKeptOpen) {
    const std::string path = Place("nl", "en-le.mo");
    Translator t = Make("nl_BE");
    EXPECT_EQ(u"WARNING", t.Translate(u"WAARSCHUWING"));
    ASSERT_TRUE(kal::sys::DeleteFileAt(path));
    EXPECT_EQ(u"Are you sure ?", t.Translate(u"Bent u zeker ?"));
}

TEST_F(TranslatorTest, MissingCatalogueGivesMsgidAndIsNotLookedForAgain) {
    Translator t = Make("nl_BE");
    EXPECT_EQ(u"WAARSCHUWING", t.Translate(u"WAARSCHUWING"));  // no "locale" folder at all
    Place("nl_BE", "en-le.mo");
    EXPECT_EQ(u"WAARSCHUWING", t.Translate(u"WAARSCHUWING"));
    EXPECT_EQ("Bent u zeker ?", t.TranslateUtf8("Bent u zeker ?"));
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(TranslatorTest, CatalogueNotInUtf8WarnsOnceThenGivesMsgids) {
    for (const char* file : {"latin1.mo", "nocharset.mo"}) {
        warnings_.clear();
        std::filesystem::remove_all(folder_.Path() + "/locale");
        const std::string path = Place("nl_BE", file);
        Translator t = Make("nl_BE");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(u"WAARSCHUWING", t.Translate(u"WAARSCHUWING")) << file;
        ASSERT_EQ(1u, warnings_.size()) << file;
        EXPECT_NE(std::string::npos, warnings_[0].find(path)) << warnings_[0];
    }
    std::filesystem::remove_all(folder_.Path() + "/locale");
    Place("nl_BE", "lowercase.mo");
    EXPECT_EQ(u"LET OP", Make("nl_BE").Translate(u"WAARSCHUWING"));
    EXPECT_EQ(1u, warnings_.size());
}

// A catalogue that is there but unusable is reported at every lookup, naming the file.
TEST_F(TranslatorTest, BrokenCatalogueRaisesAtEachLookup) {
    struct Case { const char* what; std::function<std::string(TranslatorTest&)> make; } cases[] = {
        {"text, not MO", [](TranslatorTest& f) {
             const std::string path = f.Place("nl_BE", "en-le.mo");
             WriteAll(path, "msgid \"WAARSCHUWING\"\nmsgstr \"WARNING\"\n");
             return path;
         }},
        {"truncated", [](TranslatorTest& f) {
             const std::string path = f.Place("nl", "en-le.mo");
             WriteAll(path, ReadAll(path).substr(0, 100));
             return path;
         }},
        {"empty", [](TranslatorTest& f) {
             const std::string path = f.Place("nl_BE", "en-le.mo");
             WriteAll(path, "");
             return path;
         }},
        {"a folder in its place", [](TranslatorTest& f) {
             const std::string path = f.CataloguePath("nl_BE");
             EXPECT_TRUE(kal::sys::ForceDirectories(path));
             return path;
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder_.Path() + "/locale");
        const std::string path = c.make(*this);
        Translator t = Make("nl_BE");
        for (int i = 0; i < 2; ++i) {
            try {
                t.Translate(u"WAARSCHUWING");
                ADD_FAILURE() << c.what << ": lookup " << i << " did not raise";
            } catch (const kal::Exception& e) {
                EXPECT_NE(std::string::npos, std::string(e.what()).find(path)) << c.what << ": " << e.what();
            }
        }
    }
    EXPECT_TRUE(warnings_.empty());
}

// The test program has no "locale" folder beside it: every text shows as written.
TEST(DefaultTranslation, WithoutCataloguesEveryTextIsItsMsgid) {
    StartTranslation();
    StartTranslation();  // a second start changes nothing
    const std::string language = CurrentLanguage();
    EXPECT_FALSE(language.empty());
    EXPECT_EQ(std::string::npos, language.find('.')) << language;
    for (const char16_t* msgid : {u"WAARSCHUWING", u"De installatie is niet voltooid.", u"Bent u zeker ?",
                                  u"De opgegeven locatie bevat geen geldige gegevens.", u"HTTP Error:", u"Unzip Error:"})
        EXPECT_EQ(msgid, kal::Translate(msgid));
}

}  // namespace
