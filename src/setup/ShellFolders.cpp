#include "setup/ShellFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "sys/exception.h"

namespace kal {

namespace {

constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

class RegistryKey {
public:
    explicit RegistryKey(HKEY key) : key_(key) {}
    ~RegistryKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_;
};

std::string ShellDesktopFolder() {
    char path[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path))) return path;
    return {};
}

// A missing value reads as empty text; text of the wrong type is an error.
std::string ReadStringValue(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return {};
    if (rc != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw Exception(std::string("Invalid data type for '") + name + "'");
    std::vector<char> data(size + 1, '\0');
    rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc != ERROR_SUCCESS) return {};
    std::string value(data.data());
    if (type == REG_EXPAND_SZ) {
        const DWORD need = ExpandEnvironmentStringsA(value.c_str(), nullptr, 0);
        std::vector<char> expanded(need + 1, '\0');
        if (need != 0 && ExpandEnvironmentStringsA(value.c_str(), expanded.data(), need) != 0) value = expanded.data();
    }
    return value;
}

}  // namespace

std::optional<sys::AnsiText> ReadDesktopFolder() {
    HKEY raw = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &raw, nullptr) != ERROR_SUCCESS) {
        // Read-only access is enough when the key exists but may not be written.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return std::nullopt;
    }
    const RegistryKey key(raw);
    std::string folder = ReadStringValue(key.get(), "Desktop");
    if (folder.empty()) folder = ShellDesktopFolder();
    return folder;
}

}  // namespace kal
