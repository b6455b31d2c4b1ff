#pragma once
// The zip component: the window's ZipMaster. It holds the extraction settings, loads the zip library
// DelZip179.dll for each extraction and releases it at the end, and turns the library's reports into
// progress events. Texts and paths are ANSI (sys::AnsiText), as on the installer's side; the
// component turns them into UTF-8 where they go to the library and the file layer.
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "sys/ansi_text.h"
#include "zip/component_errors.h"

namespace kal::sys {
class DynamicLibrary;
}

namespace kal::zip {

enum ExtrOption : unsigned {
    ExtrDirNames = 1u,   // entries go under their stored folder path below ExtrBaseDir
    ExtrOverWrite = 2u,  // existing files are replaced without asking
    ExtrForceDirs = 4u,  // ExtrBaseDir itself is created when missing
};

class ZipMaster {
public:
    ZipMaster() = default;
    ZipMaster(const ZipMaster&) = delete;
    ZipMaster& operator=(const ZipMaster&) = delete;

    // Settings; the defaults are the main window's.
    sys::AnsiText ExtrBaseDir;
    unsigned ExtrOptions = ExtrDirNames | ExtrOverWrite;
    sys::AnsiText DLLDirectory;           // folder of DelZip179.dll; never searched for elsewhere
    std::string LibraryDigest;            // SHA-256 the library file must have, in hex digits; required
    std::vector<sys::AnsiText> FSpecArgs; // empty: every entry
    sys::AnsiText Password;               // passed byte for byte, trailing spaces included
    int PasswordReqCount = 1;
    // Unattended, Trace and Language belong to the component's settings, but nothing reads them:
    // it never prompts (a request for another password gets none), traces nothing and has only
    // its built-in English texts, whatever they hold.
    bool Unattended = true;
    bool Verbose = true;                  // library messages reach OnMessage
    bool Trace = false;
    std::string Language = "NL";
    // The library is never kept loaded between extractions.
    static constexpr bool Dll_Load = false;

    // Opens the archive, reads its directory and closes it again, then reports 101. Never raises for
    // an unreadable archive: the failure is kept and Extract reports it as its error.
    void SetZipFileName(const sys::AnsiText& path);
    const sys::AnsiText& ZipFileName() const { return zipFileName_; }
    // Entries and their total size as the directory states them (0 when it could not be read).
    uint64_t Count() const { return entries_; }
    uint64_t TotalSize() const { return totalSize_; }
    // A file that an extraction writes: its path relative to ExtrBaseDir, in UTF-8 with the
    // system's separator, and its size as the archive declares it.
    struct PlannedFile {
        std::string path;
        uint64_t size = 0;
        uint32_t crc = 0;  // of the bytes that the file will hold
        bool operator==(const PlannedFile&) const = default;
    };
    // The files that an extraction of the archive at path would write with the current
    // ExtrOptions and FSpecArgs: read and named exactly as the library reads and names them, in
    // the library's order. Empty when the library would refuse the archive before writing
    // anything; raises kal::Exception with the file layer's message when the archive cannot be
    // opened or read. Touches neither the component's state nor its events.
    std::vector<PlannedFile> FilesWrittenBy(const sys::AnsiText& path) const;

    // Unpacks the archive. Returns the number of entries written, or the error code. ErrorCode and
    // ErrorMessage describe it afterwards. Called from a handler during an extraction it only
    // returns ErrBusy. Exceptions raised by the event handlers pass through
    // unchanged, after the library has been released.
    int Extract();
    int ErrorCode() const { return errorCode_; }
    const sys::AnsiText& ErrorMessage() const { return errorMessage_; }

    // Events. OnTotalProgress gets PerCent 0..100 during a batch and 101 with TotalSize 0 at its end.
    std::function<void(ZipMaster& sender, int64_t totalSize, int32_t perCent)> OnTotalProgress;
    // When assigned it replaces ProcessMessages after each report; abort = true stops the extraction.
    std::function<void(ZipMaster& sender, bool& abort)> OnCheckTerminate;
    std::function<void(ZipMaster& sender, int code, const sys::AnsiText& text)> OnMessage;
    // Set by the application: handles its pending window messages.
    std::function<void()> ProcessMessages;

    // 100 × processed ÷ total, rounded down, in 0..100; 0 while either is 0.
    static int32_t PerCent(int64_t processed, int64_t total);
    // DLLDirectory + separator (when missing) + DelZip179.dll.
    static sys::AnsiText LibraryPath(const sys::AnsiText& dllDirectory);

private:
    struct Run;
    // The library from DLLDirectory, its file checked against LibraryDigest while it is held open
    // up to the load, with the six exports and a version in range; else none, and the failure
    // recorded.
    sys::DynamicLibrary LoadVerifiedLibrary();
    // The library's extraction of the archive into ExtrBaseDir, after which the library is
    // released.
    int RunExtraction(sys::DynamicLibrary& library);
    void Fail(int code, sys::AnsiText message);
    bool AfterReport();

    sys::AnsiText zipFileName_;
    int directoryCode_ = ErrNoArchive;
    sys::AnsiText directoryMessage_ = "No archive set";
    uint64_t entries_ = 0;
    uint64_t totalSize_ = 0;
    int errorCode_ = 0;
    sys::AnsiText errorMessage_;
    Run* run_ = nullptr;
};

}  // namespace kal::zip
