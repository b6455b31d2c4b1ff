#include <windows.h>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal::sys {

namespace {

std::wstring Wide(const std::string& utf8) {
    const std::u16string w = Utf8ToUtf16(utf8);
    return std::wstring(w.begin(), w.end());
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
    HANDLE h = CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::string why = LastErrorText();
        throw Exception((mode == FileMode::OpenRead ? "Cannot open file " : "Cannot create file ") + path + ". " + why);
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

void File::Seek(uint64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN))
        throw Exception("Seek error on " + path_ + ". " + LastErrorText());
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
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(Wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool DeleteFileAt(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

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
