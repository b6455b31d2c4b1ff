#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/file_observer.h"
#include "sys/path.h"

namespace kal::sys {

namespace {

void Report(FileChange change, const std::string& path, const char* second = nullptr, int descriptor = -1,
            bool durable = false) {
    if (kal_sys_file_changed == nullptr) return;
    const FileChangeReport report{change, path.c_str(), second, descriptor, durable};
    kal_sys_file_changed(&report);
}

// Brackets one call that changes the disk, with its report (sys/file_observer.h).
class ObservedCall {
public:
    ObservedCall() {
        if (kal_sys_file_call != nullptr) kal_sys_file_call(true);
    }
    ~ObservedCall() {
        if (kal_sys_file_call == nullptr) return;
        const int error = errno;  // what the call failed with is still to be read
        kal_sys_file_call(false);
        errno = error;
    }
    ObservedCall(const ObservedCall&) = delete;
    ObservedCall& operator=(const ObservedCall&) = delete;
};

// The folder's own entry of names on the disk: a rename or a new name in it survives a power cut
// only once the folder is synced.
bool SyncFolderOf(const std::string& path) {
    std::string folder(ParentFolder(path));
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File File::Open(const std::string& path, FileMode mode) {
    File f;
    f.path_ = path;
    const ObservedCall call;
    switch (mode) {
    case FileMode::CreateExclusive:
        f.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        break;
    case FileMode::CreateWrite:
        f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        break;
    case FileMode::OpenRead:
        f.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        break;
    }
    if (f.fd_ < 0) {
        const std::string why = LastErrorText();
        throw Exception((mode == FileMode::OpenRead ? "Cannot open file " : "Cannot create file ") + path + ". " + why);
    }
    if (mode != FileMode::OpenRead) Report(FileChange::Create, path, nullptr, f.fd_);
    return f;
}

std::optional<File> File::OpenToRead(const std::string& path) {
    File f;
    f.path_ = path;
    f.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd_ < 0) return std::nullopt;
    return f;
}

std::optional<File> File::CreateNew(const std::string& path) {
    File f;
    f.path_ = path;
    const ObservedCall call;
    f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (f.fd_ >= 0) {
        Report(FileChange::Create, path, nullptr, f.fd_);
        return f;
    }
    if (errno == EEXIST) return std::nullopt;
    throw Exception("Cannot create file " + path + ". " + LastErrorText());
}

bool File::IsOpen() const { return fd_ >= 0; }

size_t File::Read(void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw Exception("Read error on " + path_ + ". " + LastErrorText());
    }
}

void File::Write(const void* buffer, size_t size) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    const bool any = size > 0;
    const ObservedCall call;
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception("Write error on " + path_ + ". " + LastErrorText());
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (any) Report(FileChange::Write, path_, nullptr, fd_);
}

bool File::MoveOver(const std::string& target) {
    const ObservedCall call;
    if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
    Report(FileChange::Move, path_, target.c_str());
    path_ = target;
    return true;
}

void File::Flush() {
    const ObservedCall call;
    if (::fsync(fd_) != 0) throw Exception("Cannot write " + path_ + " to the disk. " + LastErrorText());
    Report(FileChange::Flush, path_, nullptr, fd_);
}

size_t File::ReadAt(uint64_t position, void* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::pread(fd_, buffer, size, static_cast<off_t>(position));
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw Exception("Read error on " + path_ + ". " + LastErrorText());
    }
}

uint64_t File::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw Exception("Cannot read the size of " + path_ + ". " + LastErrorText());
    return static_cast<uint64_t>(st.st_size);
}

void File::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> FileSizeAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<FileFacts> FileFactsAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return FileFacts{static_cast<uint64_t>(st.st_size), !(st.st_mode & S_IWUSR)};
}

bool CreateDir(const std::string& path) {
    const ObservedCall call;
    if (::mkdir(path.c_str(), 0755) != 0) return false;
    Report(FileChange::CreateFolder, path);
    return true;
}

bool DeleteFileAt(const std::string& path) {
    const ObservedCall call;
    if (::unlink(path.c_str()) != 0) return false;
    Report(FileChange::Delete, path);
    return true;
}

bool RemoveDir(const std::string& path) {
    const ObservedCall call;
    if (::rmdir(path.c_str()) != 0) return false;
    Report(FileChange::RemoveFolder, path);
    return true;
}

// A file's own permissions do not stand in the way of replacing it here, nor change by it.
bool MoveReplacing(const std::string& source, const std::string& target, Durability durability) {
    const ObservedCall call;
    if (std::rename(source.c_str(), target.c_str()) != 0) return false;
    const bool durable = durability == Durability::OnDisk;
    if (durable && !(SyncFolderOf(target) && (ParentFolder(source) == ParentFolder(target) || SyncFolderOf(source))))
        return false;
    Report(FileChange::Move, source, target.c_str(), -1, durable);
    return true;
}

bool MarkReadOnly(const std::string& path) {
    const ObservedCall call;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || ::chmod(path.c_str(), st.st_mode & 07555) != 0) return false;
    Report(FileChange::Attributes, path);
    return true;
}

// The link is made to the entry itself, a symbolic link included: never to what it points at.
bool LinkFile(const std::string& existing, const std::string& newName) {
    const ObservedCall call;
    if (::link(existing.c_str(), newName.c_str()) != 0) return false;
    Report(FileChange::Link, existing, newName.c_str());
    return true;
}

bool CopyToNew(const std::string& source, const std::string& target, const std::function<void(uint64_t)>& progress) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    // Each call is observed on its own: the progress between them may take its time.
    std::optional<ObservedCall> call(std::in_place);
    const int out = ::fstat(in, &st) == 0
                        ? ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)
                        : -1;
    bool ok = out >= 0;
    if (ok) Report(FileChange::Create, target, nullptr, out);
    call.reset();
    try {
        static constexpr size_t kChunk = 1 << 20;
        std::vector<char> buffer(ok ? kChunk : 0);
        uint64_t copied = 0;
        while (ok) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                ok = errno == EINTR;
                continue;
            }
            call.emplace();
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w > 0) done += w;
                else ok = w < 0 && errno == EINTR;
            }
            copied += static_cast<uint64_t>(n);
            if (ok) Report(FileChange::Write, target, nullptr, out);
            call.reset();
            if (ok && progress) progress(copied);
        }
    } catch (...) {
        call.emplace();
        ::close(out);
        if (::unlink(target.c_str()) == 0) Report(FileChange::Delete, target);
        ::close(in);
        throw;
    }
    call.emplace();
    if (ok) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(out, times) == 0;
        if (ok) Report(FileChange::Attributes, target, nullptr, out);
    }
    if (ok) {
        ok = ::fsync(out) == 0;
        if (ok) Report(FileChange::Flush, target, nullptr, out);
    }
    const int error = errno;
    if (out >= 0 && ::close(out) != 0 && ok) ok = false;
    if (!ok && out >= 0 && ::unlink(target.c_str()) == 0) Report(FileChange::Delete, target);
    ::close(in);
    if (!ok) errno = error;
    return ok;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<FolderItem> ListFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) throw Exception("Cannot read the folder " + folder + ". " + LastErrorText());
    std::vector<FolderItem> items;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        FolderItem item{name, entry->d_type == DT_DIR, entry->d_type == DT_LNK};
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat((folder + "/" + name).c_str(), &st) == 0) {
                item.folder = S_ISDIR(st.st_mode);
                item.link = S_ISLNK(st.st_mode);
            }
        }
        items.push_back(std::move(item));
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        errno = error;
        throw Exception("Cannot read the folder " + folder + ". " + LastErrorText());
    }
    return items;
}

FileFailure LastFileFailure() {
    switch (errno) {
    case EBUSY:
    case ETXTBSY:
        return FileFailure::Busy;
    case EXDEV:
        return FileFailure::OtherVolume;
    default:
        return FileFailure::Other;
    }
}

uint64_t FreeSpace(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        throw Exception("Cannot read the free space of the drive of " + folder + ". " + LastErrorText());
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string VolumeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw Exception("Cannot read the volume of " + path + ". " + LastErrorText());
    return std::to_string(static_cast<uint64_t>(st.st_dev));
}

std::string PathLengthProblem(const std::string& path) {
    size_t name = 0;
    for (const char c : path) {
        name = c == '/' ? 0 : name + 1;
        if (name > NAME_MAX)
            return "a name in its path is longer than the " + std::to_string(NAME_MAX) + " bytes that the system allows";
    }
    if (path.size() >= PATH_MAX)
        return "its path is longer than the " + std::to_string(PATH_MAX) + " bytes that the system allows";
    return {};
}

std::string LastErrorText() { return std::strerror(errno); }

}  // namespace kal::sys
