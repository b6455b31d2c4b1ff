#pragma once
// The data step's work on the disk, without the window: what the runs before left beside the data
// folder, the backup of the shop's data, the unpacking, and what the user is to read at the end.
// The window's step shows the texts; the crash tests run it as it is.
#include <string>
#include <vector>

#include "setup/BackupState.h"
#include "setup/DataBackup.h"
#include "sys/ansi_text.h"
#include "zip/ZipMaster.h"

namespace kal {

class DataStep {
public:
    using Progress = DataBackup::Progress;

    // dataFolder: DataDir + "DATA", UTF-8, with or without a trailing separator; it exists.
    explicit DataStep(std::string dataFolder);

    // Before anything else: the backups that ended runs left beside the data folder. Unfinished
    // ones are put back, newest first (DataBackup::PutBackFolder), one whose record cannot be read
    // as one whose written files are not known; what ended runs of the installer left of their own
    // is removed; every folder that holds data of the shop's and that no box has named is noted for
    // FoldersMessage, also when this raises. Raises kal::Exception: the put-back's message when a
    // file cannot go back, the file layer's when a folder cannot be read.
    void Recover(const Progress& progress = {});

    // Unpacks the downloaded archive (UnzipFile) into the data folder, keeping first what it
    // replaces; the zip library's unfinished files of an ended run in the folders it writes go
    // first. When the unpacking fails, what was kept is put back and the failure raised again.
    void Install(zip::ZipMaster& zip, const sys::AnsiText& archive, const Progress& progress = {});

    // For the end of the step, however it ended: what could not go back after a failed unpacking
    // (an error), and the folders that hold the shop's data, each with what it holds (an
    // information). Empty when there is nothing to say.
    sys::AnsiText NotBackMessage() const;
    sys::AnsiText FoldersMessage() const;
    // The user closed the boxes with those texts: a later run need not name those folders again.
    void Told() noexcept;

private:
    struct Untold {
        std::string folder;  // its path
        BackupRecord record;
        std::vector<std::string> setAside;  // for a backup that this run set aside
    };

    void RemoveUnfinishedFiles(const std::vector<zip::ZipMaster::PlannedFile>& plan) const;

    std::string base_;  // the data folder, no trailing separator
    DataBackup backup_;
    bool installed_ = false;
    std::vector<Untold> untold_;
};

}  // namespace kal
