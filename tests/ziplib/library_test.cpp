// DelZip179.dll through its exports, as the zip component uses it, on archives made by real tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library_harness.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace {

using namespace kal::ziplib_test;

// A file of that size that takes no room on the drive.
void MakeSparseFile(const fs::path& path, uint64_t size) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD unused = 0;
    // The sparse flag has to be set before the size grows, so that the new range is a hole and not
    // allocated clusters.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);
#else
    // The temporary stream creates the file and closes it at the end of the statement; resize_file
    // needs a file that exists.
    std::ofstream(path).flush();
    fs::resize_file(path, size);
#endif
}

TEST_F(ZipLibrary, ExportsIdentifyTheLibrary) {
    EXPECT_EQ(lib_->Get<DZ_VersionFn>("DZ_Version")(), 179);
    EXPECT_GT(lib_->Get<DZ_PrivVersionFn>("DZ_PrivVersion")(), 0);
    const std::string path = lib_->Get<DZ_PathFn>("DZ_Path")();
    EXPECT_EQ(P(path).filename(), fs::path("DelZip179.dll")) << path;
    EXPECT_TRUE(fs::exists(P(path))) << path;

    Outcome o;
    Job run;
    // The abort pointer may be null because OnReport calls it only on progress with stopAtProgress
    // at 2, and a default Job has 0.
    Context c{&o, &run, std::this_thread::get_id(), nullptr};
    DZ_ZipParams z{sizeof z, &OnReport, &c};
    EXPECT_EQ(lib_->Get<DZ_ZipExecFn>("DZ_ZipExec")(&z), DZ_ERR_NOT_SUPPORTED);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].first, DZ_ERR_NOT_SUPPORTED);
    // The size covers the size field alone, so the record offers no callback. The refusal must
    // then come back as the return value without any report.
    const DZ_ZipParams sizeOnly{sizeof(uint32_t), nullptr, nullptr};
    EXPECT_EQ(lib_->Get<DZ_ZipExecFn>("DZ_ZipExec")(&sizeOnly), DZ_ERR_NOT_SUPPORTED);
}

TEST_F(ZipLibrary, RefusesUnknownParameterRecords) {
    auto unz = lib_->Get<DZ_UnzExecFn>("DZ_UnzExec");
    EXPECT_EQ(unz(nullptr), DZ_ERR_PARAMS);
    DZ_UnzParams p{};
    // One byte short of the known record is enough to be refused; the size must be judged before
    // the other fields are used.
    p.size = sizeof p - 1;
    EXPECT_EQ(unz(&p), DZ_ERR_PARAMS);
    // Now the size is right but archive_path is still null from the zeroed record, which must give
    // the same code instead of a crash.
    p.size = sizeof p;  // no archive named
    EXPECT_EQ(unz(&p), DZ_ERR_PARAMS);
}

// Each archive holds the files of its tree: "tree", or "edges-tree", whose runs of zeros end at and
// around every multiple of the 256 KiB of the library's buffer, where a deflated entry's last
// input comes with a call of inflate that fills the buffer and still has output to give.
TEST_F(ZipLibrary, UnpacksArchivesOfEveryMakerByteForByte) {
    const struct {
        const char* archive;
        const char* tree;
        const char* why;
    } cases[] = {
        {"info-zip.zip", "tree", "deflated, subfolders, empty file, empty folder, non-ASCII name"},
        {"info-zip-password.zip", "tree", "traditional encryption, CRC byte checks the header"},
        {"info-zip-stored.zip", "tree", "stored"},
        {"info-zip-stored-password.zip", "tree", "stored and encrypted"},
        {"info-zip-zip64.zip", "tree", "Zip64 records on every entry"},
        {"info-zip-streamed.zip", "tree", "data descriptors"},
        {"info-zip-streamed-password.zip", "tree", "data descriptors: the time byte checks the header"},
        {"7z-zipcrypto.zip", "tree", "another maker's traditional encryption and UTF-8 flag"},
        {"python-zip64.zip", "tree", "forced Zip64 local and central fields"},
        {"front/info-zip-password.zip", "tree", "a self-extractor's stub in front: every offset moves"},
        {"front/info-zip-streamed.zip", "tree", "the same with data descriptors"},
        {"front/info-zip-zip64.zip", "tree", "bytes in front of Zip64 records, whose locator counts without them"},
        {"front/python-zip64.zip", "tree", "the same from another maker"},
        {"dot/bsdtar-dot.zip", "tree", "bsdtar's \"./\" before every name, and \"./\" itself"},
        {"edges/zip.zip", "edges-tree", "Info-ZIP zip, deflated"},
        {"edges/zip-password.zip", "edges-tree", "Info-ZIP zip, deflated and encrypted"},
        {"edges/zip-stored.zip", "edges-tree", "Info-ZIP zip, stored"},
        {"edges/zip-stored-password.zip", "edges-tree", "Info-ZIP zip, stored and encrypted"},
        {"edges/zlib-1.zip", "edges-tree", "zlib at level 1"},
        {"edges/zlib-6.zip", "edges-tree", "zlib at level 6"},
        {"edges/zlib-9.zip", "edges-tree", "zlib at level 9"},
        {"edges/zlib-6-password.zip", "edges-tree", "zlib at level 6, encrypted"},
    };
    // Expected trees are read from disk once per name and shared by the cases, since many archives
    // hold the same files.
    std::map<std::string, std::map<std::string, std::optional<std::string>>> trees;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        if (!trees.count(c.tree)) trees[c.tree] = Tree(kFixtures + "/" + c.tree);
        Job run;
        run.archive = kFixtures + "/" + c.archive;
        run.base = Fresh(std::string("interop-") + c.archive);
        const Outcome o = Extract(run);
        // The result counts the entries written, so any positive number is success here; the tree
        // comparison below settles whether they are the right ones.
        EXPECT_GT(o.result, 0) << o.Messages();
        CheckReports(o);
        // Progress arrives in steps that OnReport adds up, and the steps must come to exactly the
        // total announced at the start.
        EXPECT_EQ(o.progress, o.total);
        // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of both trees.
        EXPECT_TRUE(Tree(run.base) == trees[c.tree]);
    }
}

TEST_F(ZipLibrary, OverwritesExistingFilesAndCreatesMissingFolders) {
    Job run;
    run.archive = kFixtures + "/info-zip-password.zip";
    // The paths below are joined without a separator of their own and rely on this one.
    run.base = Fresh("overwrite") + "/";  // a trailing separator, as the component passes it
    // If the old file were written over in place without being cut, the tail of this text would
    // remain and the comparison would fail.
    std::ofstream(P(run.base + "readme.txt")) << "an older, longer file that must be replaced entirely";
    const Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "readme.txt"), ReadAll(kFixtures + "/tree/readme.txt"));
}

TEST_F(ZipLibrary, KeepsExistingFilesWithoutTheOverwriteOption) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("keep");
    // Leaving out DZ_OPT_OVERWRITE is what makes the library keep a file that is already there.
    run.options = DZ_OPT_DIRNAMES;
    std::ofstream(P(run.base + "/readme.txt")) << "mine";
    const Outcome o = Extract(run);
    // The kept file is no failure: the other entries are still written and counted, so the result
    // stays positive.
    EXPECT_GT(o.result, 0) << o.Messages();
    CheckReports(o);
    EXPECT_EQ(ReadAll(run.base + "/readme.txt"), "mine");
    // An entry from a subfolder shows that the run carried on after it kept readme.txt.
    EXPECT_EQ(ReadAll(run.base + "/sub/words.txt"), ReadAll(kFixtures + "/tree/sub/words.txt"));
}

TEST_F(ZipLibrary, WithoutFolderNamesEveryFileLandsInTheBaseFolder) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("flat");
    // Without DZ_OPT_DIRNAMES only the last part of a name is used: "sub/deeper/noisy.bin" must
    // land as "noisy.bin", and the folder "sub" must not be made at all.
    run.options = DZ_OPT_OVERWRITE;
    const Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "/noisy.bin"), ReadAll(kFixtures + "/tree/sub/deeper/noisy.bin"));
    EXPECT_FALSE(fs::exists(P(run.base + "/sub")));
}

TEST_F(ZipLibrary, PicksEntriesByPatternAmongMoreThan65535) {
    Job run;
    run.archive = kFixtures + "/python-many.zip";
    run.base = Fresh("many");
    // The first pattern names one entry. The second matches f00000 to f00009, ten entries, with
    // "?" standing for one character and the capitals matching lower-case names. That gives the 11
    // expected below. Entry 69999 lies beyond what a 16-bit entry count can express, so it is
    // found only if the Zip64 count is used.
    run.specs = {"d069/f69999.txt", "D000/F0000?.TXT"};
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, 11) << o.Messages();
    CheckReports(o);
    EXPECT_EQ(ReadAll(run.base + "/d069/f69999.txt"), "entry 69999\n");
    EXPECT_EQ(ReadAll(run.base + "/d000/f00003.txt"), "entry 3\n");
    // The total must cover the picked entries only; were it the sum over the whole archive,
    // progress would fall short of it.
    EXPECT_EQ(o.total, o.progress);
}

TEST_F(ZipLibrary, AsksForAnotherPasswordOnlyWithinItsRetries) {
    Job run;
    run.archive = kFixtures + "/info-zip-password.zip";
    run.base = Fresh("retry");
    // The first password is wrong and the right one waits in the callback, so the two runs differ
    // in nothing but the number of retries.
    run.password = "wrong";
    run.retryPassword = KAL_TEST_PASSWORD;
    Outcome o = Extract(run);
    EXPECT_EQ(o.result, DZ_ERR_PASSWORD) << o.Messages();
    // With no retries allowed the callback must not even be asked, although it could have given
    // the right password.
    EXPECT_EQ(o.passwordAsks, 0);
    run.retries = 1;
    o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(o.passwordAsks, 1);  // the new password serves every later entry
}

TEST_F(ZipLibrary, StopsWhenAskedAndLeavesNoPartialFile) {
    // 1 makes the callback return 1 on progress; 2 makes it call DZ_Abort from inside the callback
    // and return 0, so that only the abort call can stop the run. Both must end in the same code.
    for (int how : {1, 2}) {
        Job run;
        run.archive = kFixtures + "/info-zip-password.zip";
        run.base = Fresh("stop" + std::to_string(how));
        run.stopAtProgress = how;
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, DZ_ERR_ABORTED) << o.Messages();
        // For a stopped run this also demands a message that carries DZ_ERR_ABORTED just before
        // the end report.
        CheckReports(o);
        // Files finished before the stop may stay, so the tree need not be empty; only names of
        // unfinished files are ruled out.
        for (const auto& [name, content] : Tree(run.base))
            EXPECT_EQ(name.find(".dz-partial"), std::string::npos) << name;
    }
}

// The password is blamed only where its check failed; what fails in an encrypted entry's data is
// told as it is, adding that a wrong password (which passes the header's check once in 256) may
// be the cause.
TEST_F(ZipLibrary, FailsClearlyOnBadArchives) {
    // Cases with an empty password override the default of Job, so they run with none at all.
    const std::string pw = KAL_TEST_PASSWORD;
    const struct {
        std::string archive;
        std::string password;
        int code;
        const char* text;
        bool mayBePassword;  // the message says that the password may be wrong
    } cases[] = {
        {"bad/html.zip", "", DZ_ERR_NOT_ZIP, "not a zip archive", false},
        {"bad/truncated.zip", "", DZ_ERR_NOT_ZIP, "not a zip archive", false},
        {"bad/directory-outside.zip", "", DZ_ERR_CORRUPT, "truncated", false},
        {"bad/cut-front.zip", "", DZ_ERR_CORRUPT, "The archive is truncated or its central directory lies outside", false},
        {"bad/local-disagrees.zip", "", DZ_ERR_CORRUPT, "\"note.txt\" disagree", false},
        {"bad/local-other-name.zip", "", DZ_ERR_CORRUPT, "\"Caf\xC3\xA9.DBF\" disagree (name)", false},
        {"bad/local-stale-field.zip", "", DZ_ERR_CORRUPT, "\"Caf\xC3\xA9.DBF\" disagree (name)", false},
        {"bad/cut-data.zip", "", DZ_ERR_CORRUPT, "\"note.txt\" is truncated", false},
        {"bad/bad-crc.zip", "", DZ_ERR_CRC, "CRC mismatch in entry \"note.txt\"", false},
        {"bad/larger-than-declared.zip", "", DZ_ERR_SIZE, "\"note.txt\" is larger than its declared size", false},
        {"bad/bzip2.zip", "", DZ_ERR_UNSUPPORTED, "\"note.txt\" uses compression method 12 (BZIP2)", false},
        {"7z-aes256.zip", pw, DZ_ERR_UNSUPPORTED, "encrypted with AES", false},
        {"info-zip-password.zip", "winkels", DZ_ERR_PASSWORD, "Wrong password for entry", false},  // no trailing space
        {"info-zip-password.zip", "", DZ_ERR_PASSWORD, "Wrong password for entry", false},
        {"encrypted-damage/crc.zip", pw, DZ_ERR_CRC, "CRC mismatch in entry \"note.txt\"", true},
        {"encrypted-damage/damaged.zip", pw, DZ_ERR_CORRUPT, "The compressed data of entry \"note.txt\" is damaged", true},
        {"encrypted-damage/cut.zip", pw, DZ_ERR_CORRUPT, "The compressed data of entry \"note.txt\" is truncated", true},
        {"encrypted-damage/larger.zip", pw, DZ_ERR_SIZE, "\"note.txt\" is larger than its declared size of 100", true},
        {"encrypted-damage/wrong-password-passes.zip", pw, DZ_ERR_CRC, "CRC mismatch in entry \"note.txt\"", true},
        {"no-such-archive.zip", "", DZ_ERR_OPEN, "no-such-archive.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        Job run;
        run.archive = kFixtures + "/" + c.archive;
        run.password = c.password;
        // All the cases share one folder name, and Fresh empties it each time, so leftovers of one
        // case cannot show up in the next.
        run.base = Fresh("bad");
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, c.code) << o.Messages();
        CheckReports(o);
        ASSERT_FALSE(o.messages.empty());
        // The failure is the last message, as CheckReports has just established; earlier messages
        // are of no interest here.
        const std::string& text = o.messages.back().second;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // Checked in both directions: the hint must be there when the data of an encrypted entry
        // fail, and must be absent when the password has nothing to do with it or has already
        // failed its own check.
        EXPECT_EQ(text.find("or the password is wrong") != std::string::npos, c.mayBePassword) << text;
        EXPECT_TRUE(Tree(run.base).empty()) << "a failed entry leaves nothing behind";
    }
}

TEST_F(ZipLibrary, MissingBaseFolderIsAFailureAndNotCreated) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    // Only the last folder is missing and its parent exists, so creating it would be easy; the
    // library must refuse all the same.
    run.base = Fresh("nobase") + "/missing";
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, DZ_ERR_NO_BASE_DIR) << o.Messages();
    CheckReports(o);
    EXPECT_FALSE(fs::exists(P(run.base)));
}

TEST_F(ZipLibrary, FailedEntryLeavesTheExistingFileAsItWas) {
    Job run;
    run.archive = kFixtures + "/bad/bad-crc.zip";
    run.base = Fresh("keep-on-failure");
    std::ofstream(P(run.base + "/note.txt")) << "the good copy";
    Outcome o = Extract(run);
    // Overwriting is allowed in this run, yet the CRC is known only after all the data have been
    // unpacked. The old file can survive only if the new data go somewhere else until they have
    // been checked.
    EXPECT_EQ(o.result, DZ_ERR_CRC) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "/note.txt"), "the good copy");
    // A single item means that the unfinished file is gone as well.
    EXPECT_EQ(Tree(run.base).size(), 1u);

    // An entry that is kept rather than written cannot fail, even though its data are damaged.
    run.options = DZ_OPT_DIRNAMES;
    o = Extract(run);
    // Zero is not a failure: it says that the run succeeded and wrote nothing, because a kept file
    // is not counted.
    EXPECT_EQ(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "/note.txt"), "the good copy");
}

// One inflater serves entry after entry: what an entry leaves unread must not become the start of
// the next one. The first entry of each archive leaves input behind, the second is whole.
TEST_F(ZipLibrary, EveryEntryStartsWithEmptyInput) {
    const struct {
        const char* archive;
        bool keepExisting;  // the first entry's file is there and kept
        const char* why;
    } cases[] = {
        {"padded.zip", false, "its size counts bytes past the end of its deflate stream"},
        {"padded-password.zip", false, "the same, the padding encrypted with the data"},
        {"broken-first.zip", true, "its data break off part-way; kept, it does not stop the run"},
    };
    // The name of the first entry in the archives, used to put a file in its way beforehand and to
    // adjust the expected tree.
    const std::string first = "GLOBAL/WINKEL.DAT";
    const auto expected = Tree(kFixtures + "/leftover-tree");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        Job run;
        run.archive = kFixtures + "/leftover/" + c.archive;
        run.base = Fresh(std::string("leftover-") + c.archive);
        // A copy for each case, because the kept file changes what is expected and the next case
        // needs the original tree again.
        auto want = expected;
        if (c.keepExisting) {
            // Without the overwrite option the first entry is skipped over, and its broken data
            // must neither stop the run nor spoil the second entry.
            run.options = DZ_OPT_DIRNAMES;
            fs::create_directories(P(run.base + "/GLOBAL"));
            std::ofstream(P(run.base + "/" + first)) << "mine";
            want[first] = "mine";
        }
        const Outcome o = Extract(run);
        // Two entries are written in the padded archives; in the third the kept one is not
        // counted, which leaves 1.
        EXPECT_EQ(o.result, c.keepExisting ? 1 : 2) << o.Messages();
        CheckReports(o);
        // Bytes left over from the first entry would corrupt the second, so the comparison of the
        // whole tree is what proves that the input was emptied.
        EXPECT_TRUE(Tree(run.base) == want);
    }
}

TEST_F(ZipLibrary, DiskErrorNamesTheEntryAndLeavesNoPartialFile) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("disk-error");
    // A file cannot replace a folder, which gives a write error on every platform without having
    // to fill a drive.
    fs::create_directories(P(run.base + "/readme.txt"));  // a folder where the file must go
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, DZ_ERR_WRITE) << o.Messages();
    CheckReports(o);
    ASSERT_FALSE(o.messages.empty());
    // The quotes are part of the search, so the entry's name must appear as such and not merely
    // inside a path.
    EXPECT_NE(o.messages.back().second.find("\"readme.txt\""), std::string::npos) << o.messages.back().second;
    for (const auto& [name, content] : Tree(run.base))
        EXPECT_EQ(name.find(".dz-partial"), std::string::npos) << name;
}

TEST_F(ZipLibrary, RefusesEveryNameThatCouldLeaveTheBaseFolder) {
    // Each line starts with an archive's name, which ends at a tab; the rest of the line serves as
    // the trace when a case fails. A line without a tab is taken whole, because find then gives
    // npos.
    std::ifstream listing(P(kFixtures + "/traversal/names.txt"));
    std::string line;
    int count = 0;
    while (std::getline(listing, line)) {
        const std::string archive = line.substr(0, line.find('\t'));
        SCOPED_TRACE(line);
        const std::string sandbox = Fresh("traversal-" + archive);
        // The base folder has a neighbour with a file in it, so that a name climbing out of the
        // base has something to hit.
        fs::create_directories(P(sandbox + "/base/sub"));
        fs::create_directories(P(sandbox + "/outside"));
        std::ofstream(P(sandbox + "/outside/keep.txt")) << "keep";
        // Taken after the set-up and over the whole sandbox, so that a change beside the base
        // folder shows as well as one inside it.
        const auto before = Tree(sandbox);
        Job run;
        run.archive = kFixtures + "/traversal/" + archive;
        run.base = sandbox + "/base";
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, DZ_ERR_BAD_NAME) << o.Messages();
        CheckReports(o);
        EXPECT_TRUE(Tree(sandbox) == before);
        ++count;
    }
    // If the listing could not be opened the loop would not run at all and the test would pass
    // without having tried an archive.
    EXPECT_GT(count, 0);
    // This place lies outside every sandbox, where the comparison of trees cannot see it, so it is
    // looked at separately.
    EXPECT_FALSE(fs::exists(P(kFixtures + "/abs-evil.txt")));
}

TEST_F(ZipLibrary, SymbolicLinkEntryBecomesAPlainFile) {
    Job run;
    run.archive = kFixtures + "/special/symlink.zip";
    run.base = Fresh("symlink");
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, 1) << o.Messages();
    const fs::path link = P(run.base) / "link";
    // symlink_status examines the item itself, whereas status would follow a link to its target. A
    // missing file passes this check too; the next one shows that it exists.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    // A link's target is stored as the data of its entry, so the plain file holds that path as its
    // text.
    EXPECT_EQ(ReadAll(S(link)), "../../outside/target");
}

// Each entry is written under the name that its records stand for, as the file system takes it.
TEST_F(ZipLibrary, WritesEachEntryUnderTheNameThatItsRecordsStandFor) {
    using Files = std::map<std::string, std::optional<std::string>>;
    // The expected files are spelled out in the table; nullopt stands for a folder, as in the
    // result of Tree.
    const struct {
        const char* archive;
        Files files;
        const char* why;
    } cases[] = {
        {"special/oem.zip", {{"caf\xC3\xA9-b\xC3\xB6X.txt", "oem\n"}}, "a DOS maker's name in its OEM code page"},
        {"names/local-placeholder.zip", {{"Caf\xC3\xA9.DBF", "the data\n"}},
         "a placeholder in the local header, which a Unicode path field names as the directory does"},
        {"names/local-placeholder-length.zip", {{"Caf\xC3\xA9.DBF", "the data\n"}}, "the same, of another length"},
        {"dot/inner-dots.zip", {{"sub", std::nullopt}, {"sub/a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"}},
         "\".\" components dropped; \"./\" and a file named \".\" make nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        Job run;
        run.archive = kFixtures + "/" + c.archive;
        run.base = Fresh(std::string("names-") + c.archive);
        const Outcome o = Extract(run);
        EXPECT_GT(o.result, 0) << o.Messages();
        CheckReports(o);
        // Equality also rules out additional items, such as a second file under the placeholder's
        // name or something made for a bare dot.
        EXPECT_TRUE(Tree(run.base) == c.files);
    }
}

// Small crafted archives that once crashed the caller, wrote far more than their size, would not
// fit the drive, or held an entry that the library cannot open behind one that it can: each is
// refused whole, before the first file or folder is made.
TEST_F(ZipLibrary, RefusesHostileArchivesBeforeWritingAnything) {
    // Each text is only a part of the expected message. It names the entry at fault, where there
    // is one, so that a refusal for some other reason with the same code does not pass.
    const struct {
        const char* archive;
        int code;
        const char* text;
    } cases[] = {
        {"hostile/deep.zip", DZ_ERR_BAD_NAME, "refused: its path is longer than"},
        {"hostile/long-name.zip", DZ_ERR_BAD_NAME, "refused: a name in its path is longer than the 255"},
        {"hostile/same-header.zip", DZ_ERR_CORRUPT, "the data of entries \"same.bin\" and \"same.bin\" overlap"},
        {"hostile/overlapping.zip", DZ_ERR_CORRUPT, "the data of entries \"outer.txt\" and \"inner.txt\" overlap"},
        {"hostile/huge-declared.zip", DZ_ERR_NO_SPACE, "the archive needs 8796093022208 bytes"},
        {"hostile/aes-second.zip", DZ_ERR_UNSUPPORTED, "\"aes.txt\" is encrypted with AES"},
        {"hostile/strong-second.zip", DZ_ERR_UNSUPPORTED, "\"strong.txt\" uses strong encryption"},
        {"hostile/lzma-second.zip", DZ_ERR_UNSUPPORTED, "\"lzma.txt\" uses compression method 14 (LZMA)"},
        {"hostile/wildcard-second.zip", DZ_ERR_BAD_NAME, "\"what?.txt\" refused: it contains a character that"},
        {"hostile/other-password.zip", DZ_ERR_PASSWORD, "Wrong password for entry \"second.txt\""},
        {"hostile/file-then-folder.zip", DZ_ERR_BAD_NAME,
         "Entry \"def/foo\" refused: \"def\" is both a file and a folder in the archive"},
        {"hostile/folder-then-file.zip", DZ_ERR_BAD_NAME,
         "Entry \"data/DEF\" refused: \"data/DEF\" is both a file and a folder in the archive"},
        {"hostile/folder-entry-and-file.zip", DZ_ERR_BAD_NAME,
         "Entry \"def\" refused: \"def\" is both a file and a folder in the archive"},
        {"hostile/encrypted-directory.zip", DZ_ERR_UNSUPPORTED,
         "The archive's central directory is encrypted, which is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        Job run;
        run.archive = kFixtures + "/" + c.archive;
        // The folder starts empty in each case, so the last check sees only what this archive
        // made.
        run.base = Fresh("hostile");
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, c.code) << o.Messages();
        CheckReports(o);
        ASSERT_FALSE(o.messages.empty());
        const std::string& text = o.messages.back().second;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_LT(text.size(), 500u) << "a long name is shortened in the message";
        // Tree lists folders too, so even an empty folder made before the refusal would be
        // noticed. In the archives whose second entry is at fault, the first must not have been
        // written either.
        EXPECT_TRUE(Tree(run.base).empty());
    }
}

// A second installation over the first must work on a nearly full drive: what the archive
// replaces counts as room. A sparse file stands in for 8 TiB of earlier data.
TEST_F(ZipLibrary, FilesThatTheArchiveReplacesCountAsFreeSpace) {
    Job run;
    run.archive = kFixtures + "/hostile/huge-declared.zip";
    run.base = Fresh("replaced-space");
    const fs::path existing = P(run.base) / "big.bin";
    // 1 shifted left by 43 is 8796093022208, the very number of bytes that the archive is said to
    // need in the hostile cases. The file to be replaced therefore covers the whole need, and the
    // space check must let the run through.
    MakeSparseFile(existing, uint64_t(1) << 43);
    const Outcome o = Extract(run);
    // Past the space check the entry turns out to hold 5 bytes, not the 8 TiB it declares.
    EXPECT_EQ(o.result, DZ_ERR_CORRUPT) << o.Messages();
    // The entry failed after the space check, so the old file must still have its full size.
    EXPECT_EQ(fs::file_size(existing), uint64_t(1) << 43);
    // Only big.bin may be there, with no unfinished file beside it. The items are counted directly
    // because Tree would read all 8 TiB into memory.
    EXPECT_EQ(std::distance(fs::directory_iterator(P(run.base)), fs::directory_iterator()), 1);
    // Removed at once, so that nothing that later reads or copies the work folder meets a file of
    // this apparent size.
    fs::remove(existing);
}

TEST_F(ZipLibrary, ReplacesReadOnlyFiles) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("read-only");
    const fs::path mine = P(run.base) / "readme.txt";
    std::ofstream(mine) << "an older copy, made read-only by its user";
    // Write permission is taken from everyone. On Windows this sets the read-only attribute, which
    // would make a plain replacement of the file fail.
    fs::permissions(mine, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(S(mine)), ReadAll(kFixtures + "/tree/readme.txt"));

    // An archive whose entries carry the attribute installs twice in a row.
    run.archive = kFixtures + "/hostile/read-only.zip";
    // The base folder is not emptied between the rounds: the first leaves read-only files behind
    // and the second has to replace them. Both must count 2 entries, so neither may skip a file.
    for (int round = 1; round <= 2; ++round) {
        o = Extract(run);
        EXPECT_EQ(o.result, 2) << "round " << round << ": " << o.Messages();
        EXPECT_EQ(ReadAll(run.base + "/dos.txt"), "dos.txt is read-only\n");
    }
}

TEST_F(ZipLibrary, UnfinishedFilesNeverTakeTheNameOfAnExistingFile) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("partial-names");
    // Both names have the ending that the library gives to its unfinished files, so a name chosen
    // without looking at the folder could hit one of them.
    for (const char* name : {"readme.txt.dz-partial", "~1.dz-partial"})
        std::ofstream(P(run.base + "/" + name)) << "the user's own " << name;
    const Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "/readme.txt"), ReadAll(kFixtures + "/tree/readme.txt"));
    // The contents are compared, which shows that the user's files were neither overwritten during
    // the run nor deleted when it tidied up.
    for (const char* name : {"readme.txt.dz-partial", "~1.dz-partial"})
        EXPECT_EQ(ReadAll(run.base + "/" + name), std::string("the user's own ") + name);
}

}  // namespace
