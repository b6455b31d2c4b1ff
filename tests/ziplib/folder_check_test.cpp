// The release command's check runs the library's own extraction with an output that writes
// nothing. On each archive it must come to what the library comes to when it writes the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive_check.h"
#include "tool_archive_table.h"
#include "ziplib/extractor.h"
#include "zipreader/zip_error.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = KAL_ZIPLIB_FIXTURES;

class Quiet : public kal::ziplib::ExtractEvents {
public:
    bool Total(uint64_t) override { return false; }
    bool Progress(uint64_t) override { return false; }
    bool Information(const std::string&) override { return false; }
    bool AskPassword(const std::string&, std::string&) override { return false; }
};

// The failure's message, empty when the files were written.
std::string Unpack(const std::string& archive, const std::string& base) {
    kal::ziplib::ExtractJob job;
    job.archivePath = archive;
    job.baseDir = base;
    job.password = KAL_TEST_PASSWORD;
    Quiet events;
    try {
        kal::ziplib::Extract(job, events);
        return {};
    } catch (const kal::zipreader::ZipError& e) {
        return e.Message();
    }
}

// The verdict of the check on an archive, as the library's run met it: its first problem when the
// run failed; when it passed, only what the check adds about names that the run takes as they are.
void ExpectTheLibrarysVerdict(const std::string& archive, const std::string& failure) {
    const kal::release::ArchiveReport report = kal::release::CheckArchive(archive, KAL_TEST_PASSWORD, "C:\\MORVANTE\\");
    if (failure.empty()) {
        for (const std::string& problem : report.problems)
            EXPECT_NE(problem.find("is stored in UTF-8 without the UTF-8 flag"), std::string::npos) << problem;
        EXPECT_GT(report.entries, 0u);
    } else {
        ASSERT_FALSE(report.problems.empty());
        EXPECT_EQ(report.problems[0], failure);
    }
}

TEST(FolderCheck, ComesToWhatTheLibraryComesTo) {
    const struct {
        const char* archive;
        bool passes;
    } cases[] = {
        {"corpus/small-pw.zip", true},
        {"leftover/padded.zip", true},  // each entry decoded alone would hide what the run meets
        {"leftover/padded-password.zip", true},
        {"leftover/broken-first.zip", false},
        {"bad/bad-crc.zip", false},
        {"bad/cut-data.zip", false},
        {"bad/larger-than-declared.zip", false},
        {"hostile/wildcard-second.zip", false},
        {"hostile/overlapping.zip", false},
        {"hostile/aes-second.zip", false},
        {"hostile/other-password.zip", false},
        {"hostile/file-then-folder.zip", false},  // writing nothing, the check makes no folder either
        {"encrypted-damage/crc.zip", false},
        {"edges/zip-password.zip", true},
        {"front/python-zip64.zip", true},
        {"dot/bsdtar-dot.zip", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = kFixtures + "/" + c.archive;
        const fs::path base = fs::path(kFixtures) / "work" / "folder-check";
        fs::remove_all(base);
        fs::create_directories(base);
        const std::string failure = Unpack(archive, base.string());
        EXPECT_EQ(failure.empty(), c.passes) << failure;
        ExpectTheLibrarysVerdict(archive, failure);
    }
}

TEST(FolderCheck, ComesToWhatTheLibraryComesToOnToolMadeArchives) {
    const std::string folder = KAL_TOOL_ARCHIVES;
    const auto rows = kal::ziplib_test::ToolArchiveTable(folder);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive + ": " + row.why);
        const std::string archive = folder + "/archives/" + row.archive;
        const fs::path base = fs::path(kFixtures) / "work" / "folder-check-tools";
        fs::remove_all(base);
        fs::create_directories(base);
        const std::string failure = Unpack(archive, base.string());
        EXPECT_EQ(failure.empty(), !row.Refused()) << failure;
        ExpectTheLibrarysVerdict(archive, failure);
    }
}

}  // namespace
