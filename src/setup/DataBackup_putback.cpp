// Putting a backup back: after a failed unpacking, and at the start of the run after one that
// ended half-way.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "i18n/translate.h"
#include "setup/BackupState.h"
#include "setup/DataBackup.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

namespace {

using Clock = std::chrono::steady_clock;

// A virus scanner or a backup program holds a new file for a moment; one that holds it longer
// must not hold up the whole put-back.
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr auto kRetryPerFile = std::chrono::seconds(2);
constexpr auto kRetryInAll = std::chrono::seconds(10);

// The files that the user is shown by name; the rest are counted.
constexpr size_t kFilesNamed = 10;

// Every file below folder, relative to it, the backup's own folder left out; folders after what
// they hold, deepest first, so that they can be removed in that order.
void Walk(const std::string& folder, std::vector<std::string>& files, std::vector<std::string>& folders) {
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        if (!relative.empty()) folders.push_back(relative);
        for (const sys::FolderItem& item : sys::ListFolder(sys::JoinPath(folder, relative))) {
            const std::string path = sys::JoinPath(relative, item.name);
            if (item.folder) {
                if (!(relative.empty() && item.name == kBackupOwnFolder)) pending.push_back(path);
            } else if (!relative.empty() || item.name != kBackupOwnFolder) {
                files.push_back(path);
            }
        }
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
}

// From another volume the file comes back as a copy, made beside its place and moved over it.
bool CopyBack(const std::string& kept, const std::string& target) {
    std::string scratch;
    for (int n = 1;; ++n) {
        scratch = target + ".~" + std::to_string(n);
        if (sys::CopyToNew(kept, scratch)) break;
        if (!sys::FileExists(scratch) || n == 100) return false;
    }
    if (!sys::MoveReplacing(scratch, target)) {
        const DWORD error = GetLastError();
        sys::DeleteFileAt(scratch);
        SetLastError(error);
        return false;
    }
    sys::DeleteFileAt(kept);
    return true;
}

class PutBackRun {
public:
    PutBackRun(std::string backup, std::string base) : backup_(std::move(backup)), base_(std::move(base)) {}

    // The files that stayed in the backup, relative to the data folder (UTF-8). The backup folder
    // is gone when none did.
    std::vector<std::string> Run(const DataBackup::Progress& progress) {
        std::vector<std::string> files, folders, left;
        Walk(backup_, files, folders);
        bool linksLeft = false;
        for (size_t i = 0; i < files.size(); ++i) {
            switch (PutBackOne(sys::JoinPath(backup_, files[i]), sys::JoinPath(base_, files[i]))) {
            case Outcome::Back:
                break;
            case Outcome::BackLinkLeft:
                linksLeft = true;
                break;
            case Outcome::NotBack:
                left.push_back(files[i]);
                break;
            }
            if (progress) progress(i + 1, files.size());
        }
        for (const std::string& folder : folders) sys::RemoveDir(sys::JoinPath(backup_, folder));
        // The record goes only once the shop's files are all back: until then the folder says
        // that they are to go back.
        if (left.empty() && !linksLeft && RemoveBackupState(backup_)) sys::RemoveDir(backup_);
        return left;
    }

private:
    enum class Outcome {
        Back,
        BackLinkLeft,  // the file is in place; only its second name in the backup could not go
        NotBack,
    };

    Outcome PutBackOne(const std::string& kept, const std::string& target) {
        if (sys::DirectoryExists(target)) return Outcome::NotBack;
        if (!sys::ForceDirectories(std::string(sys::ParentFolder(target)))) return Outcome::NotBack;
        // Never replaced: the second link is all there is to undo.
        const bool inPlace = sys::SameFile(kept, target);
        const Clock::time_point giveUp = Clock::now() + kRetryPerFile;
        for (;;) {
            bool done;
            if (inPlace) {
                done = sys::DeleteFileAt(kept);
            } else {
                done = sys::MoveReplacing(kept, target);
                if (!done && sys::LastFileFailure() == sys::FileFailure::OtherVolume) done = CopyBack(kept, target);
            }
            if (done) return Outcome::Back;
            if (sys::LastFileFailure() != sys::FileFailure::Busy || Clock::now() >= giveUp || waited_ >= kRetryInAll)
                return inPlace ? Outcome::BackLinkLeft : Outcome::NotBack;
            std::this_thread::sleep_for(kRetryPause);
            waited_ += kRetryPause;
        }
    }

    const std::string backup_, base_;
    Clock::duration waited_{};
};

}  // namespace

void DataBackup::RestoreUnfinished(const std::string& folder, const Progress& progress) {
    const std::string base(sys::WithoutTrailingSeparator(folder));
    const std::string parent(sys::ParentFolder(base));
    const std::string prefix = base.substr(parent.size()) + ".bak-";
    std::vector<std::string> unfinished, left;
    std::string stuck;  // the backup that could not all go back
    try {
        for (const sys::FolderItem& item : sys::ListFolder(parent)) {
            if (!item.folder || !sys::EqualsNoCase(item.name.substr(0, prefix.size()), prefix)) continue;
            const std::string backup = sys::JoinPath(parent, item.name);
            const std::optional<BackupStage> stage = ReadBackupState(backup);
            if (stage == BackupStage::Unfinished) unfinished.push_back(backup);
            // A run ended before its first record, or after its last file went back, leaves an
            // empty folder; one that holds anything stays.
            if (!stage) sys::RemoveDir(backup);
        }
        // Newest first: the oldest backup holds what the shop had before any of those runs.
        std::sort(unfinished.rbegin(), unfinished.rend());
        for (const std::string& backup : unfinished) {
            left = PutBackRun(backup, base).Run(progress);
            if (!left.empty()) {
                stuck = backup;
                break;
            }
        }
    } catch (const Exception& e) {
        sys::RaiseInAnsi(e);  // the file layer's own failure
    }
    if (!left.empty()) throw Exception(NotAllBackMessage(stuck, left));
}

void DataBackup::PutBack(const Progress& progress) noexcept {
    if (folder_.empty()) return;
    try {
        notBack_ = PutBackRun(folder_, base_).Run(progress);
        allBack_ = notBack_.empty();
    } catch (...) {
        // The folder could not be read, or memory ran out: what is not back yet is in the backup
        // folder, which still says so to the next run.
        allBack_ = false;
    }
    if (allBack_) {
        holdsFiles_ = false;
        folder_.clear();
    }
}

sys::AnsiText DataBackup::NotAllBackMessage(const std::string& backupFolder, const std::vector<std::string>& files) {
    std::u16string text = Translate(msg::NIET_ALLES_TERUGGEZET) + u"\n" + sys::Utf8ToUtf16(backupFolder);
    if (!files.empty()) text += u"\n" + Translate(msg::NIET_TERUGGEZET);
    for (size_t i = 0; i < files.size() && i < kFilesNamed; ++i) text += u"\n" + sys::Utf8ToUtf16(files[i]);
    if (files.size() > kFilesNamed)
        text += u"\n" + Translate(msg::EN_NOG) + sys::Utf8ToUtf16(std::to_string(files.size() - kFilesNamed)) +
                Translate(msg::ANDERE_BESTANDEN);
    return sys::Utf16ToAnsi(text);
}

}  // namespace kal
