/*
 * Runs kal::UnzipFile against real files on disk and checks what it leaves behind: the unpacked
 * tree, the archive's presence, and the exception text on failure. The fixture gives each test its
 * own temporary folder holding a copy of the library and a configured ZipMaster. A test then puts
 * an archive beside that library, calls UnzipFile, and inspects the folder and the ZipMaster's
 * state. Success deletes the archive, while failure keeps it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "setup/UnzipFile.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/sha256.h"
#include "zip/ZipMaster.h"

namespace fs = std::filesystem;

namespace {

// Turns a Unix path into one on Wine's Z: drive, so "/tmp/a.zip" becomes "Z:\tmp\a.zip". The path
// must be absolute, since the drive is simply put in front.
std::string WinePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UnzipFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kal_unzip_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run left; unlike in TearDown, an error here throws
        // and fails the test.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "MORVANTE");
        const std::string library = WinePath(KAL_REAL_LIBRARY);
        // The window's settings, with the library where the component step puts it.
        fs::copy_file(library, dir_ / "MORVANTE" / "DelZip179.dll");
        zip_.DLLDirectory = (dir_ / "MORVANTE").string() + "\\";
        zip_.LibraryDigest = kal::sys::Sha256HexOfFile(library);
        zip_.Password = KAL_TEST_PASSWORD;
        // Counts only reports with perCent 101 and total 0; ordinary progress leaves ends_ alone.
        zip_.OnTotalProgress = [this](kal::zip::ZipMaster&, int64_t total, int32_t perCent) {
            if (perCent == 101 && total == 0) ++ends_;
        };
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Copies the fixture because a successful UnzipFile deletes the archive it is given.
    std::string Archive(const std::string& fixture) {
        const fs::path target = dir_ / "MORVANTE" / "main.zip";
        fs::copy_file(fs::path(WinePath(KAL_FIXTURES)) / fixture, target, fs::copy_options::overwrite_existing);
        return target.string();
    }

    fs::path dir_;
    kal::zip::ZipMaster zip_;
    int ends_ = 0;
};

TEST_F(UnzipFileTest, UnpacksIntoTheArchivesFolderAndDeletesIt) {
    const std::string archive = Archive("sample.zip");
    kal::UnzipFile(zip_, archive);
    EXPECT_EQ(zip_.ExtrBaseDir, (dir_ / "MORVANTE").string() + "\\");
    EXPECT_FALSE(fs::exists(archive));
    const fs::path tree = fs::path(WinePath(KAL_FIXTURES)) / "tree";
    for (const char* name : {"a.txt", "sub\\b.txt", "sub\\empty.txt", "sub\\deeper\\c.txt"})
        EXPECT_EQ(ReadAll(dir_ / "MORVANTE" / name), ReadAll(tree / name)) << name;
    EXPECT_EQ(ends_, 2);
    EXPECT_TRUE(fs::exists(dir_ / "MORVANTE" / "DelZip179.dll"));
}

TEST_F(UnzipFileTest, FailureRaisesTheCodeAndMessageAndKeepsTheArchive) {
    const std::string archive = Archive("sample.zip");
    zip_.Password = "wrong";
    try {
        kal::UnzipFile(zip_, archive);
        // FAIL returns from the test, so a call that throws nothing cannot pass.
        FAIL() << "no exception";
    } catch (const kal::Exception& e) {
        EXPECT_EQ(e.Message(), "Unzip Error:" + std::to_string(zip_.ErrorCode()) + ": " + zip_.ErrorMessage());
        // rfind with start 0 can match only at the beginning, making this a prefix check.
        EXPECT_EQ(e.Message().rfind("Unzip Error:-5: ", 0), 0u) << e.Message();
    }
    EXPECT_TRUE(fs::exists(archive));
}

TEST_F(UnzipFileTest, ErrorPageSavedAsArchiveFailsAndStays) {
    const fs::path archive = dir_ / "MORVANTE" / "main.zip";
    // The temporary stream closes at the end of this statement, so the whole page is on disk
    // before UnzipFile opens it.
    std::ofstream(archive, std::ios::binary) << "<html><body><h1>404 Not Found</h1></body></html>\r\n";
    try {
        kal::UnzipFile(zip_, archive.string());
        FAIL() << "no exception";
    } catch (const kal::Exception& e) {
        EXPECT_EQ(e.Message(), "Unzip Error:" + std::to_string(kal::zip::ErrNotZip) + ": Cannot use archive " + archive.string() +
                                   ": The file is not a zip archive (no end of central directory)");
    }
    EXPECT_TRUE(fs::exists(archive));
}

TEST_F(UnzipFileTest, ArchiveThatCannotBeDeletedIsNoFailure) {
    const std::string archive = Archive("sample.zip");
    // Another program holding the file open without delete sharing.
    kal::sys::File holder = kal::sys::File::Open(archive, kal::sys::FileMode::OpenRead);
    EXPECT_NO_THROW(kal::UnzipFile(zip_, archive));
    // The holder is still open here; it closes when the test body ends, before TearDown removes
    // the folder.
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_TRUE(fs::exists(dir_ / "MORVANTE" / "sub" / "deeper" / "c.txt"));
}

}  // namespace
