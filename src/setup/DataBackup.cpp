// Making the backup: the files that the data archive will replace, kept as links or copies, and
// the record of what the run does with them.
#include "setup/DataBackup.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "i18n/translate.h"
#include "setup/BackupState.h"
#include "setup/messages.h"
#include "sys/env.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

namespace {

// "Er kon geen reservekopie worden gemaakt van <path>. <reason>": the reason is the file layer's
// (UTF-8) or the installer's own, translated.
[[noreturn]] void CannotKeep(const std::string& path, const std::u16string& reason) {
    throw Exception(sys::Utf16ToAnsi(Translate(msg::GEEN_RESERVEKOPIE) + sys::Utf8ToUtf16(path + ". ") + reason));
}
[[noreturn]] void CannotKeep(const std::string& path, const std::string& fileLayerReason) {
    CannotKeep(path, sys::Utf8ToUtf16(fileLayerReason));
}

struct ToKeep {
    std::string name;  // below the data folder, with the platform's separators
    uint64_t size;
};

uint64_t Add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

std::string Name(const zip::ZipMaster::PlannedFile& file) {
    std::string name = file.path;
    std::replace(name.begin(), name.end(), '/', sys::kPathSeparator);
    return name;
}

// A virus scanner or a backup program may hold the record for a moment.
bool WriteRecordRetrying(const std::string& folder, const BackupRecord& record) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        try {
            WriteBackupRecord(folder, record);
            return true;
        } catch (...) {
            if (std::chrono::steady_clock::now() >= giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

}  // namespace

bool IsBackupFolderName(const std::string& name, const std::string& dataFolderName) {
    const std::string prefix = dataFolderName + ".bak-";
    if (name.size() < prefix.size() + 15 || !sys::EqualsNoCase(name.substr(0, prefix.size()), prefix)) return false;
    const std::string_view stamp = std::string_view(name).substr(prefix.size());
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(stamp.substr(0, 8)) || stamp[8] != '-' || !digits(stamp.substr(9, 6))) return false;
    const std::string_view number = stamp.substr(15);
    return number.empty() || (number[0] == '-' && digits(number.substr(1)) && number[1] != '0');
}

void DataBackup::Begin() {
    const std::string stamp = sys::LocalTimestamp();
    for (int n = 1;; ++n) {
        folder_ = base_ + ".bak-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (sys::CreateDir(folder_)) break;
        if (!sys::DirectoryExists(folder_) && !sys::FileExists(folder_) && !sys::IsLink(folder_))
            CannotKeep(base_, sys::LastErrorText());
    }
    record_.folder = folder_.substr(sys::ParentFolder(folder_).size());
    record_.run = stamp + " process " + std::to_string(sys::ProcessId());
    record_.stage = BackupStage::Unfinished;
    try {
        WriteBackupRecord(folder_, record_);
    } catch (const Exception& e) {
        RemoveBackupState(folder_);
        sys::RemoveDir(folder_);
        folder_.clear();
        CannotKeep(base_, e.Message());
    }
}

void DataBackup::Keep(const std::string& folder, const std::vector<zip::ZipMaster::PlannedFile>& files,
                      const Progress& progress) {
    base_ = sys::WithoutTrailingSeparator(folder);

    // Which of the files are there now, each once; and what the archive writes over each.
    std::vector<ToKeep> present;
    std::set<std::string> seen, checkedFolders;
    std::map<std::string, std::vector<WrittenFile>> written;
    uint64_t total = 0;
    for (const zip::ZipMaster::PlannedFile& file : files) {
        const std::string name = Name(file);
        written[WrittenKey(name)].push_back({file.size, file.crc});
        if (!seen.insert(sys::AsciiLower(name)).second) continue;
        const std::string existing = sys::JoinPath(base_, name);
        const std::optional<uint64_t> size = sys::FileSizeAt(existing);
        if (!size) continue;
        if (sys::EqualsNoCase(name.substr(0, name.find(sys::kPathSeparator)), kBackupOwnFolder))
            CannotKeep(existing, Translate(msg::NAAM_VAN_RESERVEKOPIE));
        // What lies behind a link is not the data folder's: neither kept nor to be replaced through it.
        for (size_t at = name.find(sys::kPathSeparator);; at = name.find(sys::kPathSeparator, at + 1)) {
            const std::string path = sys::JoinPath(base_, name.substr(0, at));
            if (checkedFolders.insert(sys::AsciiLower(path)).second && sys::IsLink(path))
                CannotKeep(existing, Translate(msg::KOPPELING_IN_DE_WEG) + sys::Utf8ToUtf16(path));
            if (at == std::string::npos) break;
        }
        present.push_back({name, *size});
        total = Add(total, *size);
    }
    if (present.empty()) return;
    for (const ToKeep& file : present) {
        record_.written[WrittenKey(file.name)] = written[WrittenKey(file.name)];
        if (sys::IsReadOnly(sys::JoinPath(base_, file.name))) record_.readOnly.insert(file.name);
    }

    // Links first: they take no room, and what is left to copy is then known.
    Begin();
    uint64_t done = 0, copies = 0;
    std::vector<const ToKeep*> toCopy;
    std::set<std::string> madeFolders;
    for (const ToKeep& file : present) {
        const std::string existing = sys::JoinPath(base_, file.name), kept = sys::JoinPath(folder_, file.name);
        std::string folder(sys::ParentFolder(kept));
        if (!madeFolders.count(folder)) {
            if (!sys::ForceDirectories(folder)) CannotKeep(existing, sys::LastErrorText());
            madeFolders.insert(std::move(folder));
        }
        // A name that the file system folds to one already kept finds its link there.
        if (sys::LinkFile(existing, kept) || sys::SameFile(existing, kept)) {
            holdsFiles_ = true;
            done = Add(done, file.size);
        } else {
            toCopy.push_back(&file);
            copies = Add(copies, file.size);
        }
        if (progress) progress(done, total);
    }
    CheckRoom(files, copies);

    // Each copy is on the disk, under its name in the backup, before the file it keeps may be
    // replaced: also on another volume, which the system writes in an order of its own.
    const std::string scratch = BackupScratchFile(folder_);
    for (const ToKeep* file : toCopy) {
        const std::string existing = sys::JoinPath(base_, file->name), kept = sys::JoinPath(folder_, file->name);
        const uint64_t before = done;
        const bool copied = sys::CopyToNew(existing, scratch, [&](uint64_t bytes) {
            if (progress) progress(before + std::min(bytes, file->size), total);
        });
        if (!copied || !sys::MoveReplacing(scratch, kept, sys::Durability::OnDisk)) {
            const std::string reason = sys::LastErrorText();
            sys::DeleteFileAt(scratch);
            CannotKeep(existing, reason);
        }
        holdsFiles_ = true;
        done = before + file->size;
        if (progress) progress(done, total);
    }
}

// Each new file takes room on the volume that it lands on: that of its folder, or of the nearest
// folder above it that exists (a folder of the data may be another volume, mounted there). The
// links keep the room of the files that they replace, and the copies take their own on the
// backup's volume. The zip library's own check counts a replaced file's room as freed, which it is
// not while the backup holds it.
void DataBackup::CheckRoom(const std::vector<zip::ZipMaster::PlannedFile>& files, uint64_t copies) const {
    struct Volume {
        std::string folder;  // one that exists on it, for the message
        uint64_t needed = 0;
    };
    std::map<std::string, Volume> volumes;
    std::map<std::string, std::string> volumeOfFolder;
    const auto land = [&](std::string folder, uint64_t bytes) {
        auto known = volumeOfFolder.find(folder);
        if (known == volumeOfFolder.end()) {
            std::string existing = folder;
            while (!sys::DirectoryExists(existing) && existing.size() > base_.size())
                existing = std::string(sys::WithoutTrailingSeparator(sys::ParentFolder(existing)));
            try {
                known = volumeOfFolder.emplace(folder, sys::VolumeOf(existing)).first;
            } catch (const Exception& e) {
                CannotKeep(base_, e.Message());
            }
            if (volumes[known->second].folder.empty()) volumes[known->second].folder = existing;
        }
        Volume& volume = volumes[known->second];
        volume.needed = Add(volume.needed, bytes);
    };
    // The backup's volume first, named as the drive of the data location.
    land(std::string(sys::WithoutTrailingSeparator(sys::ParentFolder(folder_))), copies);
    for (const zip::ZipMaster::PlannedFile& file : files)
        land(std::string(sys::WithoutTrailingSeparator(sys::ParentFolder(sys::JoinPath(base_, Name(file))))), file.size);

    for (const auto& [id, volume] : volumes) {
        uint64_t available = 0;
        try {
            available = sys::FreeSpace(volume.folder);
        } catch (const Exception& e) {
            CannotKeep(base_, e.Message());
        }
        if (volume.needed <= available) continue;
        const auto number = [](uint64_t n) { return sys::Utf8ToUtf16(std::to_string(n)); };
        throw Exception(sys::Utf16ToAnsi(Translate(msg::GEEN_RUIMTE_RESERVEKOPIE) + sys::Utf8ToUtf16(volume.folder) +
                                         Translate(msg::RUIMTE_NODIG) + number(volume.needed) + Translate(msg::RUIMTE_VRIJ) +
                                         number(available) + Translate(msg::RUIMTE_BYTES)));
    }
}

void DataBackup::Finish() noexcept {
    if (folder_.empty() || record_.stage != BackupStage::Unfinished) return;
    for (const std::string& name : record_.readOnly) sys::MarkReadOnly(sys::JoinPath(folder_, name));
    BackupRecord finished = record_;
    finished.stage = BackupStage::Finished;
    finished.written.clear();
    if (WriteRecordRetrying(folder_, finished)) record_ = std::move(finished);
}

void DataBackup::Told() noexcept {
    if (folder_.empty() || record_.told) return;
    BackupRecord told = record_;
    told.told = true;
    if (WriteRecordRetrying(folder_, told)) record_ = std::move(told);
}

std::string DataBackup::Folder() const { return holdsFiles_ ? folder_ : std::string(); }

}  // namespace kal
