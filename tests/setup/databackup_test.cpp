#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "setup/DataBackup.h"
#include "sys/exception.h"
#include "sys/file.h"

namespace {

std::string TempFolder(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + name + std::to_string(GetCurrentProcessId()) + "\\";
    kal::sys::ForceDirectories(folder);
    return folder;
}

void Put(const std::string& path, const std::string& content) {
    kal::sys::ForceDirectories(path.substr(0, path.find_last_of('\\')));
    std::ofstream(path, std::ios::binary) << content;
}

std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DataBackup, CopiesOnlyFilesThatEntriesWouldReplace) {
    const std::string data = TempFolder("kal_backup_a") + "DATA\\";
    Put(data + "KLANT.DAT", "klanten van de winkel");
    Put(data + "SUB\\ORDER.DAT", "bestellingen");
    Put(data + "EIGEN.TXT", "not in the archive");

    const std::string backup =
        kal::BackUpFilesToBeReplaced(data, {"KLANT.DAT", "SUB\\ORDER.DAT", "NIEUW.DAT"});
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(0u, backup.find(data.substr(0, data.size() - 1) + ".bak-"));
    EXPECT_EQ("klanten van de winkel", Get(backup + "\\KLANT.DAT"));
    EXPECT_EQ("bestellingen", Get(backup + "\\SUB\\ORDER.DAT"));
    EXPECT_FALSE(kal::sys::FileExists(backup + "\\EIGEN.TXT"));
    EXPECT_FALSE(kal::sys::FileExists(backup + "\\NIEUW.DAT"));
    EXPECT_EQ("klanten van de winkel", Get(data + "KLANT.DAT"));  // originals untouched

    // A second backup in the same second gets its own folder.
    const std::string again = kal::BackUpFilesToBeReplaced(data, {"KLANT.DAT"});
    EXPECT_NE(backup, again);
    EXPECT_EQ("klanten van de winkel", Get(again + "\\KLANT.DAT"));
}

TEST(DataBackup, NothingToSaveMakesNoFolder) {
    const std::string data = TempFolder("kal_backup_b") + "DATA";
    kal::sys::ForceDirectories(data);
    EXPECT_EQ("", kal::BackUpFilesToBeReplaced(data, {"KLANT.DAT", "SUB\\ORDER.DAT"}));
}

TEST(DataBackup, FailedCopyRaisesBeforeAnythingIsOverwritten) {
    const std::string data = TempFolder("kal_backup_c") + "DATA\\";
    Put(data + "KLANT.DAT", "x");
    // Hold the file open with no sharing: the copy cannot read it.
    HANDLE h = CreateFileA((data + "KLANT.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_THROW(kal::BackUpFilesToBeReplaced(data, {"KLANT.DAT"}), kal::Exception);
    CloseHandle(h);
}

}  // namespace
