#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/BackupState.h"
#include "sys/ansi_text.h"
#include "zip/ZipMaster.h"

namespace kal {

// Keeps the files of an existing data set that the data archive is about to replace, in a new
// folder beside the data folder, "<folder>.bak-YYYYMMDD-HHMMSS", under the same relative paths,
// and puts them back when the unpacking fails.
//
// A file is kept as a second link of itself where the file system has links: that takes no room
// and no time, and the shop's file stays whole under its own name until the unpacking replaces
// it, also whole (the zip library writes a file that replaces another beside it and moves it over
// at the end). Where no link can be made (another volume, FAT, a share) the file is copied, and
// the copy counts in the check for room.
//
// The folder records which run made it, whether that run finished, and what its archive writes
// over each kept file (BackupState.h). At every moment each file the shop had is whole in the data
// folder or in the backup, and a put-back never replaces a file of the data folder that holds
// anything but what the run wrote there: work that the shop did after a run ended half-way stays.
class DataBackup {
public:
    // progress(done, total), in units of its own for each task (bytes, files), now and then.
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    // What a put-back came to. Files are named relative to the data folder.
    struct PutBackResult {
        // Could not go back now (another program holds the file, a folder or a link stands in the
        // way): the backup stays unfinished, for the next run.
        std::vector<std::string> notBack;
        // Stay in the backup for good: the data folder held neither what the run wrote there, nor
        // nothing, nor the kept file itself or its equal (the shop worked on it since), or the entry
        // is a link, which the installer never makes.
        std::vector<std::string> setAside;
        bool AllBack() const { return notBack.empty() && setAside.empty(); }
    };

    // Paths are UTF-8, as the file layer's; the data folder with or without a trailing separator.
    //
    // Puts back the files of backupFolder, whose record is record (or, for one that could not be
    // read, a record without written files): each goes back where the data folder still holds
    // what the run wrote there, or nothing (no file, or an empty one), and is dropped where the data folder holds the very same
    // file or an equal one; the rest are set aside. A backup left with files set aside is recorded as such
    // (record.folder and record.run kept), one left with nothing is removed, one with files not
    // back stays as it was. Raises kal::Exception with the file layer's message when the folder
    // cannot be read or its new record cannot be written.
    static PutBackResult PutBackFolder(const std::string& backupFolder, const std::string& dataFolder, const BackupRecord& record,
                                       const Progress& progress = {});

    // Keeps the files below folder that files, the extraction's plan (ZipMaster::FilesWrittenBy),
    // will replace: first checks that each volume holds what lands on it (the new files, and on
    // the backup's the copies that are needed). Nothing is kept (and no folder made) when no entry
    // meets an existing file; a file named twice, in any letter case, is kept once. Raises
    // kal::Exception when a file cannot be kept (a link stands in its path) or there is no room;
    // what was kept stays kept until PutBack.
    void Keep(const std::string& folder, const std::vector<zip::ZipMaster::PlannedFile>& files,
              const Progress& progress = {});

    // The new data are in place: the backup holds the shop's previous data from now on, and a later
    // run leaves it alone. A record that another program holds is tried again for a while; one
    // that still cannot be written leaves the backup unfinished, which undoes nothing: a later
    // put-back finds the data folder holding what this run wrote and puts the kept files back only
    // then. Raises nothing.
    void Finish() noexcept;

    // After a failed unpacking: PutBackFolder on this backup. Raises nothing: a failure to read the
    // folder leaves everything not yet back in it, still unfinished, and names no file.
    void PutBack(const Progress& progress = {}) noexcept;

    // A box that the user closed named the backup folder: a later run need not name it again.
    // Raises nothing; a record that cannot be written only makes the folder named once more.
    void Told() noexcept;

    // The backup folder while it holds a file; else "".
    std::string Folder() const;
    // Whether the last PutBack put every file back (also when there was nothing to put back).
    bool AllBack() const { return allBack_; }
    // What the last PutBack left in the backup folder.
    const PutBackResult& LastPutBack() const { return putBack_; }

    // What the user is told when files (relative to the data folder) stayed in the backup folder
    // when they were to go back; without names where there are none.
    static sys::AnsiText NotAllBackMessage(const std::string& backupFolder, const std::vector<std::string>& files);
    // Files as a box lists them, one per line, each after a line break: the first few by name,
    // then how many more.
    static std::u16string FileLines(const std::vector<std::string>& files);

private:
    struct ToKeep;
    void Begin();
    // Which of files (below the data folder) got their link in the backup.
    std::vector<bool> LinkAll(const std::vector<ToKeep>& files, uint64_t total, const Progress& progress) const;
    void CheckRoom(const std::vector<zip::ZipMaster::PlannedFile>& files, uint64_t copies) const;

    std::string base_;    // the data folder, UTF-8, no trailing separator
    std::string folder_;  // the backup folder, UTF-8
    BackupRecord record_;
    bool holdsFiles_ = false;
    bool allBack_ = true;
    PutBackResult putBack_;
};

// The names of a data folder's backups: "<data folder's name>.bak-YYYYMMDD-HHMMSS", with "-2",
// "-3", ... where that was taken. A copy that someone made of one ("... - Kopie") is none.
bool IsBackupFolderName(const std::string& name, const std::string& dataFolderName);

}  // namespace kal
