#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "sys/exception.h"
#include "sys/sha256.h"
#include "sys/text.h"
#include "zip/ZipMaster.h"
#include "dzapi/dz_api.h"

namespace fs = std::filesystem;
using kal::zip::ZipMaster;

namespace {

// Build paths are Linux paths; under wine the program sees the Linux root as drive Z:.
std::string HostPath(std::string path) {
#ifdef _WIN32
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
#else
    return path;
#endif
}

const std::string kFakeRoot = HostPath(KAL_FAKE_ROOT);
const std::string kFixtures = HostPath(KAL_FIXTURES);
const std::string kLibraryFixtures = HostPath(KAL_ZIPLIB_FIXTURES);
const std::string kPassword = KAL_TEST_PASSWORD;

std::string FakeDir(const std::string& variant) { return (fs::path(kFakeRoot) / variant).string(); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DigestOf(const std::string& path) { return kal::sys::Sha256HexOfFile(path); }

bool IsLoaded(const kal::sys::AnsiText& libraryPath) {
#ifdef _WIN32
    const std::wstring wide = kal::sys::Utf8ToWide(kal::sys::AnsiToUtf8(libraryPath));
    return GetModuleHandleW(wide.c_str()) != nullptr;
#else
    const std::string path = kal::sys::AnsiToUtf8(libraryPath);
    if (!fs::exists(path)) return false;
    void* h = dlopen(fs::canonical(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
#endif
}

std::string EmptyArchive() { return std::string("PK\x05\x06", 4) + std::string(18, '\0'); }

// Records what the component tells the window.
struct Recorder {
    std::vector<std::pair<int64_t, int32_t>> progress;
    std::vector<std::pair<int, std::string>> messages;
    int processed = 0;

    void Attach(ZipMaster& zm) {
        zm.OnTotalProgress = [this](ZipMaster&, int64_t total, int32_t perCent) { progress.emplace_back(total, perCent); };
        zm.OnMessage = [this](ZipMaster&, int code, const kal::sys::AnsiText& text) {
            messages.emplace_back(code, text.Bytes());
        };
        zm.ProcessMessages = [this] { ++processed; };
    }
    int Count101() const {
        int n = 0;
        for (const auto& p : progress) n += p.second == 101 && p.first == 0;
        return n;
    }
};

class ZipMasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kal_zip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        base_ = (dir_ / "out").string() + static_cast<char>(fs::path::preferred_separator);
        recorder_.Attach(zm_);
        zm_.Password = kPassword;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // An archive for the stand-in library: its directory is read for real, its name steers the fake.
    std::string StandInArchive(const std::string& name) {
        WriteAll(Path(name), EmptyArchive());
        return Path(name);
    }
    void UseLibrary(const std::string& folder) {
        zm_.DLLDirectory = folder;
        const std::string file = kal::sys::AnsiToUtf8(ZipMaster::LibraryPath(folder));
        zm_.LibraryDigest = fs::exists(file) ? DigestOf(file) : std::string(64, '0');
    }

    fs::path dir_;
    std::string base_;
    ZipMaster zm_;
    Recorder recorder_;
};

TEST(PerCent, RoundsDownIn64BitsAndStaysInRange) {
    const int64_t big = INT64_C(5) << 32;  // beyond 32 bits, as archives over 4 GiB are
    struct Case {
        int64_t processed, total;
        int32_t expected;
        const char* why;
    } cases[] = {
        {0, 0, 0, "nothing announced"},
        {0, 1000, 0, "nothing processed yet"},
        {500, 0, 0, "no total announced"},
        {-5, 1000, 0, "a negative count is no progress"},
        {1, 3, 33, "rounded down"},
        {2, 3, 66, "rounded down, not to nearest"},
        {999, 1000, 99, "not 100 before the end"},
        {1000, 1000, 100, "complete"},
        {1500, 1000, 100, "over-reporting never reaches the end marker"},
        {big / 2, big, 50, "above 4 GiB"},
        {big - 1, big, 99, "100 x processed overflows 32 bits"},
        {INT64_MAX / 2, INT64_MAX, 49, "100 x processed overflows 64 bits"},
        {INT64_MAX - 1, INT64_MAX, 99, "largest sizes"},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipMaster::PerCent(c.processed, c.total), c.expected) << c.why;
}

TEST_F(ZipMasterTest, ReadsTheDirectoryOfRealArchivesAndReports101) {
    for (const char* name : {"sample.zip", "sample64.zip"}) {
        recorder_.progress.clear();
        zm_.SetZipFileName((fs::path(kFixtures) / name).string());
        EXPECT_EQ(zm_.Count(), 6u) << name << ": three files, an empty one and two folders";
        EXPECT_EQ(zm_.TotalSize(), 25u + 20u + 0u + 700000u) << name;
        EXPECT_EQ(recorder_.progress, (std::vector<std::pair<int64_t, int32_t>>{{0, 101}})) << name;
    }
    WriteAll(Path("empty.zip"), EmptyArchive());
    zm_.SetZipFileName(Path("empty.zip"));
    EXPECT_EQ(zm_.Count(), 0u);
}

// A file that is no usable archive never raises from the setter: the window would show the
// system's bare text instead of "Unzip Error:". Extract then fails with the same code, and the
// library is not even loaded.
TEST_F(ZipMasterTest, UnreadableArchiveFailsAtExtractWithoutLoadingTheLibrary) {
    const std::string sample = ReadAll((fs::path(kFixtures) / "sample.zip").string());
    ASSERT_GT(sample.size(), 1000u);
    std::string badOffset = sample;  // central directory offset pointing past the directory
    badOffset[badOffset.size() - 6] = '\xff';
    std::string badCount = sample;  // more entries than the directory can hold
    badCount[badCount.size() - 12] = '\xff';
    badCount[badCount.size() - 14] = '\xff';
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file at all
        std::string content;
        int code;
    } cases[] = {
        {"missing.zip", nullptr, "", kal::zip::ErrNoArchive},
        {"page.zip", "", "<html><body>404 Not Found</body></html>\n", kal::zip::ErrNotZip},
        {"zero.zip", "", "", kal::zip::ErrNotZip},
        {"half.zip", "", sample.substr(0, sample.size() / 2), kal::zip::ErrNotZip},
        {"offset.zip", "", badOffset, kal::zip::ErrDamaged},
        {"count.zip", "", badCount, kal::zip::ErrDamaged},
    };
    UseLibrary(FakeDir("good"));
    zm_.ExtrBaseDir = base_;
    for (const Case& c : cases) {
        recorder_ = Recorder();
        recorder_.Attach(zm_);
        if (c.bytes != nullptr) WriteAll(Path(c.name), c.content);
        ASSERT_NO_THROW(zm_.SetZipFileName(Path(c.name))) << c.name;
        EXPECT_EQ(recorder_.Count101(), 1) << c.name;
        EXPECT_EQ(zm_.Extract(), c.code) << c.name;
        EXPECT_EQ(zm_.ErrorCode(), c.code) << c.name;
        EXPECT_NE(zm_.ErrorMessage().Bytes().find(c.name), std::string::npos) << c.name << ": " << zm_.ErrorMessage();
        EXPECT_TRUE(recorder_.messages.empty()) << c.name << ": the library was called";
        EXPECT_FALSE(IsLoaded(ZipMaster::LibraryPath(FakeDir("good"))));
    }
}

// The data backup reads "nothing" as nothing to save. An archive that the library refuses writes
// nothing indeed; one that cannot be opened or read at this moment (a virus scanner holds it) may
// well be unpacked a moment later, and must not pass for the first kind.
TEST_F(ZipMasterTest, FilesWrittenByRaisesWhenTheArchiveCannotBeRead) {
    WriteAll(Path("page.zip"), "<html><body>404 Not Found</body></html>\n");
    EXPECT_TRUE(zm_.FilesWrittenBy(Path("page.zip")).empty()) << "refused by the library: nothing is written";

    fs::create_directories(dir_ / "folder.zip");
    WriteAll(Path("held.zip"), EmptyArchive());
#ifdef _WIN32
    HANDLE held = CreateFileA(Path("held.zip").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#endif
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"missing.zip", "no file"},
        {"folder.zip", "a folder of that name"},
#ifdef _WIN32
        {"held.zip", "held open by a program that shares nothing"},
#endif
    };
    for (const auto& c : cases) {
        try {
            const std::vector<ZipMaster::PlannedFile> files = zm_.FilesWrittenBy(Path(c.name));
            ADD_FAILURE() << c.why << ": no failure, " << files.size() << " files";
        } catch (const kal::Exception& e) {
            EXPECT_NE(e.Message().find(Path(c.name)), std::string::npos) << c.why << ": " << e.Message();
        }
    }
#ifdef _WIN32
    CloseHandle(held);
#endif
}

TEST_F(ZipMasterTest, RefusesLibrariesThatFailTheChecks) {
    fs::create_directories(dir_ / "nolib");
    fs::create_directories(dir_ / "notlib");
    WriteAll(Path("notlib/DelZip179.dll"), "MZ but not really a library\n");
    struct Case {
        const char* what;
        std::string folder;
        bool wrongDigest;
        int code;
        const char* text;
    } cases[] = {
        {"no library file", Path("nolib"), false, kal::zip::ErrLibraryMissing, "not found"},
        {"no folder set", "", false, kal::zip::ErrNoLibraryDir, "No folder"},
        {"not a library", Path("notlib"), false, kal::zip::ErrLibraryLoad, "cannot be loaded"},
        {"version 178", FakeDir("v178"), false, kal::zip::ErrLibraryVersion, "version 178"},
        {"version 301", FakeDir("v301"), false, kal::zip::ErrLibraryVersion, "version 301"},
        {"no DZ_Abort", FakeDir("noabort"), false, kal::zip::ErrLibraryExport, "DZ_Abort"},
        {"digest mismatch", FakeDir("good"), true, kal::zip::ErrLibraryDigest, "digest"},
    };
    zm_.ExtrBaseDir = base_;
    zm_.SetZipFileName(StandInArchive("ok.zip"));
    for (const Case& c : cases) {
        recorder_.messages.clear();
        UseLibrary(c.folder);
        if (c.wrongDigest) zm_.LibraryDigest[0] = zm_.LibraryDigest[0] == 'a' ? 'b' : 'a';
        EXPECT_EQ(zm_.Extract(), c.code) << c.what;
        EXPECT_EQ(zm_.ErrorCode(), c.code) << c.what;
        EXPECT_NE(zm_.ErrorMessage().Bytes().find(c.text), std::string::npos) << c.what << ": " << zm_.ErrorMessage();
        EXPECT_TRUE(recorder_.messages.empty()) << c.what << ": the library ran";
        if (!c.folder.empty()) {
            EXPECT_FALSE(IsLoaded(ZipMaster::LibraryPath(c.folder))) << c.what;
        }
    }
    UseLibrary(FakeDir("good"));
    zm_.LibraryDigest.clear();
    EXPECT_EQ(zm_.Extract(), kal::zip::ErrLibraryDigest) << "no digest given is no check passed";
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

// The component's messages are in the ANSI code page, as its paths are, also the parts that come
// from the file layer (UTF-8): a folder named with an accent reads the same wherever it appears.
TEST_F(ZipMasterTest, MessagesShowAPathWithAnAccentAsGiven) {
    const fs::path folder = dir_ / u"Caf\u00e9";
    fs::create_directories(folder);
    WriteAll(folder / "DelZip179.dll", "MZ but not really a library\n");
    const std::string ansiFolder = kal::sys::Utf16ToAnsi(folder.u16string()).Bytes();
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    struct Case {
        const char* what;
        std::string archive;
        std::string library;
        int code;
        size_t mentions;  // of the folder at least: the component's own part and the file layer's
    } cases[] = {
        {"archive missing", ansiFolder + separator + "missing.zip", FakeDir("good"), kal::zip::ErrNoArchive, 1},
        {"library that cannot be loaded", StandInArchive("ok.zip"), ansiFolder, kal::zip::ErrLibraryLoad, 2},
    };
    zm_.ExtrBaseDir = base_;
    for (const Case& c : cases) {
        zm_.SetZipFileName(c.archive);
        zm_.DLLDirectory = c.library;
        zm_.LibraryDigest = kal::sys::Sha256HexOfFile(kal::sys::AnsiToUtf8(ZipMaster::LibraryPath(c.library)));
        EXPECT_EQ(zm_.Extract(), c.code) << c.what;
        const std::u16string shown = kal::sys::AnsiToUtf16(zm_.ErrorMessage());
        size_t mentions = 0;
        for (size_t at = shown.find(u"Caf\u00e9"); at != std::u16string::npos; at = shown.find(u"Caf\u00e9", at + 1))
            ++mentions;
        EXPECT_GE(mentions, c.mentions) << c.what << ": " << kal::sys::Utf16ToUtf8(shown);
    }
}

TEST_F(ZipMasterTest, FillsTheRecordAndTurnsReportsIntoProgress) {
    // Without the trailing separator: the component adds it.
    const std::string folder = FakeDir("good");
    UseLibrary(folder);
    zm_.ExtrBaseDir = base_;
    const std::string archive = StandInArchive("ok.zip");
    zm_.SetZipFileName(archive);
    recorder_ = Recorder();
    recorder_.Attach(zm_);

    EXPECT_EQ(zm_.Extract(), 1);
    EXPECT_EQ(zm_.ErrorCode(), 0);
    EXPECT_EQ(zm_.ErrorMessage(), "");
    ASSERT_EQ(recorder_.messages.size(), 2u);
    EXPECT_EQ(recorder_.messages[0].second, "archive=" + archive + "|base=" + base_ + "|options=" +
                                                std::to_string(DZ_OPT_DIRNAMES | DZ_OPT_OVERWRITE) + "|password=[" + kPassword +
                                                "]|retries=1|specs=0");
    EXPECT_EQ(recorder_.messages[1].second, "password-answer=0|reply=untouched") << "unattended: no other password";
    EXPECT_EQ(recorder_.progress,
              (std::vector<std::pair<int64_t, int32_t>>{{1000, 25}, {1000, 50}, {1000, 75}, {1000, 100}, {0, 101}}));
    EXPECT_EQ(recorder_.processed, 8) << "after every report but the password request";
    EXPECT_FALSE(IsLoaded(ZipMaster::LibraryPath(folder)));
    EXPECT_TRUE(fs::remove(archive)) << "archive still held open";
}

TEST_F(ZipMasterTest, PassesTheLibrarysFailureOnUnchanged) {
    UseLibrary(FakeDir("good"));
    zm_.ExtrBaseDir = base_;
    zm_.SetZipFileName(StandInArchive("fail.zip"));
    EXPECT_EQ(zm_.Extract(), DZ_ERR_CRC);
    EXPECT_EQ(zm_.ErrorCode(), DZ_ERR_CRC);
    EXPECT_EQ(zm_.ErrorMessage(), "CRC mismatch in a.txt");
    EXPECT_EQ(recorder_.Count101(), 2);

    zm_.SetZipFileName(StandInArchive("silent.zip"));
    EXPECT_EQ(zm_.Extract(), DZ_ERR_CORRUPT);
    EXPECT_EQ(zm_.ErrorMessage(), "The zip library failed with code " + std::to_string(DZ_ERR_CORRUPT));

    zm_.SetZipFileName(StandInArchive("ok.zip"));
    EXPECT_EQ(zm_.Extract(), 1);
    EXPECT_EQ(zm_.ErrorCode(), 0) << "describes the last extraction only";
    EXPECT_EQ(zm_.ErrorMessage(), "");
}

// While the window processes its messages a click may reach code that unpacks again.
TEST_F(ZipMasterTest, ExtractFromAHandlerIsRefusedWithoutDisturbingTheRunningOne) {
    UseLibrary(FakeDir("good"));
    zm_.ExtrBaseDir = base_;
    zm_.SetZipFileName(StandInArchive("ok.zip"));
    std::vector<int> nested;
    zm_.ProcessMessages = [&] { nested.push_back(zm_.Extract()); };
    EXPECT_EQ(zm_.Extract(), 1);
    EXPECT_EQ(zm_.ErrorCode(), 0);
    EXPECT_EQ(zm_.ErrorMessage(), "");
    EXPECT_EQ(nested, std::vector<int>(8, kal::zip::ErrBusy));
}

TEST_F(ZipMasterTest, CheckTerminateReplacesMessageProcessingAndCanStop) {
    UseLibrary(FakeDir("good"));
    zm_.ExtrBaseDir = base_;
    zm_.SetZipFileName(StandInArchive("ok.zip"));
    int asked = 0;
    zm_.OnCheckTerminate = [&](ZipMaster&, bool& abort) { abort = ++asked == 3; };
    EXPECT_EQ(zm_.Extract(), DZ_ERR_ABORTED);
    EXPECT_EQ(zm_.ErrorMessage(), "Stopped on request");
    EXPECT_EQ(recorder_.processed, 0);
    EXPECT_GE(asked, 3);
}

TEST_F(ZipMasterTest, HandlerExceptionPassesThroughAfterRelease) {
    const std::string folder = FakeDir("good");
    UseLibrary(folder);
    zm_.ExtrBaseDir = base_;
    zm_.SetZipFileName(StandInArchive("ok.zip"));
    int later = 0;
    zm_.OnTotalProgress = [&](ZipMaster&, int64_t, int32_t perCent) {
        if (perCent == 50) throw kal::Exception("out of paint");
        if (perCent > 50) ++later;
    };
    EXPECT_THROW(
        {
            try {
                zm_.Extract();
            } catch (const kal::Exception& e) {
                EXPECT_STREQ(e.what(), "out of paint");
                throw;
            }
        },
        kal::Exception);
    EXPECT_EQ(later, 0) << "the batch went on after the handler failed";
    EXPECT_FALSE(IsLoaded(ZipMaster::LibraryPath(folder)));
}

TEST_F(ZipMasterTest, BaseFolderMustExistUnlessForced) {
    UseLibrary(FakeDir("good"));
    zm_.SetZipFileName(StandInArchive("ok.zip"));
    zm_.ExtrBaseDir = Path("absent") + static_cast<char>(fs::path::preferred_separator);
    EXPECT_EQ(zm_.Extract(), kal::zip::ErrNoBaseDir);
    EXPECT_NE(zm_.ErrorMessage().Bytes().find("absent"), std::string::npos);
    EXPECT_TRUE(recorder_.messages.empty());
    zm_.ExtrOptions |= kal::zip::ExtrForceDirs;
    EXPECT_EQ(zm_.Extract(), 1);
    EXPECT_TRUE(fs::is_directory(dir_ / "absent"));
}

class RealLibraryTest : public ZipMasterTest {
protected:
    void SetUp() override {
        ZipMasterTest::SetUp();
        library_ = HostPath(KAL_REAL_LIBRARY);
        UseLibrary(fs::path(library_).parent_path().string());
        zm_.ExtrBaseDir = base_;
    }
    std::string library_;
};

TEST_F(RealLibraryTest, UnpacksAnEncryptedArchiveByteForByte) {
    const std::string archive = Path("out/sample.zip");
    fs::copy_file(fs::path(kFixtures) / "sample.zip", archive);
    WriteAll(Path("out/a.txt"), "an older file of the same name, longer than the new one");
    zm_.SetZipFileName(archive);
    EXPECT_GE(zm_.Extract(), 4) << zm_.ErrorMessage();
    ASSERT_EQ(zm_.ErrorCode(), 0) << zm_.ErrorMessage();
    for (const char* name : {"a.txt", "sub/b.txt", "sub/empty.txt", "sub/deeper/c.txt"}) {
        const fs::path source = fs::path(kFixtures) / "tree" / fs::path(name).make_preferred();
        const fs::path target = dir_ / "out" / fs::path(name).make_preferred();
        EXPECT_EQ(ReadAll(target.string()), ReadAll(source.string())) << name;
    }
    EXPECT_EQ(recorder_.Count101(), 2) << "after the directory and at the end";
    int last = 0;
    for (const auto& [total, perCent] : recorder_.progress) {
        if (perCent == 101) continue;
        EXPECT_GE(perCent, last);
        EXPECT_EQ(total, 700045);
        last = perCent;
    }
    EXPECT_EQ(last, 100);
    EXPECT_FALSE(IsLoaded(library_));
    EXPECT_TRUE(fs::remove(archive)) << "archive still held open";
}

TEST_F(RealLibraryTest, WrongPasswordFailsWithTheLibrarysCode) {
    for (const std::string& password : {std::string("wrong"), kPassword.substr(0, kPassword.size() - 1)}) {
        zm_.Password = password;
        zm_.SetZipFileName((fs::path(kFixtures) / "sample.zip").string());
        EXPECT_EQ(zm_.Extract(), DZ_ERR_PASSWORD) << "[" << password << "]";
        EXPECT_FALSE(zm_.ErrorMessage().empty());
    }
}

// The data backup saves what FilesWrittenBy names before the library writes: it must name
// exactly the files that the library then writes, under the same decoded names, with the sizes
// and CRCs of what they then hold.
TEST_F(RealLibraryTest, FilesWrittenByNamesExactlyWhatTheLibraryWrites) {
    const struct {
        const char* archive;
        const char* why;
    } cases[] = {
        {"info-zip.zip", "subfolders, an empty file and folder, a UTF-8 name"},
        {"special/oem-data.zip", "a name in the OEM code page, without the UTF-8 flag"},
        {"hostile/decoy-directory.zip", "a second directory where counting back from the end leads"},
        {"hostile/same-header.zip", "refused before anything is written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + ": " + c.why);
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
        const std::string archive = (fs::path(kLibraryFixtures) / fs::path(c.archive).make_preferred()).string();
        std::vector<ZipMaster::PlannedFile> named = zm_.FilesWrittenBy(archive);
        zm_.SetZipFileName(archive);
        zm_.Extract();
        std::vector<ZipMaster::PlannedFile> written;
        for (const auto& item : fs::recursive_directory_iterator(dir_ / "out")) {
            if (!item.is_regular_file()) continue;
            const std::u8string relative = fs::relative(item.path(), dir_ / "out").u8string();
            // Read by the path itself: a name that is not ASCII has no narrow spelling on Windows.
            std::ifstream in(item.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
            written.push_back({std::string(relative.begin(), relative.end()), item.file_size(), static_cast<uint32_t>(crc)});
        }
        const auto byPath = [](const ZipMaster::PlannedFile& a, const ZipMaster::PlannedFile& b) { return a.path < b.path; };
        std::sort(named.begin(), named.end(), byPath);
        std::sort(written.begin(), written.end(), byPath);
        EXPECT_EQ(named, written);
    }
    const std::vector<ZipMaster::PlannedFile> decoy =
        zm_.FilesWrittenBy((fs::path(kLibraryFixtures) / "hostile" / "decoy-directory.zip").string());
    ASSERT_EQ(decoy.size(), 1u);
    EXPECT_EQ(decoy[0].path, (fs::path("GLOBAL") / "WINKEL.DAT").string());
}

TEST_F(RealLibraryTest, UnpacksZip64) {
    zm_.SetZipFileName((fs::path(kFixtures) / "sample64.zip").string());
    EXPECT_GE(zm_.Extract(), 4) << zm_.ErrorMessage();
    EXPECT_EQ(ReadAll((dir_ / "out" / "sub" / "deeper" / "c.txt").string()),
              ReadAll((fs::path(kFixtures) / "tree" / "sub" / "deeper" / "c.txt").string()));
}

}  // namespace
