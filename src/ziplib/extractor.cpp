#include "ziplib/extractor.h"

#include <atomic>
#include <set>

#include "sys/file.h"
#include "ziplib/entry_decoder.h"
#include "zipreader/entry_name.h"
#include "zipreader/extraction_plan.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

using zipreader::ZipError;
using zipreader::ExtractionPlan;
using zipreader::FileSource;
using zipreader::JoinPath;
using zipreader::PlannedEntry;
using zipreader::QuotedName;
using zipreader::kFlagMaskedDirectory;
using zipreader::kFlagStrongEncryption;
using zipreader::kMethodAes;
using zipreader::kPathSeparator;

namespace {

std::atomic<bool> g_abort{false};

// Unfinished files are named "~<n>.dz-partial" with the first n not taken in their folder.
constexpr int kPartialNames = 1000;
const std::string kLongestPartialName = "~" + std::to_string(kPartialNames) + ".dz-partial";

[[noreturn]] void Aborted() { throw ZipError(DZ_ERR_ABORTED, "The extraction was stopped"); }

void CheckAbort() {
    if (g_abort.load(std::memory_order_relaxed)) Aborted();
}

uint64_t Add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Windows names a file in any letter case; counting it once per spelling would free its room twice.
std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

class FileOutput : public EntryOutput {
public:
    FileOutput(sys::File& file, ExtractEvents& events, const std::string& name)
        : file_(file), events_(events), name_(name) {}
    void Write(const unsigned char* data, size_t size) override {
        try {
            file_.Write(data, size);
        } catch (const Exception& e) {
            throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(name_) + ": " + e.Message());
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
        throw ZipError(DZ_ERR_WRITE, "Cannot create the folder for entry " + QuotedName(name) + ": " + sys::LastErrorText());
}

// The folder of a file entry below the base folder: its path without its own name.
std::string FolderOf(const std::string& baseDir, const PlannedEntry& p) {
    const size_t cut = p.path.rfind(kPathSeparator);
    return cut == std::string::npos ? baseDir : JoinPath(baseDir, p.path.substr(0, cut));
}

void RefuseLongPaths(const std::string& baseDir, const PlannedEntry& p) {
    auto check = [&](const std::string& path) {
        const std::string problem = sys::PathLengthProblem(path);
        if (!problem.empty())
            throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(p.entry->Name()) + " refused: " + problem);
    };
    if (p.path.empty()) return;
    check(JoinPath(baseDir, p.path));
    if (!p.entry->IsFolder()) check(JoinPath(FolderOf(baseDir, p), kLongestPartialName));
}

// The declared sizes must fit the drive, less what the files that the archive replaces take now,
// so that a second installation over the first still works on a nearly full drive.
void RefuseWhatCannotFit(const ExtractJob& job, const std::vector<PlannedEntry>& plan) {
    uint64_t needed = 0, replaced = 0;
    std::set<std::string> counted;  // a file that several entries replace frees its room once
    for (const PlannedEntry& p : plan) {
        if (p.entry->IsFolder()) continue;
        const std::optional<uint64_t> existing = sys::FileSizeAt(JoinPath(job.baseDir, p.path));
        if (existing && !job.overwrite) continue;
        needed = Add(needed, p.entry->size);
        if (existing && counted.insert(AsciiLower(p.path)).second) replaced = Add(replaced, *existing);
    }
    if (needed <= replaced) return;
    uint64_t available;
    try {
        available = sys::FreeSpace(job.baseDir);
    } catch (const Exception& e) {
        throw ZipError(DZ_ERR_WRITE, e.Message());
    }
    if (needed - replaced > available)
        throw ZipError(DZ_ERR_NO_SPACE, "Not enough free space: the archive needs " + std::to_string(needed) +
                                            " bytes, the drive of \"" + job.baseDir + "\" has " +
                                            std::to_string(available) + " bytes free" +
                                            (replaced > 0 ? " besides the " + std::to_string(replaced) +
                                                                " bytes of the files it replaces"
                                                          : ""));
}

// A new file in folder under a name that nothing there has, not even the entry's own target:
// an unfinished file never truncates, replaces or deletes a file of its name.
sys::File OpenPartial(const std::string& folder, const std::string& target, const std::string& name,
                      std::string& partial) {
    for (int n = 1; n <= kPartialNames; ++n) {
        partial = JoinPath(folder, "~" + std::to_string(n) + ".dz-partial");
        if (partial == target) continue;
        try {
            return sys::File::Open(partial, sys::FileMode::CreateNew);
        } catch (const Exception& e) {
            if (!sys::FileExists(partial) && !sys::DirectoryExists(partial))
                throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(name) + ": " + e.Message());
        }
    }
    throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(name) + ": no free name for its unfinished file");
}

}  // namespace

void RequestAbort() { g_abort.store(true); }
void ClearAbort() { g_abort.store(false); }

int Extract(const ExtractJob& job, ExtractEvents& events) {
    if (job.baseDir.empty() || !sys::DirectoryExists(job.baseDir))
        throw ZipError(DZ_ERR_NO_BASE_DIR, "The base folder \"" + job.baseDir + "\" does not exist");
    FileSource source(job.archivePath);
    const ExtractionPlan plan(source, job.dirNames, job.specs);
    for (const PlannedEntry& p : plan.Entries()) RefuseLongPaths(job.baseDir, p);
    RefuseWhatCannotFit(job, plan.Entries());

    uint64_t total = 0;
    for (const PlannedEntry& p : plan.Entries()) total = Add(total, p.entry->size);
    if (events.Total(total)) Aborted();

    std::string password = job.password;
    int retries = job.passwordRetries;
    int written = 0;
    for (const PlannedEntry& p : plan.Entries()) {
        CheckAbort();
        const Entry& e = *p.entry;
        const std::string name = e.Name();
        if (e.method == kMethodAes || e.aes)
            throw ZipError(DZ_ERR_UNSUPPORTED, "Entry " + QuotedName(name) + " is encrypted with AES, which is not supported");
        if (e.Encrypted() && (e.flags & (kFlagStrongEncryption | kFlagMaskedDirectory)))
            throw ZipError(DZ_ERR_UNSUPPORTED, "Entry " + QuotedName(name) + " uses strong encryption, which is not supported");

        if (e.IsFolder()) {
            if (job.dirNames) {
                MakeFolders(JoinPath(job.baseDir, p.path), name);
                ++written;
            }
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }
        std::optional<ZipDecrypter> keys;
        if (e.Encrypted()) {
            for (;;) {
                keys = TryPassword(source, e, p.dataOffset, password);
                if (keys) break;
                std::string another;
                if (retries <= 0 || !events.AskPassword(name, another))
                    throw ZipError(DZ_ERR_PASSWORD, "Wrong password for entry " + QuotedName(name));
                --retries;
                password = another;
            }
        }

        const std::string folder = FolderOf(job.baseDir, p);
        if (folder != job.baseDir) MakeFolders(folder, name);
        const std::string path = JoinPath(job.baseDir, p.path);
        if (!job.overwrite && (sys::FileExists(path) || sys::DirectoryExists(path))) {
            if (events.Information("Skipped " + QuotedName(name) + ": the file exists")) Aborted();
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }

        // Written beside its place and moved there only once its CRC has been checked.
        std::string partial;
        sys::File file = OpenPartial(folder, path, name, partial);
        try {
            // A symbolic link's data is its target's name: it becomes a plain file holding that text.
            FileOutput out(file, events, name);
            DecodeEntry(source, e, p.dataOffset, keys, out, job.pipelined);
            try {
                file.Close();
            } catch (const Exception& ex) {
                throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(name) + ": " + ex.Message());
            }
            if (!sys::MoveReplacing(partial, path))
                throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(name) + ": " + sys::LastErrorText());
        } catch (...) {
            file.Close();
            sys::DeleteFileAt(partial);
            throw;
        }
        ++written;
    }
    return written;
}

}  // namespace kal::ziplib
