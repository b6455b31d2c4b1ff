#include <windows.h>

#include <utility>

#include "sys/dynlib.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal::sys {

DynamicLibrary DynamicLibrary::Load(const std::string& utf8Path) {
    const std::u16string given16 = Utf8ToUtf16(utf8Path);
    const std::wstring given(given16.begin(), given16.end());
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) throw Exception("Cannot load " + utf8Path + ". " + LastErrorText());
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    // Windows without the search-path update refuses the LOAD_LIBRARY_SEARCH_* flags with
    // ERROR_INVALID_PARAMETER; the older flag still never searches for the file itself.
    HMODULE h = LoadLibraryExW(full.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (h == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        h = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (h == nullptr) throw Exception("Cannot load " + utf8Path + ". " + LastErrorText());
    DynamicLibrary lib;
    lib.handle_ = h;
    return lib;
}

DynamicLibrary DynamicLibrary::LoadSystem(const std::string& fileName) {
    const std::u16string name16 = Utf8ToUtf16(fileName);
    const std::wstring name(name16.begin(), name16.end());
    // LOAD_LIBRARY_SEARCH_SYSTEM32 where the system knows it; the full path elsewhere.
    HMODULE h = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (h == nullptr) {
        std::wstring path(MAX_PATH, L'\0');
        const UINT n = GetSystemDirectoryW(path.data(), MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            path.resize(n);
            path += L"\\" + name;
            h = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    if (h == nullptr) throw Exception("Cannot load " + fileName + ". " + LastErrorText());
    DynamicLibrary lib;
    lib.handle_ = h;
    return lib;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Release() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

}  // namespace kal::sys
