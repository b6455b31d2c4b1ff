// Putting a backup back: after a failed unpacking, and at the start of the run after one that
// ended half-way. A kept file goes back only over what the run wrote there; whatever else the data
// folder holds may be the shop's work since, and stays.
#include <algorithm>
#include <chrono>
#include <optional>
#include <map>
#include <thread>

#include <zlib.h>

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

struct BackupContents {
    std::vector<std::string> files;    // relative to the backup folder, its own folder left out
    std::vector<std::string> links;    // entries that are links: never entered, never put back
    std::vector<std::string> folders;  // deepest first, so that they can be removed in that order
};

BackupContents Walk(const std::string& folder) {
    BackupContents contents;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        if (!relative.empty()) contents.folders.push_back(relative);
        for (const sys::FolderItem& item : sys::ListFolder(sys::JoinPath(folder, relative))) {
            const std::string path = sys::JoinPath(relative, item.name);
            if (relative.empty() && item.name == kBackupOwnFolder && item.folder) continue;
            if (item.link) contents.links.push_back(path);
            else if (item.folder) pending.push_back(path);
            else contents.files.push_back(path);
        }
    }
    std::sort(contents.files.begin(), contents.files.end());
    std::sort(contents.links.begin(), contents.links.end());
    std::sort(contents.folders.begin(), contents.folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return contents;
}

// What could not be read because another program holds the file.
struct HeldOpen {};

// Raises HeldOpen, or kal::Exception when the file cannot be read.
sys::File OpenToRead(const std::string& path) {
    std::optional<sys::File> file = sys::File::OpenToRead(path);
    if (file) return std::move(*file);
    if (sys::LastFileFailure() == sys::FileFailure::Busy) throw HeldOpen{};
    throw Exception("Cannot open file " + path + ". " + sys::LastErrorText());
}

// The file's size and CRC-32, as a zip archive records them. Raises as OpenToRead.
WrittenFile Measure(const std::string& path) {
    sys::File file = OpenToRead(path);
    std::vector<unsigned char> buffer(256 * 1024);
    WrittenFile measured;
    uLong crc = crc32(0L, Z_NULL, 0);
    while (const size_t n = file.Read(buffer.data(), buffer.size())) {
        crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
        measured.size += n;
    }
    measured.crc = static_cast<uint32_t>(crc);
    return measured;
}

// Raises as OpenToRead.
bool SameBytes(const std::string& a, const std::string& b) {
    sys::File first = OpenToRead(a), second = OpenToRead(b);
    if (first.Size() != second.Size()) return false;
    std::vector<char> x(256 * 1024), y(x.size());
    for (;;) {
        const size_t n = first.Read(x.data(), x.size());
        if (n == 0) return true;
        second.ReadExact(y.data(), n);
        if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin())) return false;
    }
}

// From another volume the file comes back as a copy, on the disk beside its place before it is
// moved over it, and that move on the disk before the kept file goes: at every moment one of them
// is whole. A copy that an ended put-back left there is its own. Nothing when it went back, else
// what the failed call met.
std::optional<sys::FileFailure> CopyBack(const std::string& kept, const std::string& target) {
    std::string scratch;
    for (int n = 1;; ++n) {
        scratch = target + ".~" + std::to_string(n);
        if (sys::FileExists(scratch)) sys::DeleteFileAt(scratch);
        if (sys::CopyToNew(kept, scratch)) break;
        const sys::FileFailure failure = sys::LastFileFailure();
        if (!sys::FileExists(scratch) || n == 100) return failure;
    }
    if (!sys::MoveReplacing(scratch, target, sys::Durability::OnDisk)) {
        const sys::FileFailure failure = sys::LastFileFailure();
        sys::DeleteFileAt(scratch);
        return failure;
    }
    if (!sys::DeleteFileAt(kept)) return sys::LastFileFailure();
    return std::nullopt;
}

class PutBackRun {
public:
    PutBackRun(std::string backup, std::string base, const BackupRecord& record)
        : backup_(std::move(backup)), base_(std::move(base)), record_(record) {}

    DataBackup::PutBackResult Run(const DataBackup::Progress& progress) {
        const BackupContents contents = Walk(backup_);
        DataBackup::PutBackResult result;
        result.setAside = contents.links;
        for (size_t i = 0; i < contents.files.size(); ++i) {
            const std::string& name = contents.files[i];
            switch (PutBackOne(name)) {
            case Outcome::Done:
                break;
            case Outcome::NotBack:
                result.notBack.push_back(name);
                break;
            case Outcome::SetAside:
                result.setAside.push_back(name);
                break;
            }
            if (progress) progress(i + 1, contents.files.size());
        }
        for (const std::string& folder : contents.folders) sys::RemoveDir(sys::JoinPath(backup_, folder));
        if (!result.notBack.empty()) return result;  // still unfinished: the next run tries again
        if (!result.setAside.empty()) {
            // What stays is the shop's earlier data, never to go back by itself.
            BackupRecord setAside = record_;
            setAside.stage = BackupStage::SetAside;
            setAside.told = false;
            setAside.written.clear();
            for (const std::string& name : result.setAside)
                if (setAside.readOnly.count(name)) sys::MarkReadOnly(sys::JoinPath(backup_, name));
            WriteBackupRecord(backup_, setAside);
            return result;
        }
        // The record goes only once the shop's files are all back: until then the folder says
        // that they are to go back.
        if (RemoveBackupState(backup_)) sys::RemoveDir(backup_);
        return result;
    }

private:
    enum class Outcome { Done, NotBack, SetAside };
    enum class Action { DropKept, MoveBack, SetAside };

    // Whether what the data folder holds at target is what the run wrote there: the archive's
    // size and CRC for that name.
    bool WrittenByTheRun(const std::string& name, const std::string& target) const {
        const auto versions = record_.written.find(WrittenKey(name));
        if (versions == record_.written.end()) return false;
        const std::optional<uint64_t> size = sys::FileSizeAt(target);
        if (!size || std::none_of(versions->second.begin(), versions->second.end(),
                                  [&](const WrittenFile& w) { return w.size == *size; }))
            return false;
        const WrittenFile measured = Measure(target);
        return std::find(versions->second.begin(), versions->second.end(), measured) != versions->second.end();
    }

    // What to do with a kept file. Raises HeldOpen while another program holds what is to be
    // read, kal::Exception when it cannot be read at all.
    Action Decide(const std::string& name, const std::string& kept, const std::string& target) const {
        if (sys::SameFile(kept, target)) return Action::DropKept;  // never replaced: only the second name is to go
        if (HoldsNothing(target) || WrittenByTheRun(name, target)) return Action::MoveBack;
        if (SameBytes(kept, target)) return Action::DropKept;  // a copy of what is in place
        return Action::SetAside;
    }

    // No file, or an empty one: no byte of anyone's is lost where the kept file goes. A power cut
    // leaves a file that the run wrote but the system had not yet put on the disk so.
    static bool HoldsNothing(const std::string& target) {
        const std::optional<uint64_t> size = sys::FileSizeAt(target);
        return !size || *size == 0;
    }

    // A folder or a link where the file goes, or a link on the way to it: nothing goes back
    // through that.
    bool WayBlocked(const std::string& name, const std::string& target) {
        if (sys::DirectoryExists(target) || sys::IsLink(target)) return true;
        for (size_t at = name.find_first_of("/\\"); at != std::string::npos; at = name.find_first_of("/\\", at + 1)) {
            const std::string folder = sys::JoinPath(base_, name.substr(0, at));
            const auto known = blocked_.find(folder);
            if (known != blocked_.end()) {
                if (known->second) return true;
                continue;
            }
            const bool link = sys::IsLink(folder);
            blocked_.emplace(folder, link);
            if (link) return true;
        }
        return false;
    }

    Outcome PutBackOne(const std::string& name) {
        const std::string kept = sys::JoinPath(backup_, name), target = sys::JoinPath(base_, name);
        if (WayBlocked(name, target)) return Outcome::NotBack;
        const Clock::time_point giveUp = Clock::now() + kRetryPerFile;
        for (;;) {
            std::optional<sys::FileFailure> failure;
            try {
                switch (Decide(name, kept, target)) {
                case Action::SetAside:
                    return Outcome::SetAside;
                case Action::DropKept:
                    if (!sys::DeleteFileAt(kept)) failure = sys::LastFileFailure();
                    break;
                case Action::MoveBack:
                    if (!sys::ForceDirectories(std::string(sys::ParentFolder(target)))) return Outcome::NotBack;
                    if (!sys::MoveReplacing(kept, target)) {
                        failure = sys::LastFileFailure();
                        if (failure == sys::FileFailure::OtherVolume) failure = CopyBack(kept, target);
                    }
                    if (!failure && record_.readOnly.count(name)) sys::MarkReadOnly(target);
                    break;
                }
            } catch (const HeldOpen&) {
                failure = sys::FileFailure::Busy;
            } catch (const Exception&) {
                return Outcome::NotBack;  // what cannot be read is not known, and stays
            }
            if (!failure) return Outcome::Done;
            if (*failure != sys::FileFailure::Busy || Clock::now() >= giveUp || waited_ >= kRetryInAll)
                return Outcome::NotBack;
            std::this_thread::sleep_for(kRetryPause);
            waited_ += kRetryPause;
        }
    }

    const std::string backup_, base_;
    const BackupRecord& record_;
    std::map<std::string, bool> blocked_;
    Clock::duration waited_{};
};

}  // namespace

DataBackup::PutBackResult DataBackup::PutBackFolder(const std::string& backupFolder, const std::string& dataFolder,
                                                    const BackupRecord& record, const Progress& progress) {
    return PutBackRun(backupFolder, std::string(sys::WithoutTrailingSeparator(dataFolder)), record).Run(progress);
}

void DataBackup::PutBack(const Progress& progress) noexcept {
    if (folder_.empty()) return;
    try {
        putBack_ = PutBackFolder(folder_, base_, record_, progress);
        allBack_ = putBack_.AllBack();
    } catch (...) {
        // The folder could not be read, or memory ran out: what is not back yet is in the backup
        // folder, which still says so to the next run.
        putBack_ = {};
        allBack_ = false;
        return;
    }
    if (!putBack_.notBack.empty()) return;
    if (!putBack_.setAside.empty()) {
        record_.stage = BackupStage::SetAside;
        record_.told = false;
        record_.written.clear();
        return;
    }
    holdsFiles_ = false;
    folder_.clear();
}

std::u16string DataBackup::FileLines(const std::vector<std::string>& files) {
    std::u16string text;
    for (size_t i = 0; i < files.size() && i < kFilesNamed; ++i) text += u"\n" + sys::Utf8ToUtf16(files[i]);
    if (files.size() > kFilesNamed)
        text += u"\n" + Translate(msg::EN_NOG) + sys::Utf8ToUtf16(std::to_string(files.size() - kFilesNamed)) +
                Translate(msg::ANDERE_BESTANDEN);
    return text;
}

sys::AnsiText DataBackup::NotAllBackMessage(const std::string& backupFolder, const std::vector<std::string>& files) {
    std::u16string text = Translate(msg::NIET_ALLES_TERUGGEZET) + u"\n" + sys::Utf8ToUtf16(backupFolder);
    if (!files.empty()) text += u"\n" + Translate(msg::NIET_TERUGGEZET) + FileLines(files);
    return sys::Utf16ToAnsi(text);
}

}  // namespace kal
