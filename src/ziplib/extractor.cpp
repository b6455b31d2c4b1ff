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

void RefuseLongPaths(const PlannedEntry& p) {
    auto check = [&](const std::string& path) {
        const std::string problem = sys::PathLengthProblem(path);
        if (!problem.empty())
            throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(p.entry->Name()) + " refused: " + problem);
    };
    if (p.path.empty()) return;
    check(p.path);
    if (!p.entry->IsFolder()) check(JoinPath(p.Folder(), kLongestPartialName));
}

// The declared sizes must fit the drive, less what the files that the archive replaces take now,
// so that a second installation over the first still works on a nearly full drive.
void RefuseWhatCannotFit(const ExtractJob& job, const std::vector<PlannedEntry>& plan) {
    uint64_t needed = 0, replaced = 0;
    std::set<std::string> counted;  // a file that several entries replace frees its room once
    for (const PlannedEntry& p : plan) {
        if (p.entry->IsFolder()) continue;
        const std::optional<uint64_t> existing = sys::FileSizeAt(p.path);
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

// The keys of every encrypted entry, found before anything is written, so that a wrong password
// leaves the disk as it was. Only one wrong password in 256 passes the header check; decoding
// finds the others while the entry is written.
std::vector<std::optional<ZipDecrypter>> Unlock(ByteSource& source, const ExtractJob& job,
                                                const std::vector<PlannedEntry>& plan, ExtractEvents& events) {
    std::vector<std::optional<ZipDecrypter>> keys(plan.size());
    std::string password = job.password;
    int retries = job.passwordRetries;
    for (size_t i = 0; i < plan.size(); ++i) {
        CheckAbort();
        const Entry& e = *plan[i].entry;
        if (e.IsFolder() || !e.Encrypted()) continue;
        while (!(keys[i] = TryPassword(source, e, plan[i].dataOffset, password))) {
            std::string another;
            if (retries <= 0 || !events.AskPassword(e.Name(), another))
                throw ZipError(DZ_ERR_PASSWORD, "Wrong password for entry " + QuotedName(e.Name()));
            --retries;
            password = std::move(another);  // and for every later entry
        }
    }
    return keys;
}

// An entry's file while it is written: a new file beside its place, under a name that nothing
// there has, not even the entry's own target, so that it never truncates, replaces or deletes a
// file of its name. Commit moves it into place once its CRC has been checked; until then the
// destructor deletes it.
class UnfinishedFile {
public:
    UnfinishedFile(const PlannedEntry& p, const std::string& name) : target_(p.path), name_(name) {
        for (int n = 1; n <= kPartialNames; ++n) {
            path_ = JoinPath(p.Folder(), "~" + std::to_string(n) + ".dz-partial");
            if (path_ == target_) continue;
            std::optional<sys::File> made;
            try {
                made = sys::File::CreateNew(path_);
            } catch (const Exception& e) {
                Fail(e.Message());
            }
            if (made) {
                file_ = std::move(*made);
                return;
            }
        }
        Fail("no free name for its unfinished file");
    }
    ~UnfinishedFile() {
        if (committed_) return;
        file_.Close();
        try {
            sys::DeleteFileAt(path_);
        } catch (...) {
        }
    }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    sys::File& File() { return file_; }

    void Commit() {
        file_.Close();
        if (!sys::MoveReplacing(path_, target_)) Fail(sys::LastErrorText());
        committed_ = true;
    }

private:
    [[noreturn]] void Fail(const std::string& why) {
        throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(name_) + ": " + why);
    }

    sys::File file_;
    std::string path_;
    const std::string& target_;
    const std::string& name_;
    bool committed_ = false;
};

}  // namespace

void RequestAbort() { g_abort.store(true); }
void ClearAbort() { g_abort.store(false); }

int Extract(const ExtractJob& job, ExtractEvents& events) {
    if (job.baseDir.empty() || !sys::DirectoryExists(job.baseDir))
        throw ZipError(DZ_ERR_NO_BASE_DIR, "The base folder \"" + job.baseDir + "\" does not exist");
    FileSource source(job.archivePath);
    const ExtractionPlan plan(source, job.dirNames, job.specs, job.baseDir);
    for (const PlannedEntry& p : plan.Entries()) RefuseLongPaths(p);
    RefuseWhatCannotFit(job, plan.Entries());

    uint64_t total = 0;
    for (const PlannedEntry& p : plan.Entries()) total = Add(total, p.entry->size);
    if (events.Total(total)) Aborted();
    std::vector<std::optional<ZipDecrypter>> keys = Unlock(source, job, plan.Entries(), events);

    int written = 0;
    for (size_t i = 0; i < plan.Entries().size(); ++i) {
        CheckAbort();
        const PlannedEntry& p = plan.Entries()[i];
        const Entry& e = *p.entry;
        const std::string name = e.Name();
        if (e.IsFolder()) {
            if (job.dirNames) {
                MakeFolders(p.path, name);
                ++written;
            }
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }
        if (p.Folder() != job.baseDir) MakeFolders(std::string(p.Folder()), name);
        if (!job.overwrite && (sys::FileExists(p.path) || sys::DirectoryExists(p.path))) {
            if (events.Information("Skipped " + QuotedName(name) + ": the file exists")) Aborted();
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }

        UnfinishedFile file(p, name);
        // A symbolic link's data is its target's name: it becomes a plain file holding that text.
        FileOutput out(file.File(), events, name);
        DecodeEntry(source, e, p.dataOffset, std::move(keys[i]), out, job.pipelined);
        file.Commit();
        ++written;
    }
    return written;
}

}  // namespace kal::ziplib
