#pragma once
// Files and folders. Paths are UTF-8 (the Windows build turns them into UTF-16 and uses the wide
// API, so that any name the file system allows works). Separators are passed through as given.
#include <cstddef>
#include <cstdint>
#include <string>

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

    bool IsOpen() const;
    // Reads up to size bytes; 0 only at the end of the file. Raises on a read error.
    size_t Read(void* buffer, size_t size);
    // Reads exactly size bytes or raises ("Read beyond end of file").
    void ReadExact(void* buffer, size_t size);
    // Writes all bytes or raises (disk full, ...).
    void Write(const void* buffer, size_t size);
    void Seek(uint64_t position);
    uint64_t Size() const;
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
// One level; false when it fails (an existing folder is a failure too, as with the OS call).
bool CreateDir(const std::string& path);
// The folder and every missing parent; true when the folder exists afterwards.
bool ForceDirectories(const std::string& path);
bool DeleteFileAt(const std::string& path);
// The system's text for the last failed call of this thread.
std::string LastErrorText();

}  // namespace kal::sys
