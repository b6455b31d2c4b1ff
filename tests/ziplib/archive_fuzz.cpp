// Arbitrary bytes as an archive, extracted for real: directory, names, the plan and its checks,
// local headers, decryption, inflate, folders and files in a temporary folder. Output is capped
// per run. Afterwards nothing may lie outside the base folder, and every file in it must be one
// that the plan names: no unfinished file remains, none lands elsewhere.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "zipreader/extraction_plan.h"
#include "ziplib/extractor.h"
#include "zipreader/zip_error.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kOutputCap = 8 * 1024 * 1024;

class CappedEvents : public kal::ziplib::ExtractEvents {
public:
    bool Total(uint64_t) override { return false; }
    bool Progress(uint64_t bytes) override {
        written_ += bytes;
        return written_ > kOutputCap;
    }
    bool Information(const std::string&) override { return false; }
    bool AskPassword(const std::string&, std::string&) override { return false; }

private:
    uint64_t written_ = 0;
};

std::set<std::string> PlannedFiles(const std::string& archive) {
    std::set<std::string> files;
    try {
        kal::zipreader::FileSource source(archive);
        const kal::zipreader::ExtractionPlan plan(source, true, {});
        for (const kal::zipreader::PlannedEntry& p : plan.Entries())
            if (!p.entry->IsFolder()) files.insert(p.path);
    } catch (const kal::zipreader::ZipError&) {
    }
    return files;
}

const fs::path& Sandbox() {
    static const fs::path dir = fs::temp_directory_path() / ("kal_archive_fuzz_" + std::to_string(getpid()));
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& sandbox = Sandbox();
    fs::remove_all(sandbox);
    fs::create_directories(sandbox / "base");
    const fs::path archive = sandbox / "input.zip";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    kal::ziplib::ExtractJob job;
    job.archivePath = archive.string();
    job.baseDir = (sandbox / "base").string();
    job.password = KAL_TEST_PASSWORD;
    CappedEvents events;
    try {
        kal::ziplib::Extract(job, events);
    } catch (const kal::zipreader::ZipError&) {
    }

    for (const auto& item : fs::directory_iterator(sandbox))
        if (item.path() != archive && item.path() != sandbox / "base") __builtin_trap();
    const std::set<std::string> planned = PlannedFiles(job.archivePath);
    for (const auto& item : fs::recursive_directory_iterator(sandbox / "base"))
        if (!item.is_directory() && planned.count(fs::relative(item.path(), sandbox / "base").string()) == 0)
            __builtin_trap();
    return 0;
}
