#include "ziplib/extractor.h"

#include <atomic>
#include <memory>

#include "sys/path.h"
#include "ziplib/entry_decoder.h"
#include "ziplib/entry_pipeline.h"
#include "ziplib/file_output.h"
#include "ziplib/unfinished_file.h"
#include "zipreader/entry_name.h"
#include "zipreader/extraction_plan.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

using zipreader::ZipError;
using zipreader::ExtractionPlan;
using zipreader::FileSource;
using zipreader::PlannedEntry;
using zipreader::QuotedName;

namespace {

std::atomic<bool> g_abort{false};

[[noreturn]] void Aborted() { throw ZipError(DZ_ERR_ABORTED, "The extraction was stopped"); }

void CheckAbort() {
    if (g_abort.load(std::memory_order_relaxed)) Aborted();
}

uint64_t Add(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

void RefuseLongPaths(const PlannedEntry& p, ExtractOutput& output) {
    auto check = [&](const std::string& path) {
        const std::string problem = output.PathProblem(path);
        if (!problem.empty())
            throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(p.entry->Name()) + " refused: " + problem);
    };
    if (p.path.empty()) return;
    check(p.path);
    if (!p.entry->IsFolder()) check(sys::JoinPath(std::string(p.Folder()), kLongestUnfinishedName));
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
    FileOutput files(job.baseDir);
    return Extract(job, events, files);
}

int Extract(const ExtractJob& job, ExtractEvents& events, ExtractOutput& output) {
    output.CheckBase();
    FileSource source(job.archivePath);
    const ExtractionPlan plan(source, job.dirNames, job.specs, job.baseDir);
    for (const PlannedEntry& p : plan.Entries()) RefuseLongPaths(p, output);
    output.CheckRoom(plan.Entries(), job.overwrite);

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
                output.MakeFolder(p.path, e);
                ++written;
            }
            if (e.size > 0 && events.Progress(e.size)) Aborted();
            continue;
        }
        output.MakeFolder(p.Folder(), e);
        if (const std::unique_ptr<OutputFile> file = output.Create(p, job.overwrite)) {
            // A symbolic link's data is its target's name: it becomes a plain file holding that text.
            const unsigned char* plain;
            while (size_t n = data.Next(plain)) {
                file->Write(plain, n);
                if (events.Progress(n)) Aborted();
                CheckAbort();
            }
            file->Commit();
            ++written;
        } else {
            if (events.Information("Skipped " + QuotedName(e.Name()) + ": the file exists")) Aborted();
            if (e.size > 0 && events.Progress(e.size)) Aborted();
        }
        data.NextFile();
    }
    output.Finish();
    return written;
}

}  // namespace kal::ziplib
