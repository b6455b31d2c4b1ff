// DelZip179.dll through its exports, as the zip component uses it, on archives made by real tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dzapi/dz_api.h"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include "sys/text.h"
#else
#include <dlfcn.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = KAL_ZIPLIB_FIXTURES;

fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string S(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

class Library {
public:
    Library() {
#ifdef _WIN32
        handle_ = LoadLibraryW(reinterpret_cast<const wchar_t*>(kal::sys::Utf8ToUtf16(KAL_ZIPLIB_DLL).c_str()));
#else
        handle_ = dlopen(KAL_ZIPLIB_DLL, RTLD_NOW | RTLD_LOCAL);
#endif
        if (!handle_) throw std::runtime_error("cannot load " KAL_ZIPLIB_DLL);
    }
    ~Library() {
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename Fn>
    Fn Get(const char* name) const {
#ifdef _WIN32
        void* p = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
        void* p = dlsym(handle_, name);
#endif
        if (!p) throw std::runtime_error(std::string("missing export ") + name);
        return reinterpret_cast<Fn>(p);
    }

private:
    void* handle_ = nullptr;
};

struct Outcome {
    int32_t result = 0;
    std::vector<int32_t> kinds;
    int64_t total = -1;
    int64_t progress = 0;
    std::vector<std::pair<int64_t, std::string>> messages;
    bool otherThread = false;
    int passwordAsks = 0;
    std::string Messages() const {
        std::string all;
        for (const auto& [code, text] : messages) all += std::to_string(code) + ": " + text + "\n";
        return all;
    }
};

struct Job {
    std::string archive;
    std::string base;
    std::string password = KAL_TEST_PASSWORD;
    uint32_t options = DZ_OPT_DIRNAMES | DZ_OPT_OVERWRITE;
    int32_t retries = 0;
    std::vector<std::string> specs;
    std::string retryPassword;
    int stopAtProgress = 0;  // 1: the callback asks to stop; 2: it calls DZ_Abort
};

struct Context {
    Outcome* out;
    const Job* run;
    std::thread::id caller;
    DZ_AbortFn abort;
};

int32_t DZ_CALL OnReport(void* context, const DZ_Report* r) {
    auto* c = static_cast<Context*>(context);
    Outcome& o = *c->out;
    if (std::this_thread::get_id() != c->caller) o.otherThread = true;
    o.kinds.push_back(r->kind);
    switch (r->kind) {
    case DZ_REPORT_TOTAL: o.total = r->value; break;
    case DZ_REPORT_PROGRESS:
        o.progress += r->value;
        if (c->run->stopAtProgress == 1) return 1;
        if (c->run->stopAtProgress == 2) c->abort();
        break;
    case DZ_REPORT_MESSAGE: o.messages.emplace_back(r->value, r->text ? r->text : "(null)"); break;
    case DZ_REPORT_PASSWORD:
        ++o.passwordAsks;
        if (c->run->retryPassword.empty() || r->reply_size <= c->run->retryPassword.size()) return 0;
        std::memcpy(r->reply, c->run->retryPassword.c_str(), c->run->retryPassword.size() + 1);
        return 1;
    }
    return 0;
}

class ZipLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lib_ = new Library(); }
    static void TearDownTestSuite() {
        delete lib_;
        lib_ = nullptr;
    }

    // A fresh, empty folder for one case.
    static std::string Fresh(const std::string& name) {
        const fs::path p = P(kFixtures) / "work" / P(name);
        fs::remove_all(p);
        fs::create_directories(p);
        return S(p);
    }

    static Outcome Extract(const Job& run) {
        Outcome o;
        Context c{&o, &run, std::this_thread::get_id(), lib_->Get<DZ_AbortFn>("DZ_Abort")};
        std::vector<const char*> specs;
        for (const auto& s : run.specs) specs.push_back(s.c_str());
        DZ_UnzParams p{};
        p.size = sizeof p;
        p.archive_path = run.archive.c_str();
        p.base_dir = run.base.c_str();
        p.options = run.options;
        p.password = run.password.c_str();
        p.password_retries = run.retries;
        p.specs = specs.empty() ? nullptr : specs.data();
        p.spec_count = static_cast<uint32_t>(specs.size());
        p.report = &OnReport;
        p.context = &c;
        o.result = lib_->Get<DZ_UnzExecFn>("DZ_UnzExec")(&p);
        return o;
    }

    // What every run must hold to: the total first, the end last, each once, on the caller's
    // thread; a failure's code reported with its text just before the end.
    static void CheckReports(const Outcome& o) {
        EXPECT_FALSE(o.otherThread);
        ASSERT_FALSE(o.kinds.empty());
        EXPECT_EQ(o.kinds.back(), DZ_REPORT_END);
        EXPECT_EQ(std::count(o.kinds.begin(), o.kinds.end(), DZ_REPORT_END), 1);
        EXPECT_LE(std::count(o.kinds.begin(), o.kinds.end(), DZ_REPORT_TOTAL), 1);
        if (o.total >= 0) {
            EXPECT_EQ(o.kinds.front(), DZ_REPORT_TOTAL);
        }
        if (o.result < 0) {
            ASSERT_GE(o.kinds.size(), 2u);
            EXPECT_EQ(o.kinds[o.kinds.size() - 2], DZ_REPORT_MESSAGE);
            ASSERT_FALSE(o.messages.empty());
            EXPECT_EQ(o.messages.back().first, o.result);
            EXPECT_FALSE(o.messages.back().second.empty());
        }
    }

    static Library* lib_;
};

Library* ZipLibrary::lib_ = nullptr;

// Every file and folder below root, with the bytes of the files.
std::map<std::string, std::optional<std::string>> Tree(const std::string& root) {
    std::map<std::string, std::optional<std::string>> t;
    for (const auto& item : fs::recursive_directory_iterator(P(root))) {
        const std::string rel = S(fs::relative(item.path(), P(root)).generic_u8string());
        if (item.is_directory()) {
            t[rel] = std::nullopt;
        } else {
            std::ifstream f(item.path(), std::ios::binary);
            std::ostringstream s;
            s << f.rdbuf();
            t[rel] = s.str();
        }
    }
    return t;
}

// A file of that size that takes no room on the drive.
void MakeSparseFile(const fs::path& path, uint64_t size) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD unused = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    EXPECT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    CloseHandle(h);
#else
    std::ofstream(path).flush();
    fs::resize_file(path, size);
#endif
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(P(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(ZipLibrary, ExportsIdentifyTheLibrary) {
    EXPECT_EQ(lib_->Get<DZ_VersionFn>("DZ_Version")(), 179);
    EXPECT_GT(lib_->Get<DZ_PrivVersionFn>("DZ_PrivVersion")(), 0);
    const std::string path = lib_->Get<DZ_PathFn>("DZ_Path")();
    EXPECT_EQ(P(path).filename(), fs::path("DelZip179.dll")) << path;
    EXPECT_TRUE(fs::exists(P(path))) << path;

    Outcome o;
    Job run;
    Context c{&o, &run, std::this_thread::get_id(), nullptr};
    DZ_ZipParams z{sizeof z, &OnReport, &c};
    EXPECT_EQ(lib_->Get<DZ_ZipExecFn>("DZ_ZipExec")(&z), DZ_ERR_NOT_SUPPORTED);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_EQ(o.messages[0].first, DZ_ERR_NOT_SUPPORTED);
    const DZ_ZipParams sizeOnly{sizeof(uint32_t), nullptr, nullptr};
    EXPECT_EQ(lib_->Get<DZ_ZipExecFn>("DZ_ZipExec")(&sizeOnly), DZ_ERR_NOT_SUPPORTED);
}

TEST_F(ZipLibrary, RefusesUnknownParameterRecords) {
    auto unz = lib_->Get<DZ_UnzExecFn>("DZ_UnzExec");
    EXPECT_EQ(unz(nullptr), DZ_ERR_PARAMS);
    DZ_UnzParams p{};
    p.size = sizeof p - 1;
    EXPECT_EQ(unz(&p), DZ_ERR_PARAMS);
    p.size = sizeof p;  // no archive named
    EXPECT_EQ(unz(&p), DZ_ERR_PARAMS);
}

TEST_F(ZipLibrary, UnpacksArchivesOfEveryMakerByteForByte) {
    const struct {
        const char* archive;
        const char* why;
    } cases[] = {
        {"info-zip.zip", "deflated, subfolders, empty file, empty folder, non-ASCII name"},
        {"info-zip-password.zip", "traditional encryption, CRC byte checks the header"},
        {"info-zip-stored.zip", "stored"},
        {"info-zip-stored-password.zip", "stored and encrypted"},
        {"info-zip-zip64.zip", "Zip64 records on every entry"},
        {"info-zip-streamed.zip", "data descriptors"},
        {"info-zip-streamed-password.zip", "data descriptors: the time byte checks the header"},
        {"7z-zipcrypto.zip", "another maker's traditional encryption and UTF-8 flag"},
        {"python-zip64.zip", "forced Zip64 local and central fields"},
        {"front/info-zip-password.zip", "a self-extractor's stub in front: every offset moves"},
        {"front/info-zip-streamed.zip", "the same with data descriptors"},
        {"front/info-zip-zip64.zip", "bytes in front of Zip64 records, whose locator counts without them"},
        {"front/python-zip64.zip", "the same from another maker"},
        {"dot/bsdtar-dot.zip", "bsdtar's \"./\" before every name, and \"./\" itself"},
    };
    const auto expected = Tree(kFixtures + "/tree");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        Job run;
        run.archive = kFixtures + "/" + c.archive;
        run.base = Fresh(std::string("interop-") + c.archive);
        const Outcome o = Extract(run);
        EXPECT_GT(o.result, 0) << o.Messages();
        CheckReports(o);
        EXPECT_EQ(o.progress, o.total);
        EXPECT_TRUE(Tree(run.base) == expected);
    }
}

// A deflated entry whose last input is taken by the inflate call that fills the library's output
// buffer still has output to give; sizes at and around every multiple of the buffer's 256 KiB.
TEST_F(ZipLibrary, UnpacksEntriesThatEndWhereItsBufferEnds) {
    const struct {
        const char* archive;
        const char* why;
    } cases[] = {
        {"zip.zip", "Info-ZIP zip, deflated"},
        {"zip-password.zip", "Info-ZIP zip, deflated and encrypted"},
        {"zip-stored.zip", "Info-ZIP zip, stored"},
        {"zip-stored-password.zip", "Info-ZIP zip, stored and encrypted"},
        {"zlib-1.zip", "zlib at level 1"},
        {"zlib-6.zip", "zlib at level 6"},
        {"zlib-9.zip", "zlib at level 9"},
        {"zlib-6-password.zip", "zlib at level 6, encrypted"},
    };
    const auto expected = Tree(kFixtures + "/edges-tree");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        Job run;
        run.archive = kFixtures + "/edges/" + c.archive;
        run.base = Fresh(std::string("edges-") + c.archive);
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, static_cast<int32_t>(expected.size())) << o.Messages();
        CheckReports(o);
        EXPECT_TRUE(Tree(run.base) == expected);
    }
}

TEST_F(ZipLibrary, OverwritesExistingFilesAndCreatesMissingFolders) {
    Job run;
    run.archive = kFixtures + "/info-zip-password.zip";
    run.base = Fresh("overwrite") + "/";  // a trailing separator, as the component passes it
    std::ofstream(P(run.base + "readme.txt")) << "an older, longer file that must be replaced entirely";
    const Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "readme.txt"), ReadAll(kFixtures + "/tree/readme.txt"));
}

TEST_F(ZipLibrary, KeepsExistingFilesWithoutTheOverwriteOption) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("keep");
    run.options = DZ_OPT_DIRNAMES;
    std::ofstream(P(run.base + "/readme.txt")) << "mine";
    const Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    CheckReports(o);
    EXPECT_EQ(ReadAll(run.base + "/readme.txt"), "mine");
    EXPECT_EQ(ReadAll(run.base + "/sub/words.txt"), ReadAll(kFixtures + "/tree/sub/words.txt"));
}

TEST_F(ZipLibrary, WithoutFolderNamesEveryFileLandsInTheBaseFolder) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("flat");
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
    run.specs = {"d069/f69999.txt", "D000/F0000?.TXT"};
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, 11) << o.Messages();
    CheckReports(o);
    EXPECT_EQ(ReadAll(run.base + "/d069/f69999.txt"), "entry 69999\n");
    EXPECT_EQ(ReadAll(run.base + "/d000/f00003.txt"), "entry 3\n");
    EXPECT_EQ(o.total, o.progress);
}

TEST_F(ZipLibrary, AsksForAnotherPasswordOnlyWithinItsRetries) {
    Job run;
    run.archive = kFixtures + "/info-zip-password.zip";
    run.base = Fresh("retry");
    run.password = "wrong";
    run.retryPassword = KAL_TEST_PASSWORD;
    Outcome o = Extract(run);
    EXPECT_EQ(o.result, DZ_ERR_PASSWORD) << o.Messages();
    EXPECT_EQ(o.passwordAsks, 0);
    run.retries = 1;
    o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(o.passwordAsks, 1);  // the new password serves every later entry
}

TEST_F(ZipLibrary, StopsWhenAskedAndLeavesNoPartialFile) {
    for (int how : {1, 2}) {
        Job run;
        run.archive = kFixtures + "/info-zip-password.zip";
        run.base = Fresh("stop" + std::to_string(how));
        run.stopAtProgress = how;
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, DZ_ERR_ABORTED) << o.Messages();
        CheckReports(o);
        for (const auto& [name, content] : Tree(run.base))
            EXPECT_EQ(name.find(".dz-partial"), std::string::npos) << name;
    }
}

// The password is blamed only where its check failed; what fails in an encrypted entry's data is
// told as it is, adding that a wrong password (which passes the header's check once in 256) may
// be the cause.
TEST_F(ZipLibrary, FailsClearlyOnBadArchives) {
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
        run.base = Fresh("bad");
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, c.code) << o.Messages();
        CheckReports(o);
        ASSERT_FALSE(o.messages.empty());
        const std::string& text = o.messages.back().second;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(text.find("or the password is wrong") != std::string::npos, c.mayBePassword) << text;
        EXPECT_TRUE(Tree(run.base).empty()) << "a failed entry leaves nothing behind";
    }
}

TEST_F(ZipLibrary, MissingBaseFolderIsAFailureAndNotCreated) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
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
    EXPECT_EQ(o.result, DZ_ERR_CRC) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "/note.txt"), "the good copy");
    EXPECT_EQ(Tree(run.base).size(), 1u);

    // An entry that is kept rather than written cannot fail, even though its data are damaged.
    run.options = DZ_OPT_DIRNAMES;
    o = Extract(run);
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
    const std::string first = "GLOBAL/WINKEL.DAT";
    const auto expected = Tree(kFixtures + "/leftover-tree");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        Job run;
        run.archive = kFixtures + "/leftover/" + c.archive;
        run.base = Fresh(std::string("leftover-") + c.archive);
        auto want = expected;
        if (c.keepExisting) {
            run.options = DZ_OPT_DIRNAMES;
            fs::create_directories(P(run.base + "/GLOBAL"));
            std::ofstream(P(run.base + "/" + first)) << "mine";
            want[first] = "mine";
        }
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, c.keepExisting ? 1 : 2) << o.Messages();
        CheckReports(o);
        EXPECT_TRUE(Tree(run.base) == want);
    }
}

TEST_F(ZipLibrary, DiskErrorNamesTheEntryAndLeavesNoPartialFile) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("disk-error");
    fs::create_directories(P(run.base + "/readme.txt"));  // a folder where the file must go
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, DZ_ERR_WRITE) << o.Messages();
    CheckReports(o);
    ASSERT_FALSE(o.messages.empty());
    EXPECT_NE(o.messages.back().second.find("\"readme.txt\""), std::string::npos) << o.messages.back().second;
    for (const auto& [name, content] : Tree(run.base))
        EXPECT_EQ(name.find(".dz-partial"), std::string::npos) << name;
}

TEST_F(ZipLibrary, RefusesEveryNameThatCouldLeaveTheBaseFolder) {
    std::ifstream listing(P(kFixtures + "/traversal/names.txt"));
    std::string line;
    int count = 0;
    while (std::getline(listing, line)) {
        const std::string archive = line.substr(0, line.find('\t'));
        SCOPED_TRACE(line);
        const std::string sandbox = Fresh("traversal-" + archive);
        fs::create_directories(P(sandbox + "/base/sub"));
        fs::create_directories(P(sandbox + "/outside"));
        std::ofstream(P(sandbox + "/outside/keep.txt")) << "keep";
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
    EXPECT_GT(count, 0);
    EXPECT_FALSE(fs::exists(P(kFixtures + "/abs-evil.txt")));
}

TEST_F(ZipLibrary, SymbolicLinkEntryBecomesAPlainFile) {
    Job run;
    run.archive = kFixtures + "/special/symlink.zip";
    run.base = Fresh("symlink");
    const Outcome o = Extract(run);
    EXPECT_EQ(o.result, 1) << o.Messages();
    const fs::path link = P(run.base) / "link";
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadAll(S(link)), "../../outside/target");
}

// Each entry is written under the name that its records stand for, as the file system takes it.
TEST_F(ZipLibrary, WritesEachEntryUnderTheNameThatItsRecordsStandFor) {
    using Files = std::map<std::string, std::optional<std::string>>;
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
        EXPECT_TRUE(Tree(run.base) == c.files);
    }
}

// Small crafted archives that once crashed the caller, wrote far more than their size, would not
// fit the drive, or held an entry that the library cannot open behind one that it can: each is
// refused whole, before the first file or folder is made.
TEST_F(ZipLibrary, RefusesHostileArchivesBeforeWritingAnything) {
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
        run.base = Fresh("hostile");
        const Outcome o = Extract(run);
        EXPECT_EQ(o.result, c.code) << o.Messages();
        CheckReports(o);
        ASSERT_FALSE(o.messages.empty());
        const std::string& text = o.messages.back().second;
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_LT(text.size(), 500u) << "a long name is shortened in the message";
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
    MakeSparseFile(existing, uint64_t(1) << 43);
    const Outcome o = Extract(run);
    // Past the space check the entry turns out to hold 5 bytes, not the 8 TiB it declares.
    EXPECT_EQ(o.result, DZ_ERR_CORRUPT) << o.Messages();
    EXPECT_EQ(fs::file_size(existing), uint64_t(1) << 43);
    EXPECT_EQ(std::distance(fs::directory_iterator(P(run.base)), fs::directory_iterator()), 1);
    fs::remove(existing);
}

TEST_F(ZipLibrary, ReplacesReadOnlyFiles) {
    Job run;
    run.archive = kFixtures + "/info-zip.zip";
    run.base = Fresh("read-only");
    const fs::path mine = P(run.base) / "readme.txt";
    std::ofstream(mine) << "an older copy, made read-only by its user";
    fs::permissions(mine, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(S(mine)), ReadAll(kFixtures + "/tree/readme.txt"));

    // An archive whose entries carry the attribute installs twice in a row.
    run.archive = kFixtures + "/hostile/read-only.zip";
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
    for (const char* name : {"readme.txt.dz-partial", "~1.dz-partial"})
        std::ofstream(P(run.base + "/" + name)) << "the user's own " << name;
    const Outcome o = Extract(run);
    EXPECT_GT(o.result, 0) << o.Messages();
    EXPECT_EQ(ReadAll(run.base + "/readme.txt"), ReadAll(kFixtures + "/tree/readme.txt"));
    for (const char* name : {"readme.txt.dz-partial", "~1.dz-partial"})
        EXPECT_EQ(ReadAll(run.base + "/" + name), std::string("the user's own ") + name);
}

}  // namespace
