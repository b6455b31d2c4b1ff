#include "ziplib/extractor.h"

#include <atomic>
#include <set>

#include "sys/file.h"
#include "ziplib/entry_decoder.h"
#include "ziplib/output_folders.h"
#include "ziplib/entry_pipeline.h"
#include "ziplib/unfinished_file.h"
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

class FileOutput {
public:
    FileOutput(sys::File& file, ExtractEvents& events, const Entry& entry) : file_(file), events_(events), entry_(entry) {}
    void Write(const unsigned char* data, size_t size) {
        try {
            file_.Write(data, size);
        } catch (const Exception& e) {
            throw ZipError(DZ_ERR_WRITE, "Cannot write entry " + QuotedName(entry_.Name()) + ": " + e.Message());
        }
        if (events_.Progress(size)) Aborted();
        CheckAbort();
    }

private:
    sys::File& file_;
    ExtractEvents& events_;
    const Entry& entry_;
};

void RefuseLongPaths(const PlannedEntry& p) {
    auto check = [&](const std::string& path) {
        const std::string problem = sys::PathLengthProblem(path);
        if (!problem.empty())
            throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(p.entry->Name()) + " refused: " + problem);
    };
    if (p.path.empty()) return;
    check(p.path);
    if (!p.entry->IsFolder()) check(JoinPath(p.Folder(), kLongestUnfinishedName));
}

// The declared sizes must fit the drive, less what the files that the archive replaces take now,
// so that a second installation over the first still works on a nearly full drive.
void RefuseWhatCannotFit(const ExtractJob& job, const std::vector<PlannedEntry>& plan, OutputFolders& folders) {
    uint64_t needed = 0, replaced = 0;
    std::set<std::string> counted;  // a file that several entries replace frees its room once
    for (const PlannedEntry& p : plan) {
        if (p.entry->IsFolder()) {
            if (!p.path.empty()) folders.Exists(p.path);  // so that what lies below a missing one is not looked for
            continue;
        }
        const std::optional<uint64_t> existing = folders.Exists(p.Folder()) ? sys::FileSizeAt(p.path) : std::nullopt;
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

// Where the data of each file lie, in the plan's order, with the keys of an encrypted one. The
// keys are found before anything is written, so that a wrong password leaves the disk as it was.
// Only one wrong password in 256 passes the header check; decoding finds the others while the
// entry is written.
std::vector<EntryPipeline::Item> Unlock(ByteSource& source, const ExtractJob& job, const std::vector<PlannedEntry>& plan,
                                        ExtractEvents& events) {
    std::vector<EntryPipeline::Item> items;
    std::string password = job.password;
    int retries = job.passwordRetries;
    for (const PlannedEntry& p : plan) {
        CheckAbort();
        const Entry& e = *p.entry;
        if (e.IsFolder()) continue;
        EntryPipeline::Item item{&e, p.dataOffset, e.compressedSize, std::nullopt};
        if (e.Encrypted()) {
            while (!(item.keys = TryPassword(source, e, p.dataOffset, password))) {
                std::string another;
                if (retries <= 0 || !events.AskPassword(e.Name(), another))
                    throw ZipError(DZ_ERR_PASSWORD, "Wrong password for entry " + QuotedName(e.Name()));
                --retries;
                password = std::move(another);  // and for every later entry
            }
            item.position += 12;
            item.size -= 12;
        }
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

void RequestAbort() { g_abort.store(true); }
void ClearAbort() { g_abort.store(false); }

int Extract(const ExtractJob& job, ExtractEvents& events) {
    if (job.baseDir.empty() || !sys::DirectoryExists(job.baseDir))
        throw ZipError(DZ_ERR_NO_BASE_DIR, "The base folder \"" + job.baseDir + "\" does not exist");
    FileSource source(job.archivePath);
    const ExtractionPlan plan(source, job.dirNames, job.specs, job.baseDir);
    for (const PlannedEntry& p : plan.Entries()) RefuseLongPaths(p);
    OutputFolders folders(job.baseDir);
    RefuseWhatCannotFit(job, plan.Entries(), folders);

    uint64_t total = 0;
    for (const PlannedEntry& p : plan.Entries()) total = Add(total, p.entry->size);
    if (events.Total(total)) Aborted();
    EntryPipeline data(source, Unlock(source, job, plan.Entries(), events));

    int written = 0;
    for (const PlannedEntry& p : plan.Entries()) {
        CheckAbort();
        const Entry& e = *p.entry;
        if (e.IsFolder()) {
            if (job.dirNames) {
                folders.Make(p.path, e);
                ++written;
            }
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }
        folders.Make(p.Folder(), e);
        UnfinishedFile file(p, job.overwrite);
        if (file.IsOpen()) {
            // A symbolic link's data is its target's name: it becomes a plain file holding that text.
            FileOutput out(file.File(), events, e);
            const unsigned char* plain;
            while (size_t n = data.Next(plain)) out.Write(plain, n);
            file.Commit();
            ++written;
        } else {
            if (events.Information("Skipped " + QuotedName(e.Name()) + ": the file exists")) Aborted();
            if (e.size > 0 && events.Progress(e.size)) Aborted();
        }
        data.NextFile();
    }
    return written;
}

}  // namespace kal::ziplib
