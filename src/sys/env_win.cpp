#include "sys/env.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "sys/path.h"
#include "sys/text.h"

namespace kal::sys {

namespace {

std::string LocaleInfo(LCTYPE type) {
    wchar_t buffer[16] = {};
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16);
    if (n <= 1) return {};
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n - 1)));
}

// The file the module was loaded from; empty when Windows does not tell.
std::string ModuleFile(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size())
            return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
        buffer.resize(buffer.size() * 2);  // truncated: long path
    }
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const std::wstring wideName = Utf8ToWide(name);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < buffer.size())
            return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), n));
        buffer.resize(n);  // n is the size needed, with the terminating NUL
    }
}

std::string UserDefaultLocale() {
    const std::string language = LocaleInfo(LOCALE_SISO639LANGNAME);
    const std::string country = LocaleInfo(LOCALE_SISO3166CTRYNAME);
    if (language.empty() || country.empty()) return {};
    return language + "_" + country;
}

uint32_t ThreadLocaleId() { return static_cast<uint32_t>(GetThreadLocale()); }

std::string ExecutableFolder() { return std::string(ParentFolder(ModuleFile(nullptr))); }

std::string LocalTimestamp() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

uint32_t ProcessId() { return GetCurrentProcessId(); }

std::string CodeFile(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    return ModuleFile(module);
}

}  // namespace kal::sys
