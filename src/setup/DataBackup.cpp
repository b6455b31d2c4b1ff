// Making the backup: the files that the data archive will replace, kept as links or copies, and
// the record of what the run does with them.
#include "setup/DataBackup.h"

#include <algorithm>
#include <atomic>
#include <exception>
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

}  // namespace

struct DataBackup::ToKeep {
    std::string name;  // below the data folder, with the platform's separators
    uint64_t size;
};

namespace {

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

// Each link costs the system a round of its own (under wine, through its server), and links do
// not wait for each other: a few are made at once, the calling thread making its share and telling
// the progress.
std::vector<bool> DataBackup::LinkAll(const std::vector<ToKeep>& files, uint64_t total, const Progress& progress) const {
    constexpr size_t kHelpers = 3, kFilesPerHelper = 64;
    std::vector<char> linked(files.size(), 0);
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> done{0};
    const auto linkSome = [&](bool tell) {
        for (size_t i; (i = next++) < files.size();) {
            const std::string existing = sys::JoinPath(base_, files[i].name), kept = sys::JoinPath(folder_, files[i].name);
            // A name that the file system folds to one already kept finds its link there.
            linked[i] = sys::LinkFile(existing, kept) || sys::SameFile(existing, kept);
            const uint64_t now = done += files[i].size;
            if (tell && progress) progress(now, total);
        }
    };
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(kHelpers);
    for (size_t h = 0; h < kHelpers && (h + 1) * kFilesPerHelper < files.size(); ++h)
        helpers.emplace_back([&, h] {
            try {
                linkSome(false);
            } catch (...) {
                failures[h] = std::current_exception();
            }
        });
    std::exception_ptr failure;
    try {
        linkSome(true);
    } catch (...) {
        failure = std::current_exception();
        next = files.size();
    }
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& f : failures)
        if (!failure) failure = f;
    if (failure) std::rethrow_exception(failure);
    if (progress) progress(done, total);
    return std::vector<bool>(linked.begin(), linked.end());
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
        const std::optional<sys::FileFacts> facts = sys::FileFactsAt(existing);
        if (!facts) continue;
        if (sys::EqualsNoCase(name.substr(0, name.find(sys::kPathSeparator)), kBackupOwnFolder))
            CannotKeep(existing, Translate(msg::NAAM_VAN_RESERVEKOPIE));
        // What lies behind a folder link is not the data folder's: neither kept nor to be replaced
        // through it. (A link in the file's own place is an entry like a file: it is linked, and
        // replaced, as itself.)
        for (size_t at = name.find(sys::kPathSeparator); at != std::string::npos; at = name.find(sys::kPathSeparator, at + 1)) {
            const std::string path = sys::JoinPath(base_, name.substr(0, at));
            if (checkedFolders.insert(sys::AsciiLower(path)).second && sys::IsLink(path))
                CannotKeep(existing, Translate(msg::KOPPELING_IN_DE_WEG) + sys::Utf8ToUtf16(path));
        }
        present.push_back({name, facts->size});
        if (facts->readOnly) record_.readOnly.insert(name);
        total = Add(total, facts->size);
    }
    if (present.empty()) return;
    for (const ToKeep& file : present) record_.written[WrittenKey(file.name)] = written[WrittenKey(file.name)];

    // Links first: they take no room, and what is left to copy is then known.
    Begin();
    std::set<std::string> madeFolders;
    for (const ToKeep& file : present) {
        std::string folder(sys::ParentFolder(sys::JoinPath(folder_, file.name)));
        if (madeFolders.count(folder)) continue;
        if (!sys::ForceDirectories(folder)) CannotKeep(sys::JoinPath(base_, file.name), sys::LastErrorText());
        madeFolders.insert(std::move(folder));
    }
    const std::vector<bool> linked = LinkAll(present, total, progress);
    uint64_t done = 0, copies = 0;
    std::vector<const ToKeep*> toCopy;
    for (size_t i = 0; i < present.size(); ++i) {
        if (linked[i]) {
            holdsFiles_ = true;
            done = Add(done, present[i].size);
        } else {
            toCopy.push_back(&present[i]);
            copies = Add(copies, present[i].size);
        }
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
