#include "i18n/translate.h"

#include <memory>

#include "i18n/language.h"
#include "i18n/translator.h"
#include "sys/env.h"
#include "sys/text.h"

namespace kal {

namespace {

// Lives until the program ends, as the catalogue it holds open should.
std::unique_ptr<i18n::Translator>& DefaultInstance() {
    static std::unique_ptr<i18n::Translator> instance;
    return instance;
}

i18n::Translator& Started() {
    i18n::StartTranslation();
    return *DefaultInstance();
}

}  // namespace

void i18n::StartTranslation() {
    auto& instance = DefaultInstance();
    if (instance) return;
    const std::string language = ChooseLanguage(sys::EnvironmentVariable("LANG"), sys::UserDefaultLocale(),
                                                sys::ThreadLocaleId());
    instance = std::make_unique<Translator>(sys::ExecutableFolder(), language);
}

std::string i18n::CurrentLanguage() { return Started().Language(); }

std::u16string Translate(std::u16string_view msgid) { return Started().Translate(msgid); }

sys::AnsiText TranslateAnsi(std::u16string_view msgid) { return sys::Utf16ToAnsi(Translate(msgid)); }

}  // namespace kal
