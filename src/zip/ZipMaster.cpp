#include "zip/ZipMaster.h"

#include <climits>
#include <utility>

#include "sys/dynlib.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/sha256.h"
#include "sys/text.h"
#include "zipreader/byte_source.h"
#include "dzapi/dz_api.h"
#include "zipreader/extraction_plan.h"
#include "zipreader/zip_directory.h"
#include "zipreader/zip_error.h"

namespace kal::zip {

namespace {

// The component's code for a directory that the library's reader refuses.
int DirectoryErrorCode(int libraryCode) {
    switch (libraryCode) {
    case DZ_ERR_OPEN: return ErrNoArchive;
    case DZ_ERR_NOT_ZIP: return ErrNotZip;
    default: return ErrDamaged;
    }
}

std::vector<std::string> SpecsUtf8(const std::vector<sys::AnsiText>& patterns) {
    std::vector<std::string> specs;
    for (const sys::AnsiText& pattern : patterns)
        if (!pattern.empty()) specs.push_back(sys::AnsiToUtf8(pattern));
    return specs;
}

// The library file in DLLDirectory, UTF-8: joined after the conversion, where a separator byte is
// always one.
std::string LibraryFile(const sys::AnsiText& dllDirectory) {
    return sys::JoinPath(sys::AnsiToUtf8(dllDirectory), DZ_LIBRARY_NAME);
}

// Where a failure of the file layer or of the archive reader (UTF-8) becomes part of the
// component's own message.
sys::AnsiText Reason(const Exception& failure) { return sys::Utf8ToAnsi(failure.Message()); }

}  // namespace

// State of one running extraction, reached by the library's report callback.
struct ZipMaster::Run {
    explicit Run(ZipMaster& zm) : owner(zm) {}
    ZipMaster& owner;
    int64_t total = 0;
    int64_t processed = 0;
    sys::AnsiText lastText;
    std::exception_ptr error;

    static int32_t DZ_CALL OnReport(void* context, const DZ_Report* report) noexcept {
        auto* run = static_cast<Run*>(context);
        if (run == nullptr || report == nullptr || report->size < sizeof(DZ_Report)) return 0;
        // Nothing may cross back into the library: a handler's exception ends the batch and is
        // raised again once the library has returned.
        if (run->error) return 1;
        try {
            return run->Handle(*report) ? 1 : 0;
        } catch (...) {
            run->error = std::current_exception();
            return 1;
        }
    }

    bool Handle(const DZ_Report& r) {
        ZipMaster& zm = owner;
        switch (r.kind) {
        case DZ_REPORT_TOTAL:
            total = r.value > 0 ? r.value : 0;
            processed = 0;
            break;
        case DZ_REPORT_PROGRESS:
            if (r.value > 0) processed = r.value > INT64_MAX - processed ? INT64_MAX : processed + r.value;
            if (zm.OnTotalProgress) zm.OnTotalProgress(zm, total, PerCent(processed, total));
            break;
        case DZ_REPORT_END:
            if (zm.OnTotalProgress) zm.OnTotalProgress(zm, 0, 101);
            break;
        case DZ_REPORT_MESSAGE: {
            const sys::AnsiText text = r.text != nullptr ? sys::Utf8ToAnsi(r.text) : std::string();
            const int code = r.value < INT_MIN ? INT_MIN : r.value > INT_MAX ? INT_MAX : static_cast<int>(r.value);
            if (code != 0) {
                lastText = text;
            }
            if (zm.Verbose && zm.OnMessage) zm.OnMessage(zm, code, text);
            break;
        }
        case DZ_REPORT_PASSWORD:
            // Unattended: no prompt and no other password; the library then gives up on the entry.
            return false;
        default:
            break;
        }
        return zm.AfterReport();
    }
};

int32_t ZipMaster::PerCent(int64_t processed, int64_t total) {
    if (processed <= 0 || total <= 0) return 0;
    // A library that reports more than it announced must not make a running batch look ended.
    if (processed >= total) return 100;
    // floor(100 * p / t) by binary long division: with p < t < 2^63 no step leaves 64 bits.
    const uint64_t p = static_cast<uint64_t>(processed), t = static_cast<uint64_t>(total);
    uint64_t q = 0, r = 0;
    for (int bit = 6; bit >= 0; --bit) {
        q <<= 1;
        r <<= 1;
        if (r >= t) ++q, r -= t;
        if ((100u >> bit) & 1u) {
            r += p;
            if (r >= t) ++q, r -= t;
        }
    }
    return static_cast<int32_t>(q);
}

sys::AnsiText ZipMaster::LibraryPath(const sys::AnsiText& dllDirectory) {
    return sys::Utf8ToAnsi(LibraryFile(dllDirectory));
}

std::vector<ZipMaster::PlannedFile> ZipMaster::FilesWrittenBy(const sys::AnsiText& path) const {
    std::vector<PlannedFile> files;
    try {
        zipreader::FileSource source(sys::AnsiToUtf8(path));
        const zipreader::ExtractionPlan plan(source, (ExtrOptions & ExtrDirNames) != 0, SpecsUtf8(FSpecArgs));
        for (const zipreader::PlannedEntry& p : plan.Entries())
            if (!p.entry->IsFolder()) files.push_back({p.path, p.entry->size, p.entry->crc});
    } catch (const zipreader::ZipError& e) {
        // The archive's own refusals: the library refuses it too, before its first byte. A file
        // that cannot be opened or read at this moment says nothing about what the extraction a
        // moment later writes.
        if (e.Code() == DZ_ERR_OPEN) sys::RaiseInAnsi(e);
        return {};
    }
    return files;
}

void ZipMaster::SetZipFileName(const sys::AnsiText& path) {
    zipFileName_ = path;
    entries_ = totalSize_ = 0;
    directoryCode_ = 0;
    directoryMessage_ = {};
    if (path.empty()) {
        directoryCode_ = ErrNoArchive;
        directoryMessage_ = "No archive set";
    } else {
        try {
            zipreader::FileSource source(sys::AnsiToUtf8(path));
            const zipreader::Directory directory = zipreader::ReadDirectory(source);
            entries_ = directory.entries.size();
            for (const zipreader::Entry& e : directory.entries)
                totalSize_ = e.size > UINT64_MAX - totalSize_ ? UINT64_MAX : totalSize_ + e.size;
        } catch (const zipreader::ZipError& e) {
            directoryCode_ = DirectoryErrorCode(e.Code());
            directoryMessage_ = e.Code() == DZ_ERR_OPEN ? Reason(e) : "Cannot use archive " + path + ": " + Reason(e);
        }
    }
    if (OnTotalProgress) OnTotalProgress(*this, 0, 101);
}

void ZipMaster::Fail(int code, sys::AnsiText message) {
    errorCode_ = code;
    errorMessage_ = std::move(message);
}

bool ZipMaster::AfterReport() {
    if (OnCheckTerminate) {
        bool abort = false;
        OnCheckTerminate(*this, abort);
        return abort;
    }
    if (ProcessMessages) ProcessMessages();
    return false;
}

int ZipMaster::Extract() {
    // Reached from a handler while the window processes its messages; the running extraction
    // keeps its own result.
    if (run_ != nullptr) return ErrBusy;
    Fail(0, {});
    if (directoryCode_ != 0) {
        Fail(directoryCode_, directoryMessage_);
        return errorCode_;
    }
    sys::DynamicLibrary library = LoadVerifiedLibrary();
    if (!library.IsLoaded()) return errorCode_;
    return RunExtraction(library);
}

sys::DynamicLibrary ZipMaster::LoadVerifiedLibrary() {
    if (DLLDirectory.empty()) {
        Fail(ErrNoLibraryDir, "No folder set for the zip library");
        return {};
    }
    const std::string libraryFile = LibraryFile(DLLDirectory);
    const sys::AnsiText libraryPath = LibraryPath(DLLDirectory);
    if (!sys::FileExists(libraryFile)) {
        Fail(ErrLibraryMissing, "Zip library not found: " + libraryPath);
        return {};
    }
    if (LibraryDigest.empty()) {
        Fail(ErrLibraryDigest, "No digest given for the zip library " + libraryPath);
        return {};
    }

    sys::DynamicLibrary library;
    {
        // Held open for reading only, so that nobody can replace the file between the check and
        // the load.
        sys::File held;
        try {
            held = sys::File::Open(libraryFile, sys::FileMode::OpenRead);
            if (!sys::SameDigest(sys::Sha256HexOf(held), LibraryDigest)) {
                Fail(ErrLibraryDigest, "Zip library " + libraryPath + " does not match its expected digest");
                return {};
            }
            library = sys::DynamicLibrary::Load(libraryFile);
        } catch (const Exception& e) {
            Fail(ErrLibraryLoad, "Zip library " + libraryPath + " cannot be loaded: " + Reason(e));
            return {};
        }
    }

    static const char* const kExports[] = {"DZ_UnzExec", "DZ_ZipExec", "DZ_Version", "DZ_PrivVersion", "DZ_Abort", "DZ_Path"};
    for (const char* name : kExports) {
        if (library.Symbol(name) == nullptr) {
            Fail(ErrLibraryExport, "Zip library " + libraryPath + " lacks the entry point " + name);
            return {};
        }
    }
    const auto version = library.Function<DZ_VersionFn>("DZ_Version")();
    if (version < DZ_VERSION_MIN || version > DZ_VERSION_MAX) {
        Fail(ErrLibraryVersion, "Zip library " + libraryPath + " has version " + std::to_string(version) + "; versions " +
                                    std::to_string(DZ_VERSION_MIN) + " to " + std::to_string(DZ_VERSION_MAX) + " are supported");
        return {};
    }
    return library;
}

int ZipMaster::RunExtraction(sys::DynamicLibrary& library) {
    const std::string baseUtf8 = sys::AnsiToUtf8(ExtrBaseDir);
    if ((ExtrOptions & ExtrForceDirs) != 0 && !baseUtf8.empty()) sys::ForceDirectories(baseUtf8);
    if (baseUtf8.empty() || !sys::DirectoryExists(baseUtf8)) {
        Fail(ErrNoBaseDir, "Base folder missing: " + ExtrBaseDir);
        return errorCode_;
    }

    const std::string archiveUtf8 = sys::AnsiToUtf8(zipFileName_);
    const std::vector<std::string> specsUtf8 = SpecsUtf8(FSpecArgs);
    std::vector<const char*> specs;
    for (const std::string& pattern : specsUtf8) specs.push_back(pattern.c_str());

    Run run(*this);
    DZ_UnzParams params{};
    params.size = sizeof params;
    params.archive_path = archiveUtf8.c_str();
    params.base_dir = baseUtf8.c_str();
    params.options = ((ExtrOptions & ExtrDirNames) != 0 ? DZ_OPT_DIRNAMES : 0u) | ((ExtrOptions & ExtrOverWrite) != 0 ? DZ_OPT_OVERWRITE : 0u);
    params.password = Password.Bytes().c_str();
    params.password_retries = PasswordReqCount;
    params.specs = specs.empty() ? nullptr : specs.data();
    params.spec_count = static_cast<uint32_t>(specs.size());
    params.report = &Run::OnReport;
    params.context = &run;

    const auto unzExec = library.Function<DZ_UnzExecFn>("DZ_UnzExec");
    run_ = &run;
    const int32_t result = unzExec(&params);
    run_ = nullptr;
    library.Release();
    if (run.error) std::rethrow_exception(run.error);

    if (result < 0) {
        // The library's code stays as it is; its message came just before it returned.
        Fail(result, run.lastText.empty() ? "The zip library failed with code " + std::to_string(result) : run.lastText);
    } else {
        Fail(0, {});
    }
    return result;
}

}  // namespace kal::zip
