#include "setup/DataBackup.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "i18n/translate.h"
#include "setup/messages.h"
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

std::string FolderOf(const std::string& path) {
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

void DataBackup::MoveAside(const std::string& folder, const std::vector<std::string>& files, const Progress& progress) {
    base_ = sys::AnsiToUtf8(folder);
    while (!base_.empty() && (base_.back() == '\\' || base_.back() == '/')) base_.pop_back();

    for (size_t i = 0; i < files.size(); ++i) {
        std::string name = files[i];
        std::replace(name.begin(), name.end(), '/', '\\');
        // A second entry of the same name, in whatever letter case, finds its file moved already.
        const std::string existing = base_ + "\\" + name;
        if (sys::FileExists(existing)) {
            if (folder_.empty()) {
                const std::string stamp = Timestamp();
                folder_ = base_ + ".bak-" + stamp;
                for (int n = 2; sys::DirectoryExists(folder_) || sys::FileExists(folder_); ++n)
                    folder_ = base_ + ".bak-" + stamp + "-" + std::to_string(n);
            }
            const std::string target = folder_ + "\\" + name;
            attempted_.push_back(name);
            if (!sys::ForceDirectories(FolderOf(target)) || !sys::MoveReplacing(existing, target)) {
                const std::string reason = sys::LastErrorText();
                throw Exception(sys::Utf16ToAnsi(Translate(msg::GEEN_RESERVEKOPIE) + sys::Utf8ToUtf16(existing + ". " + reason)));
            }
            moved_.push_back(name);
        }
        if (progress) progress(i + 1, files.size());
    }
}

void DataBackup::PutBack() noexcept {
    try {
        std::vector<std::string> left;
        for (const std::string& name : moved_)
            if (!sys::MoveReplacing(folder_ + "\\" + name, base_ + "\\" + name)) left.push_back(name);
        // The folders made for the moves, deepest first; one that still holds a file stays.
        std::vector<std::string> folders;
        for (const std::string& name : attempted_)
            for (std::string f = FolderOf(name); !f.empty(); f = FolderOf(f)) folders.push_back(f);
        std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        for (const std::string& f : folders) sys::RemoveDir(folder_ + "\\" + f);
        if (left.empty() && !folder_.empty() && sys::RemoveDir(folder_)) folder_.clear();
        moved_ = left;
        attempted_ = std::move(left);
    } catch (...) {
        // Only memory can run out here; the files not yet back are in the backup folder.
    }
}

std::string DataBackup::Folder() const { return moved_.empty() ? std::string() : sys::Utf8ToAnsi(folder_); }

}  // namespace kal
