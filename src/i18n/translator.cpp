#include "i18n/translator.h"

#include "i18n/language.h"
#include "sys/file.h"
#include "sys/text.h"
#include "sys/warning.h"

namespace kal::i18n {

namespace {

// The path and the file layer's messages are UTF-8; the error reaches the user in the ANSI code
// page.
MoCatalogue LoadCatalogue(const std::string& path) {
    try {
        return MoCatalogue::Load(path);
    } catch (const Exception& e) {
        sys::RaiseInAnsi(e);
    }
}

}  // namespace

Translator::Translator(std::string folder, std::string language, WarningSink warn)
    : folder_(std::move(folder)), language_(std::move(language)), warn_(std::move(warn)) {
    if (!warn_) warn_ = [](const std::string& text) { sys::ShowWarningBox("WAARSCHUWING", text); };
}

void Translator::OpenCatalogue() {
    for (const std::string& path : CataloguePaths(folder_, language_)) {
        // A folder in the catalogue's place is something there that cannot be read as one:
        // reported like an unreadable file rather than silently skipped.
        if (!sys::FileExists(path) && !sys::DirectoryExists(path)) continue;
        // Raises for an unreadable or malformed file; the state stays NotLookedFor, so that
        // every lookup tries again and reports the file again.
        MoCatalogue catalogue = LoadCatalogue(path);
        if (!catalogue.DeclaresUtf8()) {
            state_ = State::TurnedOff;
            warn_("The translation catalogue " + path +
                  " does not declare the character set UTF-8 (charset=utf-8 in its Content-Type); "
                  "its translations are not used.");
            return;
        }
        catalogue_.emplace(std::move(catalogue));
        state_ = State::Open;
        return;
    }
    state_ = State::Missing;
}

std::string Translator::TranslateUtf8(std::string_view msgid) {
    if (state_ == State::NotLookedFor) OpenCatalogue();
    if (state_ != State::Open) return std::string(msgid);
    const std::optional<std::string_view> found = catalogue_->Find(msgid);
    return std::string(found ? *found : msgid);
}

std::u16string Translator::Translate(std::u16string_view msgid) {
    if (state_ == State::NotLookedFor) OpenCatalogue();
    if (state_ != State::Open) return std::u16string(msgid);
    const std::optional<std::string_view> found = catalogue_->Find(sys::Utf16ToUtf8(msgid));
    return found ? sys::Utf8ToUtf16(*found) : std::u16string(msgid);
}

}  // namespace kal::i18n
