#include "ziplib/extractor.h"

#include <atomic>

#include "sys/file.h"
#include "ziplib/entry_decoder.h"
#include "ziplib/entry_name.h"
#include "ziplib/zip_directory.h"
#include "ziplib/zip_error.h"

namespace kal::ziplib {

namespace {

std::atomic<bool> g_abort{false};

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

[[noreturn]] void Aborted() { throw ZipError(DZ_ERR_ABORTED, "The extraction was stopped"); }

void CheckAbort() {
    if (g_abort.load(std::memory_order_relaxed)) Aborted();
}

std::string Join(std::string base, const std::vector<std::string>& parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!base.empty() && base.back() != '/' && base.back() != '\\') base += kSep;
        base += parts[i];
    }
    return base;
}

class FileOutput : public EntryOutput {
public:
    FileOutput(sys::File& file, ExtractEvents& events, const std::string& name)
        : file_(file), events_(events), name_(name) {}
    void Write(const unsigned char* data, size_t size) override {
        try {
            file_.Write(data, size);
        } catch (const Exception& e) {
            throw ZipError(DZ_ERR_WRITE, "Cannot write entry \"" + name_ + "\": " + e.Message());
        }
        if (events_.Progress(size)) Aborted();
        CheckAbort();
    }

private:
    sys::File& file_;
    ExtractEvents& events_;
    const std::string& name_;
};

void MakeFolders(const std::string& path, const std::string& name) {
    if (!sys::ForceDirectories(path))
        throw ZipError(DZ_ERR_WRITE, "Cannot create the folder for entry \"" + name + "\": " + sys::LastErrorText());
}

}  // namespace

void RequestAbort() { g_abort.store(true); }
void ClearAbort() { g_abort.store(false); }

int Extract(const ExtractJob& job, ExtractEvents& events) {
    if (job.baseDir.empty() || !sys::DirectoryExists(job.baseDir))
        throw ZipError(DZ_ERR_NO_BASE_DIR, "The base folder \"" + job.baseDir + "\" does not exist");
    FileSource source(job.archivePath);
    const Directory dir = ReadDirectory(source);

    std::vector<const Entry*> chosen;
    uint64_t total = 0;
    for (const Entry& e : dir.entries) {
        bool wanted = job.specs.empty();
        for (const std::string& pattern : job.specs)
            if (!wanted && MatchesSpec(pattern, e.Name())) wanted = true;
        if (!wanted) continue;
        chosen.push_back(&e);
        total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
    }
    if (events.Total(total)) Aborted();

    std::string password = job.password;
    int retries = job.passwordRetries;
    int written = 0;
    for (const Entry* entry : chosen) {
        CheckAbort();
        const Entry& e = *entry;
        const std::string name = e.Name();
        const std::vector<std::string> parts = SafeComponents(name);
        if (e.method == kMethodAes || e.aes)
            throw ZipError(DZ_ERR_UNSUPPORTED, "Entry \"" + name + "\" is encrypted with AES, which is not supported");
        if (e.Encrypted() && (e.flags & (kFlagStrongEncryption | kFlagMaskedDirectory)))
            throw ZipError(DZ_ERR_UNSUPPORTED, "Entry \"" + name + "\" uses strong encryption, which is not supported");

        if (e.IsFolder()) {
            if (job.dirNames) {
                MakeFolders(Join(job.baseDir, parts, parts.size()), name);
                ++written;
            }
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }
        const uint64_t dataOffset = LocateData(source, e, dir.directoryOffset);
        std::optional<ZipDecrypter> keys;
        if (e.Encrypted()) {
            for (;;) {
                keys = TryPassword(source, e, dataOffset, password);
                if (keys) break;
                std::string another;
                if (retries <= 0 || !events.AskPassword(name, another))
                    throw ZipError(DZ_ERR_PASSWORD, "Wrong password for entry \"" + name + "\"");
                --retries;
                password = another;
            }
        }

        std::vector<std::string> target = parts;
        if (!job.dirNames) target.erase(target.begin(), target.end() - 1);
        if (target.size() > 1) MakeFolders(Join(job.baseDir, target, target.size() - 1), name);
        const std::string path = Join(job.baseDir, target, target.size());
        if (!job.overwrite && (sys::FileExists(path) || sys::DirectoryExists(path))) {
            if (events.Information("Skipped \"" + name + "\": the file exists")) Aborted();
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }

        // Written beside its place and moved there only once its CRC has been checked.
        const std::string partial = path + ".dz-partial";
        try {
            sys::File file;
            try {
                file = sys::File::Open(partial, sys::FileMode::CreateWrite);
            } catch (const Exception& ex) {
                throw ZipError(DZ_ERR_WRITE, "Cannot write entry \"" + name + "\": " + ex.Message());
            }
            // A symbolic link's data is its target's name: it becomes a plain file holding that text.
            FileOutput out(file, events, name);
            DecodeEntry(source, e, dataOffset, keys, out, job.pipelined);
            try {
                file.Close();
            } catch (const Exception& ex) {
                throw ZipError(DZ_ERR_WRITE, "Cannot write entry \"" + name + "\": " + ex.Message());
            }
            if (!ReplaceFileWith(partial, path))
                throw ZipError(DZ_ERR_WRITE, "Cannot write entry \"" + name + "\": " + sys::LastErrorText());
        } catch (...) {
            sys::DeleteFileAt(partial);
            throw;
        }
        ++written;
    }
    return written;
}

}  // namespace kal::ziplib
