// Crafted archives from the download server, through the whole installer: a folder name too deep
// for any system ends on the Abort page with the unzip error, and the data backup saves every file
// that the data archive then replaces, whatever its name and however its directory is disguised,
// and puts it back when the unpacking fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "install_run.h"

using namespace kal::e2e;

namespace {

const fs::path kCrafted = WindowsPath(L"" KAL_E2E_CRAFTED);

void Serve(const wchar_t* crafted, const wchar_t* as) {
    fs::remove(kServed / as);
    fs::copy_file(kCrafted / crafted, kServed / as);
}

TEST_F(InstallTest, FolderNameTooDeepForAnySystemEndsOnAbortWithTheUnzipError) {
    Serve(L"hostile\\deep.zip", L"main.zip");
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kAbort, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_EQ(0u, setup.errors[0].find(L"Unzip Error:-10: Entry \"a/a/a/")) << setup.errors[0];
    EXPECT_NE(std::wstring::npos, setup.errors[0].find(L"refused")) << setup.errors[0];
    EXPECT_LT(setup.errors[0].size(), 500u);
    EXPECT_TRUE(fs::exists(kInstallDir / L"main.zip"));
    EXPECT_FALSE(fs::exists(kInstallDir / L"first.txt")) << "nothing of the archive is written";
    EXPECT_FALSE(fs::exists(kInstallDir / L"a"));
    EXPECT_EQ(0u, Requests(AccessLog(), "upgrade.zip"));
    setup.Finish();
}

TEST_F(InstallTest, DataBackupSavesEveryFileThatTheDataArchiveReplaces) {
    const struct {
        const wchar_t* archive;
        const wchar_t* replaced;
        const char* why;
    } cases[] = {
        {L"special\\oem-data.zip", L"Caf\u00e9.DBF", "a name stored in the OEM code page"},
        {L"hostile\\decoy-directory.zip", L"GLOBAL\\WINKEL.DAT", "another directory where the end minus its size points"},
        {L"hostile\\same-name-twice.zip", L"GLOBAL\\WINKEL.DAT", "one file named twice, in two letter cases"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(kInstallDir);
        const fs::path data = kInstallDir / L"DATA";
        fs::create_directories((data / c.replaced).parent_path());
        std::ofstream(data / c.replaced) << "the shop's own data";
        Serve(c.archive, L"data.zip");
        Installer setup;
        setup.ToProxySettings();
        ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
        ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
        EXPECT_EQ("the archive's data\n", ReadText(data / c.replaced));
        std::string saved;
        for (const auto& entry : fs::directory_iterator(kInstallDir))
            if (entry.path().filename().wstring().rfind(L"DATA.bak-", 0) == 0) saved = ReadText(entry.path() / c.replaced);
        EXPECT_EQ("the shop's own data", saved) << "the replaced data file was not backed up";
        setup.Finish();
    }
}

// The unpacking fails after it has replaced a data file: the shop's file is back in its place.
TEST_F(InstallTest, DataFilesAreBackInPlaceWhenTheUnpackingFails) {
    const fs::path data = kInstallDir / L"DATA";
    fs::create_directories(data / L"GLOBAL");
    std::ofstream(data / L"GLOBAL" / L"WINKEL.DAT") << "the shop's own data";
    Serve(L"bad\\crc-after-data.zip", L"data.zip");
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(kAbort, setup.RunStep({kEinde, kAbort}));
    ASSERT_EQ(1u, setup.errors.size()) << "only the failure is told";
    EXPECT_EQ(0u, setup.errors[0].find(L"Unzip Error:-6: ")) << setup.errors[0];
    EXPECT_EQ("the shop's own data", ReadText(data / L"GLOBAL" / L"WINKEL.DAT"));
    for (const auto& entry : fs::directory_iterator(kInstallDir))
        EXPECT_NE(0u, entry.path().filename().wstring().rfind(L"DATA.bak-", 0)) << "left behind: " << entry.path();
    setup.Finish();
}

}  // namespace
