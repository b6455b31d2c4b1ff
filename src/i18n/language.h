#pragma once
// How the translation facility picks its language and finds its catalogue. Pure functions of
// their inputs; the facility feeds them from the system (sys/env.h) once at start.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kal::i18n {

// The facility's own language code for a Windows locale identifier (0x0413 -> "nl_NL",
// 0x0813 -> "nl_BE", ...); "C" for one it does not know.
std::string FallbackLanguage(uint32_t localeId);

// In this order: the LANG variable when set and not empty; else the user's default locale
// ("ll_CC", language "no" renamed "nb") when known; else FallbackLanguage(threadLocaleId).
// Everything from the first "." on is cut off; a code left empty becomes "C".
std::string ChooseLanguage(const std::optional<std::string>& langVariable, const std::string& userDefaultLocale,
                           uint32_t threadLocaleId);

// <folder>locale<sep><language><sep>LC_MESSAGES<sep>default.mo, then the same with only the
// first two letters of the language (left out when that is the same path). folder is the
// executable's folder; a separator is added when it does not end with one.
std::vector<std::string> CataloguePaths(const std::string& folder, const std::string& language);

}  // namespace kal::i18n
