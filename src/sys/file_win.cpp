#include <windows.h>

#include <exception>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal::sys {

namespace {

// CreateDirectoryW takes plain paths only below 248 characters (room for an 8.3 name), the
// other functions below 260; in the long form paths may have 32,767 units, its prefix and the
// final NUL included.
constexpr size_t kPlainPathLimit = 248;
constexpr size_t kMaxPathUnits = 32767;
constexpr size_t kMaxNameUnits = 255;

bool HasLongPrefix(const std::wstring& path) { return path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0; }

// Absolute, with "." and ".." resolved and "/" turned into "\", as Windows reads a plain path.
std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size) return path;
    full.resize(n);
    return full;
}

std::wstring LongForm(const std::wstring& full) {
    if (HasLongPrefix(full)) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// From a drive's root or a share: resolving such a path can only shorten it.
bool IsRooted(const std::wstring& path) {
    return (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) ||
           (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

// The path as the system gets it: as given while it is short, else in its long form. A rooted
// path that is short as given needs no look at its full form, which costs a call for each file.
std::wstring SystemPath(const std::string& utf8) {
    std::wstring path = Utf8ToWide(utf8);
    if (HasLongPrefix(path) || (path.size() < kPlainPathLimit && IsRooted(path))) return path;
    const std::wstring full = FullPath(path);
    return full.size() < kPlainPathLimit ? path : LongForm(full);
}

HANDLE H(void* h) { return static_cast<HANDLE>(h); }

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) { other.handle_ = nullptr; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

File File::Open(const std::string& path, FileMode mode) {
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
    switch (mode) {
    case FileMode::CreateExclusive:
        access = GENERIC_READ | GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS;
        break;
    case FileMode::CreateWrite:
        access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = CREATE_ALWAYS;
        break;
    case FileMode::OpenRead:
        break;
    }
    HANDLE h = CreateFileW(SystemPath(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::string why = LastErrorText();
        throw Exception((mode == FileMode::OpenRead ? "Cannot open file " : "Cannot create file ") + path + ". " + why);
    }
    File f;
    f.handle_ = h;
    f.path_ = path;
    return f;
}

std::optional<File> File::CreateNew(const std::string& path) {
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return std::nullopt;
        throw Exception("Cannot create file " + path + ". " + LastErrorText());
    }
    File f;
    f.handle_ = h;
    f.path_ = path;
    return f;
}

bool File::IsOpen() const { return handle_ != nullptr; }

size_t File::Read(void* buffer, size_t size) {
    // ReadFile takes 32-bit counts.
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(H(handle_), buffer, want, &got, nullptr))
        throw Exception("Read error on " + path_ + ". " + LastErrorText());
    return got;
}

void File::Write(const void* buffer, size_t size) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(H(handle_), p, chunk, &done, nullptr) || done == 0)
            throw Exception("Write error on " + path_ + ". " + LastErrorText());
        p += done;
        size -= done;
    }
}

size_t File::ReadAt(uint64_t position, void* buffer, size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(H(handle_), buffer, want, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        throw Exception("Read error on " + path_ + ". " + LastErrorText());
    }
    return got;
}

uint64_t File::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(H(handle_), &size)) throw Exception("Cannot read the size of " + path_ + ". " + LastErrorText());
    return static_cast<uint64_t>(size.QuadPart);
}

void File::Close() {
    if (handle_ != nullptr) {
        CloseHandle(H(handle_));
        handle_ = nullptr;
    }
}

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(SystemPath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(SystemPath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<uint64_t> FileSizeAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CreateDir(const std::string& path) { return CreateDirectoryW(SystemPath(path).c_str(), nullptr) != 0; }

bool DeleteFileAt(const std::string& path) {
    const std::wstring name = SystemPath(path);
    if (DeleteFileW(name.c_str())) return true;
    // Windows refuses to delete a read-only file where its owner may.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) && SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        if (DeleteFileW(name.c_str())) return true;
        const DWORD again = GetLastError();
        SetFileAttributesW(name.c_str(), attributes);
        SetLastError(again);
        return false;
    }
    SetLastError(error);
    return false;
}

bool RemoveDir(const std::string& path) { return RemoveDirectoryW(SystemPath(path).c_str()) != 0; }

bool MoveReplacing(const std::string& source, const std::string& target) {
    const std::wstring from = SystemPath(source), to = SystemPath(target);
    // Windows refuses to replace a read-only file: the attribute goes first, and comes back
    // when the move fails after all.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
                          !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (readOnly && !SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return false;
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    if (readOnly) SetFileAttributesW(to.c_str(), attributes);
    SetLastError(error);
    return false;
}

bool LinkFile(const std::string& existing, const std::string& newName) {
    return CreateHardLinkW(SystemPath(newName).c_str(), SystemPath(existing).c_str(), nullptr) != 0;
}

namespace {

struct CopyProgress {
    const std::function<void(uint64_t)>& progress;
    std::exception_ptr failure;
};

DWORD CALLBACK OnCopyProgress(LARGE_INTEGER, LARGE_INTEGER copied, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                              LPVOID context) {
    auto* state = static_cast<CopyProgress*>(context);
    try {
        state->progress(static_cast<uint64_t>(copied.QuadPart));
        return PROGRESS_CONTINUE;
    } catch (...) {
        // Nothing may pass through the system's own frames: it is raised again once the copy
        // has been cancelled.
        state->failure = std::current_exception();
        return PROGRESS_CANCEL;
    }
}

}  // namespace

bool CopyToNew(const std::string& source, const std::string& target, const std::function<void(uint64_t)>& progress) {
    CopyProgress state{progress, nullptr};
    // CopyFileExW removes a target that it began when the copy fails or is cancelled.
    const BOOL copied = CopyFileExW(SystemPath(source).c_str(), SystemPath(target).c_str(), progress ? OnCopyProgress : nullptr,
                                    &state, nullptr, COPY_FILE_FAIL_IF_EXISTS);
    if (state.failure) std::rethrow_exception(state.failure);
    return copied != 0;
}

namespace {

// Asks for no access to the data, so that a file that another program holds open can still be
// looked at; folders need the backup flag to be opened at all.
bool IdentityOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return IdentityOf(a, first) && IdentityOf(b, second) && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::vector<FolderItem> ListFolder(const std::string& folder) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(SystemPath(pattern + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) throw Exception("Cannot read the folder " + folder + ". " + LastErrorText());
    std::vector<FolderItem> items;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        items.push_back({Utf16ToUtf8(std::u16string(name.begin(), name.end())), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(h, &found));
    const DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) {
        SetLastError(error);
        throw Exception("Cannot read the folder " + folder + ". " + LastErrorText());
    }
    return items;
}

FileFailure LastFileFailure() {
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Also what replacing or deleting a file gives while another program holds it open.
    case ERROR_ACCESS_DENIED:
        return FileFailure::Busy;
    case ERROR_NOT_SAME_DEVICE:
        return FileFailure::OtherVolume;
    default:
        return FileFailure::Other;
    }
}

uint64_t FreeSpace(const std::string& folder) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(SystemPath(WithTrailingSeparator(folder)).c_str(), &available, nullptr, nullptr))
        throw Exception("Cannot read the free space of the drive of " + folder + ". " + LastErrorText());
    return available.QuadPart;
}

std::string PathLengthProblem(const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    size_t name = 0;
    for (const wchar_t c : wide) {
        name = IsSeparator(c) ? 0 : name + 1;
        if (name > kMaxNameUnits) return "a name in its path is longer than the 255 characters that Windows allows";
    }
    // A rooted path's long form is at most its own length and a prefix ("\\?\UNC\" for a share).
    if (IsRooted(wide) && wide.size() + 8 < kMaxPathUnits) return {};
    if (wide.size() >= kMaxPathUnits || LongForm(FullPath(wide)).size() >= kMaxPathUnits)
        return "its path is longer than the 32767 characters that Windows allows";
    return {};
}

std::string LastErrorText() {
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (n != 0 && buffer != nullptr) text.assign(buffer, buffer + n);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' || text.back() == u'.'))
        text.pop_back();
    if (text.empty()) return "System error " + std::to_string(code);
    return Utf16ToUtf8(text);
}

}  // namespace kal::sys
