#include "setup/DataBackup.h"

#include <windows.h>

#include <cstdio>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal {

namespace {

std::wstring Wide(const std::string& utf8) {
    const std::u16string w = sys::Utf8ToUtf16(utf8);
    return std::wstring(w.begin(), w.end());
}

std::string Timestamp() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

}  // namespace

std::string BackUpFilesToBeReplaced(const std::string& folder, const std::vector<std::string>& files) {
    std::string base = sys::AnsiToUtf8(folder);
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();

    std::string backup;
    for (std::string name : files) {
        for (char& c : name)
            if (c == '/') c = '\\';
        const std::string existing = base + "\\" + name;
        if (!sys::FileExists(existing)) continue;
        if (backup.empty()) {
            backup = base + ".bak-" + Timestamp();
            for (int n = 2; sys::DirectoryExists(backup) || sys::FileExists(backup); ++n)
                backup = base + ".bak-" + Timestamp() + "-" + std::to_string(n);
        }
        const std::string target = backup + "\\" + name;
        const std::string targetFolder = target.substr(0, target.find_last_of('\\'));
        if (!sys::ForceDirectories(targetFolder) || !CopyFileW(Wide(existing).c_str(), Wide(target).c_str(), TRUE))
            throw Exception("Cannot back up " + sys::Utf8ToAnsi(existing) + " to " + sys::Utf8ToAnsi(target) + ". " +
                            sys::Utf8ToAnsi(sys::LastErrorText()));
    }
    return sys::Utf8ToAnsi(backup);
}

}  // namespace kal
