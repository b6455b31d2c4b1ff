#pragma once
// The translation facility: one language, one catalogue looked for beside the executable.
// Lookups run on one thread (the GUI thread); the class holds no lock.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/mo_catalogue.h"

namespace kal::i18n {

class Translator {
public:
    // Receives the text of the one warning about a catalogue that is not in UTF-8.
    using WarningSink = std::function<void(const std::string& text)>;

    // folder: the folder that holds "locale" (the executable's, in the installer), UTF-8.
    // warn: by default a warning box (sys/warning.h).
    Translator(std::string folder, std::string language, WarningSink warn = {});

    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // The catalogue's translation of msgid, or msgid itself when there is no catalogue, no
    // entry, or the catalogue is turned off. The catalogue is looked for at the first lookup;
    // when it is missing it is never looked for again. A catalogue file that exists but cannot
    // be read or is no valid MO file raises kal::Exception naming the file, at each lookup.
    std::u16string Translate(std::u16string_view msgid);
    // The same on UTF-8 text.
    std::string TranslateUtf8(std::string_view msgid);

    const std::string& Language() const { return language_; }

private:
    enum class State { NotLookedFor, Missing, Open, TurnedOff };

    void OpenCatalogue();

    std::string folder_;
    std::string language_;
    WarningSink warn_;
    State state_ = State::NotLookedFor;
    std::optional<MoCatalogue> catalogue_;
};

}  // namespace kal::i18n
