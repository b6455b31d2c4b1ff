#include "setup/DataStep.h"

#include <algorithm>
#include <map>

#include "i18n/translate.h"
#include "setup/UnzipFile.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

namespace {

// The zip library's name for a file while it is written beside the one it replaces.
bool IsUnfinishedFileName(const std::string& name) {
    constexpr std::string_view kEnding = ".dz-partial";
    if (name.size() <= kEnding.size() + 1 || name[0] != '~' || !name.ends_with(kEnding)) return false;
    const std::string_view number = std::string_view(name).substr(1, name.size() - 1 - kEnding.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

DataStep::DataStep(std::string dataFolder) : base_(sys::WithoutTrailingSeparator(dataFolder)) {}

void DataStep::Recover(const Progress& progress) {
    const std::string parent(sys::ParentFolder(base_));
    const std::string dataName = base_.substr(parent.size());
    struct ToPutBack {
        std::string folder;
        BackupRecord record;
    };
    std::vector<ToPutBack> unfinished;
    std::string stuck;  // the backup whose files could not all go back
    std::vector<std::string> notBack;
    try {
        for (const sys::FolderItem& item : sys::ListFolder(parent)) {
            if (!item.folder || !IsBackupFolderName(item.name, dataName)) continue;
            const std::string folder = sys::JoinPath(parent, item.name);
            ReadRecord read = ReadBackupRecord(folder);
            switch (read.found) {
            case RecordFound::None:
                // A run ended before its first record, or after its last file went back. A folder
                // that holds anything more is someone else's.
                if (HoldsNothingOfTheShops(folder) && RemoveBackupState(folder)) sys::RemoveDir(folder);
                break;
            case RecordFound::Foreign:
                break;
            case RecordFound::Damaged:
                // What the run that made it wrote is not known: a kept file goes back only over
                // nothing, and is dropped where the data folder holds it; the rest stays, and the
                // folder is named.
                read.record = BackupRecord();
                read.record.folder = item.name;
                unfinished.push_back({folder, std::move(read.record)});
                break;
            case RecordFound::Good:
                if (read.record.folder.empty()) read.record.folder = item.name;
                if (read.record.stage == BackupStage::Unfinished) unfinished.push_back({folder, std::move(read.record)});
                else if (!read.record.told) untold_.push_back({folder, std::move(read.record), {}});
                break;
            }
        }
        // Newest first: the oldest backup holds what the shop had before any of those runs.
        std::sort(unfinished.begin(), unfinished.end(), [](const ToPutBack& a, const ToPutBack& b) { return a.folder > b.folder; });
        for (ToPutBack& backup : unfinished) {
            DataBackup::PutBackResult result = DataBackup::PutBackFolder(backup.folder, base_, backup.record, progress);
            if (!result.notBack.empty()) {
                stuck = backup.folder;
                notBack = std::move(result.notBack);
                break;
            }
            if (!result.setAside.empty()) {
                backup.record.stage = BackupStage::SetAside;
                backup.record.told = false;
                backup.record.written.clear();
                untold_.push_back({backup.folder, std::move(backup.record), std::move(result.setAside)});
            }
        }
    } catch (const Exception& e) {
        sys::RaiseInAnsi(e);  // the file layer's own failure
    }
    if (!stuck.empty()) throw Exception(DataBackup::NotAllBackMessage(stuck, notBack));
}

void DataStep::RemoveUnfinishedFiles(const std::vector<zip::ZipMaster::PlannedFile>& plan) const {
    std::map<std::string, std::string> folders;  // by the name in any letter case
    for (const zip::ZipMaster::PlannedFile& file : plan) {
        std::string name = file.path;
        std::replace(name.begin(), name.end(), '/', sys::kPathSeparator);
        std::string folder(sys::ParentFolder(sys::JoinPath(base_, name)));
        folders.emplace(sys::AsciiLower(folder), std::move(folder));
    }
    for (const auto& [key, folder] : folders) {
        if (!sys::DirectoryExists(folder) || sys::IsLink(std::string(sys::WithoutTrailingSeparator(folder)))) continue;
        try {
            for (const sys::FolderItem& item : sys::ListFolder(folder))
                if (!item.folder && !item.link && IsUnfinishedFileName(item.name)) sys::DeleteFileAt(sys::JoinPath(folder, item.name));
        } catch (const Exception&) {
            // A folder that cannot be read keeps what it holds; the unpacking says what it meets.
        }
    }
}

void DataStep::Install(zip::ZipMaster& zip, const sys::AnsiText& archive, const Progress& progress) {
    const std::vector<zip::ZipMaster::PlannedFile> plan = zip.FilesWrittenBy(archive);
    RemoveUnfinishedFiles(plan);
    try {
        backup_.Keep(base_, plan, progress);
        UnzipFile(zip, archive);
    } catch (...) {
        backup_.PutBack(progress);
        throw;
    }
    backup_.Finish();
    installed_ = true;
}

sys::AnsiText DataStep::NotBackMessage() const {
    if (backup_.AllBack()) return {};
    std::vector<std::string> files = backup_.LastPutBack().notBack;
    files.insert(files.end(), backup_.LastPutBack().setAside.begin(), backup_.LastPutBack().setAside.end());
    std::sort(files.begin(), files.end());
    return DataBackup::NotAllBackMessage(backup_.Folder(), files);
}

sys::AnsiText DataStep::FoldersMessage() const {
    std::u16string text;
    const auto paragraph = [&text](std::u16string more) {
        if (!text.empty()) text += u"\n\n";
        text += more;
    };
    const std::string own = backup_.Folder();
    if (installed_ && !own.empty()) paragraph(Translate(msg::GEGEVENS_BEWAARD) + u"\n" + sys::Utf8ToUtf16(own));
    // Where the later version of the files set aside now is: in this run's backup when its
    // unpacking replaced them, else still in the data folder.
    const std::u16string later = sys::Utf8ToUtf16(installed_ && !own.empty() ? own : base_);
    for (const Untold& folder : untold_) {
        if (folder.record.stage == BackupStage::Finished) {
            paragraph(Translate(msg::EERDER_BEWAARD) + u"\n" + sys::Utf8ToUtf16(folder.folder));
        } else {
            std::u16string setAside = Translate(msg::ONDERBROKEN_VORIGE_VERSIE) + u"\n" + sys::Utf8ToUtf16(folder.folder);
            if (!folder.setAside.empty())
                setAside += DataBackup::FileLines(folder.setAside) + u"\n" + Translate(msg::LATERE_VERSIE) + u"\n" + later;
            paragraph(setAside);
        }
    }
    return text.empty() ? sys::AnsiText() : sys::Utf16ToAnsi(text);
}

void DataStep::Told() noexcept {
    backup_.Told();
    for (Untold& folder : untold_) {
        if (folder.record.told) continue;
        BackupRecord told = folder.record;
        told.told = true;
        try {
            WriteBackupRecord(folder.folder, told);
            folder.record = std::move(told);
        } catch (...) {
            // Named once more by the next run.
        }
    }
}

}  // namespace kal
