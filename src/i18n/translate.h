#pragma once
// Translate: the installer's message lookup. Message texts are their own keys (msgids); a
// translation is plain text and never a format string: callers join pieces after translating.
#include <string>
#include <string_view>

#include "sys/ansi_text.h"

namespace kal {

// The default instance's translation of msgid (see i18n::Translator::Translate): msgid itself
// when there is no catalogue, no entry, or the catalogue is turned off; raises kal::Exception
// naming the file when a catalogue file exists but cannot be read or is no MO file.
std::u16string Translate(std::u16string_view msgid);
// The same in the ANSI code page, as the installer's messages and dialogs take their texts.
sys::AnsiText TranslateAnsi(std::u16string_view msgid);

namespace i18n {

// Starts the default instance: chooses its language from LANG, the user's default locale and the
// thread's locale, for the catalogue beside the executable. The program main calls it first
// thing, before the application object exists; later calls do nothing. A Translate before it
// starts the instance itself, so no lookup is ever lost.
void StartTranslation();

// The default instance's language code (starts it when needed).
std::string CurrentLanguage();

}  // namespace i18n

}  // namespace kal
