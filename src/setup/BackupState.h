#pragma once
// What a backup folder of the data step records of itself, so that a run that ended half-way
// (power lost, the process ended from Task Manager) leaves a folder that the next run recognises
// and understands. The record lives in the backup's own folder "~setup\state.txt" beside the
// shop's files. It is written whole or not at all: a new file, on the disk before it is moved over
// the old one; one that is cut off or damaged reads as such, never as another stage.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kal {

// The backup's own folder, at its top: no file of the shop's may take that name.
inline constexpr char kBackupOwnFolder[] = "~setup";

enum class BackupStage {
    Unfinished,  // the run that made it had not yet unpacked the new data: its files may go back
    Finished,    // the run unpacked the new data: the shop's previous data, to be kept
    SetAside,    // a put-back found files that no longer held what the ended run wrote: their
                 // earlier versions, to be kept
};

// What the run's archive writes over one kept file.
struct WrittenFile {
    uint64_t size = 0;
    uint32_t crc = 0;
    bool operator==(const WrittenFile&) const = default;
};

struct BackupRecord {
    std::string folder;  // the name of the folder that the record belongs to (not its path)
    std::string run;     // which run made it (its start and process), for whoever looks into it
    BackupStage stage = BackupStage::Unfinished;
    bool told = false;  // a box that the user closed has named the folder
    // For an unfinished backup: what the archive writes over each kept file, by the file's name
    // below the data folder (AsciiLower, backslashes); more than one where entries fold together.
    std::map<std::string, std::vector<WrittenFile>> written;
    // The kept files that are read-only, by their names in the backup: the mark that Windows takes
    // off a file to replace it comes off the kept link as well, and goes back on.
    std::set<std::string> readOnly;
};

// The name under which a record keeps a file's written versions.
std::string WrittenKey(const std::string& name);

// backupFolder: UTF-8. The record is on the disk when this returns. Raises kal::Exception with the
// file layer's message.
void WriteBackupRecord(const std::string& backupFolder, const BackupRecord& record);

enum class RecordFound {
    None,     // no record: a backup of an earlier version of the installer, or one made by hand
    Damaged,  // a record that cannot be read whole: the folder's contents are not known
    Foreign,  // a whole record of another folder: a copy that someone made of a backup
    Good,
};
struct ReadRecord {
    RecordFound found = RecordFound::None;
    BackupRecord record;  // when Good
};
ReadRecord ReadBackupRecord(const std::string& backupFolder);

// Where a copy is made before it takes its place in the backup, so that a copy cut short by the
// end of the process is never taken for a file of the shop's.
std::string BackupScratchFile(const std::string& backupFolder);

// Whether the folder holds nothing but the backup's own folder with the installer's own files in
// it, or nothing at all: what a run leaves that ended before its first file was kept or after the
// last one went back.
bool HoldsNothingOfTheShops(const std::string& backupFolder);

// Removes the backup's own folder, the record last, once nothing of the shop's is left in the
// backup. False when something stays.
bool RemoveBackupState(const std::string& backupFolder);

}  // namespace kal
