#include <windows.h>

#include <exception>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"
#include "sys/unique_handle.h"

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

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using OwnedHandle = UniqueHandle<HANDLE, HandleCloser>;
OwnedHandle Owned(HANDLE h) { return OwnedHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// Times left at zero stay as they are.
bool SetBasicInfo(HANDLE h, FILE_BASIC_INFO info) {
    if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

// The root of the volume that holds path, as the system names it ("C:\", or the folder where a
// volume is mounted); empty when the system does not tell.
std::wstring VolumeRoot(const std::wstring& path) {
    std::wstring root(path.size() + 2, L'\0');
    if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return {};
    root.resize(wcslen(root.c_str()));
    return root;
}

bool SameName(std::wstring a, std::wstring b) {
    while (!a.empty() && IsSeparator(a.back())) a.pop_back();
    while (!b.empty() && IsSeparator(b.back())) b.pop_back();
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// A reparse point is a link unless a volume is mounted there.
bool IsLinkWith(const std::wstring& path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    return !((attributes & FILE_ATTRIBUTE_DIRECTORY) && SameName(VolumeRoot(path), FullPath(path)));
}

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

std::optional<File> File::OpenToRead(const std::string& path) {
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    File f;
    f.handle_ = h;
    f.path_ = path;
    return f;
}

std::optional<File> File::CreateNew(const std::string& path) {
    // DELETE, so that MoveOver can rename it through this handle.
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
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

// Through the open handle, which spares the system opening the file once more to rename it.
bool File::MoveOver(const std::string& target) {
    const std::wstring name = SystemPath(target);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    if (!SetFileInformationByHandle(H(handle_), FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) return false;
    path_ = target;
    return true;
}

void File::Flush() {
    if (!FlushFileBuffers(H(handle_))) throw Exception("Cannot write " + path_ + " to the disk. " + LastErrorText());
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

std::optional<FileFacts> FileFactsAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return FileFacts{(static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0};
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

bool MoveReplacing(const std::string& source, const std::string& target, Durability durability) {
    const std::wstring from = SystemPath(source), to = SystemPath(target);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durability == Durability::OnDisk ? MOVEFILE_WRITE_THROUGH : 0);
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    // Windows refuses to replace a read-only file: the attribute goes, and comes back when the move
    // fails after all.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(to.c_str());
    const bool readOnly = error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!readOnly || !SetFileAttributesW(to.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        SetLastError(error);
        return false;
    }
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) return true;
    const DWORD again = GetLastError();
    SetFileAttributesW(to.c_str(), attributes);
    SetLastError(again);
    return false;
}

bool MarkReadOnly(const std::string& path) {
    const std::wstring name = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

bool LinkFile(const std::string& existing, const std::string& newName) {
    return CreateHardLinkW(SystemPath(newName).c_str(), SystemPath(existing).c_str(), nullptr) != 0;
}

bool CopyToNew(const std::string& source, const std::string& target, const std::function<void(uint64_t)>& progress) {
    const OwnedHandle in = Owned(CreateFileW(SystemPath(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!in || !GetFileInformationByHandle(in.Get(), &info)) return false;
    OwnedHandle out = Owned(CreateFileW(SystemPath(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out) return false;
    // What was begun goes again when the copy fails; a read-only mark is set only at its end.
    const auto removeBegun = [&] {
        const DWORD error = GetLastError();
        out.Reset();
        DeleteFileW(SystemPath(target).c_str());
        SetLastError(error);
    };
    try {
        static constexpr DWORD kChunk = 1 << 20;
        std::vector<unsigned char> buffer(kChunk);
        uint64_t copied = 0;
        for (;;) {
            DWORD got = 0, put = 0;
            if (!ReadFile(in.Get(), buffer.data(), kChunk, &got, nullptr)) {
                removeBegun();
                return false;
            }
            if (got == 0) break;
            if (!WriteFile(out.Get(), buffer.data(), got, &put, nullptr) || put != got) {
                if (put != got && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_WRITE_FAULT);
                removeBegun();
                return false;
            }
            copied += got;
            if (progress) progress(copied);
        }
    } catch (...) {
        removeBegun();
        throw;
    }
    FILE_BASIC_INFO times{};
    times.CreationTime.LowPart = info.ftCreationTime.dwLowDateTime;
    times.CreationTime.HighPart = static_cast<LONG>(info.ftCreationTime.dwHighDateTime);
    times.LastAccessTime.LowPart = info.ftLastAccessTime.dwLowDateTime;
    times.LastAccessTime.HighPart = static_cast<LONG>(info.ftLastAccessTime.dwHighDateTime);
    times.LastWriteTime.LowPart = info.ftLastWriteTime.dwLowDateTime;
    times.LastWriteTime.HighPart = static_cast<LONG>(info.ftLastWriteTime.dwHighDateTime);
    times.FileAttributes = info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                    FILE_ATTRIBUTE_ARCHIVE);
    if (!SetBasicInfo(out.Get(), times) || !FlushFileBuffers(out.Get())) {
        const DWORD error = GetLastError();
        out.Reset();
        DeleteFileAt(target);
        SetLastError(error);
        return false;
    }
    return true;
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

bool IsLink(const std::string& path) {
    const std::wstring name = SystemPath(path);
    return IsLinkWith(name, GetFileAttributesW(name.c_str()));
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
        FolderItem item{Utf16ToUtf8(std::u16string(name.begin(), name.end())),
                        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, false};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            item.link = IsLinkWith(SystemPath(pattern + item.name), found.dwFileAttributes);
            if (item.link) item.folder = false;
        }
        items.push_back(std::move(item));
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

std::string VolumeOf(const std::string& path) {
    const std::wstring name = SystemPath(path);
    std::wstring root = VolumeRoot(name);
    if (root.empty()) throw Exception("Cannot read the volume of " + path + ". " + LastErrorText());
    // Wine names a volume's root with its separator or without, depending on the path asked for.
    while (!root.empty() && IsSeparator(root.back())) root.pop_back();
    return AsciiLower(Utf16ToUtf8(std::u16string(root.begin(), root.end())));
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
