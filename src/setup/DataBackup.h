#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
// The folder records which run made it and whether that run finished (BackupState.h). At every
// moment each file the shop had is whole in the data folder or in the backup, and a run that finds
// an unfinished backup, left by a run that ended half-way, puts it back first (RestoreUnfinished).
class DataBackup {
public:
    // progress(done, total), in units of its own for each task (bytes, files), now and then.
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    // Paths are UTF-8, as the file layer's.
    //
    // Puts back the unfinished backups beside folder (the data folder, with or without a trailing
    // backslash), newest first: each file goes back over whatever the run that made it left, and
    // the emptied backup is removed. Raises kal::Exception (NotAllBackMessage) when a file cannot
    // go back; what went back stays back.
    static void RestoreUnfinished(const std::string& folder, const Progress& progress = {});

    // Keeps the files below folder (as above) that files, the extraction's plan
    // (ZipMaster::FilesWrittenBy), will replace: first checks that the drive holds the new files
    // and the copies that are needed. Nothing is kept (and no folder made) when no entry meets an
    // existing file; a file named twice, in any letter case, is kept once. Raises kal::Exception
    // when a file cannot be kept or there is no room; what was kept stays kept until PutBack.
    void Keep(const std::string& folder, const std::vector<zip::ZipMaster::PlannedFile>& files,
              const Progress& progress = {});

    // The new data are in place: the backup holds the shop's previous data from now on, and a later
    // run leaves it alone. Raises kal::Exception when that cannot be recorded.
    void Finish();

    // After a failed unpacking: every kept file goes back over whatever the unpacking left, and
    // the backup folder is removed. A file that cannot go back (a folder stands in its place,
    // another program holds the new file open past a short wait) stays in the backup, which stays
    // unfinished, so that the next run tries again; NotBack() names them. Raises nothing.
    void PutBack(const Progress& progress = {}) noexcept;

    // The backup folder while it holds a file; else "".
    std::string Folder() const;
    // Whether the last PutBack put every file back (also when there was nothing to put back).
    bool AllBack() const { return allBack_; }
    // The files (relative to the data folder) that it could not put back, where it could name them.
    const std::vector<std::string>& NotBack() const { return notBack_; }
    // What the user is told of them.
    sys::AnsiText NotAllBackMessage() const { return NotAllBackMessage(folder_, notBack_); }
    // What the user is told when files (relative to the data folder) stayed in the backup folder
    // when they were to go back; without names where there are none.
    static sys::AnsiText NotAllBackMessage(const std::string& backupFolder, const std::vector<std::string>& files);

private:
    void Begin();
    void CheckRoom(uint64_t newFiles, uint64_t copies) const;

    std::string base_;    // the data folder, UTF-8, no trailing separator
    std::string folder_;  // the backup folder, UTF-8
    std::string run_;     // which run this is, as the backup records it
    bool holdsFiles_ = false;
    bool allBack_ = true;
    std::vector<std::string> notBack_;
};

}  // namespace kal
