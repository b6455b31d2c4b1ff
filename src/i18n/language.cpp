#include "i18n/language.h"

#include "sys/path.h"

namespace kal::i18n {

namespace {

struct Fallback {
    uint32_t localeId;
    const char* language;
};

// Locales of the users this installer expects first, then common neighbours.
constexpr Fallback kFallbacks[] = {
    {0x0413, "nl_NL"}, {0x0813, "nl_BE"},
    {0x040C, "fr_FR"}, {0x080C, "fr_BE"}, {0x100C, "fr_CH"}, {0x140C, "fr_LU"},
    {0x0407, "de_DE"}, {0x0807, "de_CH"}, {0x0C07, "de_AT"}, {0x1007, "de_LU"},
    {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x1809, "en_IE"},
    {0x0410, "it_IT"}, {0x040A, "es_ES"}, {0x0C0A, "es_ES"},
    {0x0416, "pt_BR"}, {0x0816, "pt_PT"},
    {0x0406, "da_DK"}, {0x041D, "sv_SE"}, {0x040B, "fi_FI"}, {0x0414, "nb_NO"}, {0x0814, "nn_NO"},
    {0x0415, "pl_PL"}, {0x0405, "cs_CZ"}, {0x041F, "tr_TR"},
};

std::string CutAtDot(const std::string& code) {
    const std::string cut = code.substr(0, code.find('.'));
    return cut.empty() ? std::string("C") : cut;
}

}  // namespace

std::string FallbackLanguage(uint32_t localeId) {
    for (const Fallback& f : kFallbacks)
        if (f.localeId == localeId) return f.language;
    return "C";
}

std::string ChooseLanguage(const std::optional<std::string>& langVariable, const std::string& userDefaultLocale,
                           uint32_t threadLocaleId) {
    if (langVariable && !langVariable->empty()) return CutAtDot(*langVariable);
    if (!userDefaultLocale.empty()) {
        std::string code = userDefaultLocale;
        // Windows called Norwegian Bokmål "no" for long; its catalogues are filed under "nb".
        if (code.compare(0, 3, "no_") == 0 || code == "no") code.replace(0, 2, "nb");
        return CutAtDot(code);
    }
    return CutAtDot(FallbackLanguage(threadLocaleId));
}

std::vector<std::string> CataloguePaths(const std::string& folder, const std::string& language) {
    const std::string locale = sys::JoinPath(folder, "locale");
    auto path = [&](const std::string& name) {
        return sys::JoinPath(sys::JoinPath(sys::JoinPath(locale, name), "LC_MESSAGES"), "default.mo");
    };
    std::vector<std::string> paths{path(language)};
    if (language.size() > 2) paths.push_back(path(language.substr(0, 2)));
    return paths;
}

}  // namespace kal::i18n
