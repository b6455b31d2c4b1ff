#pragma once
// What a backup folder of the data step records of itself, so that a run that ended half-way
// (power lost, the process ended from Task Manager) leaves a folder that the next run recognises.
// The record lives in the backup's own folder "~setup\state.txt" beside the shop's files; it is
// written whole or not at all (a new file moved over the old one).
#include <optional>
#include <string>

namespace kal {

// The backup's own folder, at its top: no file of the shop's may take that name.
inline constexpr char kBackupOwnFolder[] = "~setup";

enum class BackupStage {
    Unfinished,  // the run that made it had not yet unpacked the new data: its files go back
    Finished,    // the run unpacked the new data: the shop's previous data, to be kept
};

// backupFolder: UTF-8. run: which run made it (its start and process), for whoever looks into
// the folder. Raises kal::Exception with the file layer's message.
void WriteBackupState(const std::string& backupFolder, const std::string& run, BackupStage stage);

// Nothing for a folder without a readable record: a backup of an earlier version of the installer,
// which kept only finished ones, or one whose record was lost; either is left as it is.
std::optional<BackupStage> ReadBackupState(const std::string& backupFolder);

// Where a copy is made before it takes its place in the backup, so that a copy cut short by the
// end of the process is never taken for a file of the shop's.
std::string BackupScratchFile(const std::string& backupFolder);

// Removes the backup's own folder, the record last, once nothing of the shop's is left in the
// backup. False when something stays.
bool RemoveBackupState(const std::string& backupFolder);

}  // namespace kal
