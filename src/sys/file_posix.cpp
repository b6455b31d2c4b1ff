#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "sys/exception.h"
#include "sys/file.h"

namespace kal::sys {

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
    return f;
}

std::optional<File> File::CreateNew(const std::string& path) {
    File f;
    f.path_ = path;
    f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (f.fd_ >= 0) return f;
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
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception("Write error on " + path_ + ". " + LastErrorText());
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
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

bool CreateDir(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

bool DeleteFileAt(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveDir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

// A file's own permissions do not stand in the way of replacing it here.
bool MoveReplacing(const std::string& source, const std::string& target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

uint64_t FreeSpace(const std::string& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        throw Exception("Cannot read the free space of the drive of " + folder + ". " + LastErrorText());
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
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
