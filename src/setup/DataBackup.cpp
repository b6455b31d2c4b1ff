// Making the backup: the files that the data archive will replace, kept as links or copies.
#include "setup/DataBackup.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "i18n/translate.h"
#include "setup/BackupState.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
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

// "Er kon geen reservekopie worden gemaakt van <path>. <reason>": the reason is the file layer's
// (UTF-8) or the installer's own, translated.
[[noreturn]] void CannotKeep(const std::string& path, const std::u16string& reason) {
    throw Exception(sys::Utf16ToAnsi(Translate(msg::GEEN_RESERVEKOPIE) + sys::Utf8ToUtf16(path + ". ") + reason));
}
[[noreturn]] void CannotKeep(const std::string& path, const std::string& fileLayerReason) {
    CannotKeep(path, sys::Utf8ToUtf16(fileLayerReason));
}

struct ToKeep {
    std::string name;  // below the data folder, with backslashes
    uint64_t size;
};

}  // namespace

void DataBackup::Begin() {
    const std::string stamp = Timestamp();
    for (int n = 1;; ++n) {
        folder_ = base_ + ".bak-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (sys::CreateDir(folder_)) break;
        if (!sys::DirectoryExists(folder_) && !sys::FileExists(folder_))
            CannotKeep(base_, sys::LastErrorText());
    }
    run_ = stamp + " process " + std::to_string(GetCurrentProcessId());
    try {
        WriteBackupState(folder_, run_, BackupStage::Unfinished);
    } catch (const Exception& e) {
        sys::RemoveDir(folder_);
        folder_.clear();
        CannotKeep(base_, e.Message());
    }
}

void DataBackup::Keep(const std::string& folder, const std::vector<zip::ZipMaster::PlannedFile>& files,
                      const Progress& progress) {
    base_ = sys::WithoutTrailingSeparator(folder);

    // Which of the files are there now, each once.
    std::vector<ToKeep> present;
    std::set<std::string> seen;
    uint64_t newFiles = 0, total = 0;
    for (const zip::ZipMaster::PlannedFile& file : files) {
        newFiles = file.size > UINT64_MAX - newFiles ? UINT64_MAX : newFiles + file.size;
        std::string name = file.path;
        std::replace(name.begin(), name.end(), '/', sys::kPathSeparator);
        if (!seen.insert(sys::AsciiLower(name)).second) continue;
        const std::optional<uint64_t> size = sys::FileSizeAt(sys::JoinPath(base_, name));
        if (!size) continue;
        if (sys::EqualsNoCase(name.substr(0, name.find(sys::kPathSeparator)), kBackupOwnFolder))
            CannotKeep(sys::JoinPath(base_, name), Translate(msg::NAAM_VAN_RESERVEKOPIE));
        present.push_back({name, *size});
        total += *size;
    }
    if (present.empty()) return;

    // Links first: they take no room, and what is left to copy is then known.
    Begin();
    uint64_t done = 0, copies = 0;
    std::vector<const ToKeep*> toCopy;
    for (const ToKeep& file : present) {
        const std::string existing = sys::JoinPath(base_, file.name), kept = sys::JoinPath(folder_, file.name);
        if (!sys::ForceDirectories(std::string(sys::ParentFolder(kept)))) CannotKeep(existing, sys::LastErrorText());
        // A name that the file system folds to one already kept finds its link there.
        if (sys::LinkFile(existing, kept) || sys::SameFile(existing, kept)) {
            holdsFiles_ = true;
            done += file.size;
        } else {
            toCopy.push_back(&file);
            copies += file.size;
        }
        if (progress) progress(done, total);
    }
    CheckRoom(newFiles, copies);

    const std::string scratch = BackupScratchFile(folder_);
    for (const ToKeep* file : toCopy) {
        const std::string existing = sys::JoinPath(base_, file->name), kept = sys::JoinPath(folder_, file->name);
        const uint64_t before = done;
        const bool copied = sys::CopyToNew(existing, scratch, [&](uint64_t bytes) {
            if (progress) progress(before + std::min(bytes, file->size), total);
        });
        if (!copied || !sys::MoveReplacing(scratch, kept)) {
            const std::string reason = sys::LastErrorText();
            sys::DeleteFileAt(scratch);
            CannotKeep(existing, reason);
        }
        holdsFiles_ = true;
        done = before + file->size;
        if (progress) progress(done, total);
    }
}

// The new files come on top of what the backup keeps: the links keep the room of the files that
// they replace, and the copies take their own. The zip library's own check counts a replaced
// file's room as freed, which it is not while the backup holds it.
void DataBackup::CheckRoom(uint64_t newFiles, uint64_t copies) const {
    const uint64_t needed = newFiles > UINT64_MAX - copies ? UINT64_MAX : newFiles + copies;
    const std::string drive(sys::WithoutTrailingSeparator(sys::ParentFolder(folder_)));
    uint64_t available = 0;
    try {
        available = sys::FreeSpace(drive);
    } catch (const Exception& e) {
        CannotKeep(base_, e.Message());
    }
    if (needed <= available) return;
    const auto number = [](uint64_t n) { return sys::Utf8ToUtf16(std::to_string(n)); };
    throw Exception(sys::Utf16ToAnsi(Translate(msg::GEEN_RUIMTE_RESERVEKOPIE) + sys::Utf8ToUtf16(drive) +
                                     Translate(msg::RUIMTE_NODIG) + number(needed) + Translate(msg::RUIMTE_VRIJ) +
                                     number(available) + Translate(msg::RUIMTE_BYTES)));
}

void DataBackup::Finish() {
    if (folder_.empty()) return;
    try {
        WriteBackupState(folder_, run_, BackupStage::Finished);
    } catch (const Exception& e) {
        CannotKeep(base_, e.Message());
    }
}

std::string DataBackup::Folder() const { return holdsFiles_ ? folder_ : std::string(); }

}  // namespace kal
