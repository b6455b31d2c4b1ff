#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "i18n/language.h"
#include "sys/path.h"

using namespace kal::i18n;

namespace {

TEST(Language, ChosenFromLangThenUserLocaleThenThreadLocale) {
    const std::optional<std::string> unset;
    struct Case { std::optional<std::string> lang; const char* user; uint32_t thread; const char* expected; const char* why; } cases[] = {
        {"fr_FR", "nl_BE", 0x0413, "fr_FR", "LANG first"},
        {"nl_BE.UTF-8", "", 0, "nl_BE", "cut at the first dot"},
        {"de_DE.ISO-8859-15.x", "", 0, "de_DE", "cut at the first of several dots"},
        {"C.UTF-8", "nl_BE", 0, "C", "LANG C is a language too"},
        {".UTF-8", "nl_BE", 0, "C", "nothing before the dot"},
        {"", "nl_BE", 0x0409, "nl_BE", "an empty LANG counts as unset"},
        {unset, "nl_BE", 0x0409, "nl_BE", "user default locale second"},
        {unset, "no_NO", 0, "nb_NO", "Norwegian 'no' is filed as 'nb'"},
        {unset, "nn_NO", 0, "nn_NO", "Nynorsk stays"},
        {"no_NO", "", 0, "no_NO", "the renaming is for the user locale only"},
        {unset, "", 0x0813, "nl_BE", "thread locale third"},
        {unset, "", 0x0413, "nl_NL", "Dutch (Netherlands)"},
        {unset, "", 0x0414, "nb_NO", ""},
        {unset, "", 0x0437, "C", "a locale without an entry"},
        {unset, "", 0, "C", "nothing known"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, ChooseLanguage(c.lang, c.user, c.thread)) << c.why;
}

TEST(Language, CataloguePathsFullThenTwoLetters) {
    const std::string s(1, kal::sys::kPathSeparator);
    const std::string tail = s + "LC_MESSAGES" + s + "default.mo";
    struct Case { const char* folder; const char* language; std::vector<std::string> expected; } cases[] = {
        {"X:\\app\\", "nl_BE", {"X:\\app\\locale" + s + "nl_BE" + tail, "X:\\app\\locale" + s + "nl" + tail}},
        {"/opt/app", "nl_BE", {"/opt/app" + s + "locale" + s + "nl_BE" + tail, "/opt/app" + s + "locale" + s + "nl" + tail}},
        {"/opt/app/", "nl", {"/opt/app/locale" + s + "nl" + tail}},
        {"/opt/app/", "C", {"/opt/app/locale" + s + "C" + tail}},
        {"/opt/app/", "de_DE@euro", {"/opt/app/locale" + s + "de_DE@euro" + tail, "/opt/app/locale" + s + "de" + tail}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, CataloguePaths(c.folder, c.language)) << c.folder << " " << c.language;
}

}  // namespace
