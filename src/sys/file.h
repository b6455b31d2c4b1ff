#pragma once
// Files and folders. Paths are UTF-8 (the Windows build turns them into UTF-16 and uses the wide
// API, so that any name the file system allows works). Separators are passed through as given.
// Windows accepts plain paths only up to about 260 characters: longer ones are handed over in
// their long form ("\\?\C:\..."), which takes up to 32,767.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kal::sys {

enum class FileMode {
    CreateExclusive,  // create or empty, read and write, no sharing while open
    CreateWrite,      // create or empty, write, others may read
    OpenRead,         // existing file, read, others may read
};

// An open file; move-only, closed by its destructor.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Raises kal::Exception: "Cannot create file <path>" for the create modes,
    // "Cannot open file <path>" for OpenRead, each followed by ". " and the system's text.
    static File Open(const std::string& path, FileMode mode);
    // An existing file to read, as Open in OpenRead; nothing where it cannot be opened, with the
    // system's error pending for LastFileFailure (another program may hold it).
    static std::optional<File> OpenToRead(const std::string& path);
    // A new file, write, others may read; nothing when the name is taken (by a file, a folder or
    // a link), so that no existing file is ever truncated. Raises like Open for other failures.
    static std::optional<File> CreateNew(const std::string& path);

    bool IsOpen() const;
    // Reads up to size bytes; 0 only at the end of the file. Raises on a read error.
    size_t Read(void* buffer, size_t size);
    // Reads exactly size bytes or raises ("Read beyond end of file").
    void ReadExact(void* buffer, size_t size);
    // Writes all bytes or raises (disk full, ...).
    void Write(const void* buffer, size_t size);
    // Reads up to size bytes at position, leaving the file's own position aside; 0 only at the
    // end of the file. Raises on a read error.
    size_t ReadAt(uint64_t position, void* buffer, size_t size);
    uint64_t Size() const;
    // Moves the file, still open, over target on the same volume, replacing target; it then goes
    // by that name. False on failure (target read-only, say), with the system's error pending and
    // both names as they were. For a file made by CreateNew.
    bool MoveOver(const std::string& target);
    // What was written is on the disk when this returns, not only in the system's cache: it
    // survives a power cut. Raises kal::Exception ("Cannot write <path> to the disk. ...").
    void Flush();
    void Close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string path_;
};

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// The size of the file at path; nothing when no file is there.
std::optional<uint64_t> FileSizeAt(const std::string& path);
// The size of the file at path and whether it is marked read-only, in one look; nothing when no
// file is there.
struct FileFacts {
    uint64_t size = 0;
    bool readOnly = false;
};
std::optional<FileFacts> FileFactsAt(const std::string& path);
// One level; false when it fails (an existing folder is a failure too, as with the OS call).
bool CreateDir(const std::string& path);
// The folder and every missing parent; true when the folder exists afterwards. Works level by
// level, in memory proportional to the path's length, however deep it is.
bool ForceDirectories(const std::string& path);
// Also a read-only file, as the file's owner may.
bool DeleteFileAt(const std::string& path);
// An empty folder; false when it fails (it holds something, or is not there).
bool RemoveDir(const std::string& path);
// How far a change has gone when its call returns. A power cut keeps what was on the disk: the
// system writes the names and links of one volume in the order of the calls, but the bytes of a
// file only when it likes, unless File::Flush asked for them.
enum class Durability {
    Cached,  // in the system's cache
    OnDisk,  // on the disk, before any later change, also one on another volume
};
// Moves source over target on the same volume, replacing target also when it is read-only. False
// on failure, with the system's error pending and target as it was. On Windows the read-only mark
// comes off the replaced file for that, also where it lives on under another name (a link).
bool MoveReplacing(const std::string& source, const std::string& target, Durability durability = Durability::Cached);
// Marks the file read-only; false when that fails.
bool MarkReadOnly(const std::string& path);
// A second name for an existing file (a hard link): the same data, which stay while either name
// does. False with the system's error pending where there can be none: the name is taken, the
// names lie on different volumes, or the file system has no links (FAT, most network shares).
bool LinkFile(const std::string& existing, const std::string& newName);
// A new file at target with the bytes of source, its read-only mark and its times; never replaces
// a file. The copy is on the disk when it returns true. False with the system's error pending, and
// no target left unless the process ends half-way. progress(bytes copied so far) is called now and
// then.
bool CopyToNew(const std::string& source, const std::string& target,
               const std::function<void(uint64_t copied)>& progress = {});
// Both paths name one and the same file: one file, or two links of it.
bool SameFile(const std::string& a, const std::string& b);

// A link to somewhere else: a symbolic link or a junction (a folder where another volume is
// mounted is that volume's folder, no link). Links are never entered or written through: what
// lies behind one is not the folder's.
bool IsLink(const std::string& path);

struct FolderItem {
    std::string name;
    bool folder = false;  // a folder to enter
    bool link = false;    // a link (IsLink), to a folder or a file; folder is false then
};
// What the folder holds, without "." and "..", in no particular order. Raises kal::Exception.
std::vector<FolderItem> ListFolder(const std::string& folder);

// What the last failed file call of this thread met, as far as its caller can act on it.
enum class FileFailure {
    Busy,         // the file is in use by another program (a virus scanner, a backup): try again shortly
    OtherVolume,  // the two paths lie on different volumes: no move or link joins them, a copy does
    Other,
};
FileFailure LastFileFailure();

// Bytes that this process may still write on the drive that holds folder. Raises kal::Exception.
uint64_t FreeSpace(const std::string& folder);
// Which volume holds path, an existing file or folder: the same text for two paths on one volume.
// Raises kal::Exception.
std::string VolumeOf(const std::string& path);
// Why the file functions could not take path (a name in it, or the whole, longer than the system
// allows), as words for a message about it: "its path is longer than ...". Empty when it fits.
std::string PathLengthProblem(const std::string& path);
// The system's text for the last failed call of this thread.
std::string LastErrorText();

}  // namespace kal::sys
