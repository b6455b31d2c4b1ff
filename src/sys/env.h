#pragma once
// The process's environment and the locale settings the translation facility starts from.
// Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>

namespace kal::sys {

// The variable's value; nullopt when it is not set (an empty value is returned as empty).
std::optional<std::string> EnvironmentVariable(const std::string& name);

// The user's default locale as "ll_CC": the ISO 639 language name, "_", the ISO 3166 country
// name, as the system gives them (no renaming here). Empty when the system does not tell.
// On POSIX there is no user locale apart from the environment, so it is always empty.
std::string UserDefaultLocale();

// The calling thread's locale identifier (a Windows LCID such as 0x0813); 0 on POSIX.
uint32_t ThreadLocaleId();

// The folder of the running executable, ending with the platform's path separator.
std::string ExecutableFolder();

// The local date and time to the second, as "YYYYMMDD-HHMMSS": names that sort by their time.
std::string LocalTimestamp();

// The running process's number, as the system gives it.
uint32_t ProcessId();

// The file of the program or library whose code holds address (a library asks with the address
// of a function of its own); empty when the system does not tell.
std::string CodeFile(const void* address);

}  // namespace kal::sys
