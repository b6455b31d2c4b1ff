#include "setup/DataBackup.h"

#include <windows.h>

#include <cstdio>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal {

namespace {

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
        if (!sys::ForceDirectories(targetFolder) || !CopyFileW(sys::Utf8ToWide(existing).c_str(), sys::Utf8ToWide(target).c_str(), TRUE))
            throw Exception("Cannot back up " + sys::Utf8ToAnsi(existing) + " to " + sys::Utf8ToAnsi(target) + ". " +
                            sys::Utf8ToAnsi(sys::LastErrorText()));
    }
    return sys::Utf8ToAnsi(backup);
}

}  // namespace kal
