#include "setup/BackupState.h"

#include <string_view>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"

namespace kal {

namespace {

constexpr std::string_view kUnfinished = "state=unfinished";
constexpr std::string_view kFinished = "state=finished";

std::string OwnFolder(const std::string& backupFolder) { return sys::JoinPath(backupFolder, kBackupOwnFolder); }
std::string RecordPath(const std::string& backupFolder) { return sys::JoinPath(OwnFolder(backupFolder), "state.txt"); }
std::string NewRecordPath(const std::string& backupFolder) { return sys::JoinPath(OwnFolder(backupFolder), "state.new"); }

}  // namespace

void WriteBackupState(const std::string& backupFolder, const std::string& run, BackupStage stage) {
    const std::string own = OwnFolder(backupFolder);
    if (!sys::DirectoryExists(own) && !sys::CreateDir(own))
        throw Exception("Cannot create folder " + own + ". " + sys::LastErrorText());
    const std::string text = "Reservekopie van de gegevens, gemaakt door Setup.exe.\r\nrun=" + run + "\r\n" +
                             std::string(stage == BackupStage::Finished ? kFinished : kUnfinished) + "\r\n";
    {
        sys::File record = sys::File::Open(NewRecordPath(backupFolder), sys::FileMode::CreateWrite);
        record.Write(text.data(), text.size());
    }
    if (!sys::MoveReplacing(NewRecordPath(backupFolder), RecordPath(backupFolder)))
        throw Exception("Cannot write " + RecordPath(backupFolder) + ". " + sys::LastErrorText());
}

std::optional<BackupStage> ReadBackupState(const std::string& backupFolder) {
    std::string text;
    try {
        sys::File record = sys::File::Open(RecordPath(backupFolder), sys::FileMode::OpenRead);
        const uint64_t size = record.Size();
        if (size > 4096) return std::nullopt;
        text.resize(static_cast<size_t>(size));
        record.ReadExact(text.data(), text.size());
    } catch (const Exception&) {
        return std::nullopt;
    }
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == kUnfinished) return BackupStage::Unfinished;
        if (line == kFinished) return BackupStage::Finished;
        at = end + 1;
    }
    return std::nullopt;
}

std::string BackupScratchFile(const std::string& backupFolder) { return sys::JoinPath(OwnFolder(backupFolder), "copy.tmp"); }

bool RemoveBackupState(const std::string& backupFolder) {
    const std::string own = OwnFolder(backupFolder);
    if (!sys::DirectoryExists(own)) return true;
    for (const sys::FolderItem& item : sys::ListFolder(own))
        if (!item.folder && item.name != "state.txt") sys::DeleteFileAt(sys::JoinPath(own, item.name));
    sys::DeleteFileAt(RecordPath(backupFolder));
    return sys::RemoveDir(own);
}

}  // namespace kal
