#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "setup/ShellFolders.h"
#include "sys/exception.h"

namespace {

constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Puts the "Desktop" value back as it was when the test started.
class ShellFoldersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr));
        DWORD size = sizeof(saved_);
        had_ = RegQueryValueExA(key_, "Desktop", nullptr, &savedType_, reinterpret_cast<BYTE*>(saved_), &size) == ERROR_SUCCESS;
        savedSize_ = size;
    }
    void TearDown() override {
        if (had_) RegSetValueExA(key_, "Desktop", 0, savedType_, reinterpret_cast<BYTE*>(saved_), savedSize_);
        else RegDeleteValueA(key_, "Desktop");
        RegCloseKey(key_);
    }
    void SetText(DWORD type, const std::string& value) {
        RegSetValueExA(key_, "Desktop", 0, type, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    }
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD savedType_ = 0, savedSize_ = 0;
    char saved_[1024] = {};
};

TEST_F(ShellFoldersFixture, PlainValueIsTakenAsItStands) {
    SetText(REG_SZ, "C:\\Somewhere\\Desk");
    EXPECT_EQ("C:\\Somewhere\\Desk", kal::ReadDesktopFolder().value());
}

TEST_F(ShellFoldersFixture, ExpandableValueIsExpanded) {
    SetEnvironmentVariableA("KAL_TEST_HOME", "C:\\Home");
    SetText(REG_EXPAND_SZ, "%KAL_TEST_HOME%\\Bureaublad");
    EXPECT_EQ("C:\\Home\\Bureaublad", kal::ReadDesktopFolder().value());
}

TEST_F(ShellFoldersFixture, MissingValueFallsBackToTheShellsDesktopNotTheDriveRoot) {
    RegDeleteValueA(key_, "Desktop");
    const std::string folder = kal::ReadDesktopFolder().value().Bytes();
    EXPECT_GT(folder.size(), 3u) << folder;
    EXPECT_NE(std::string::npos, folder.find(':'));
}

TEST_F(ShellFoldersFixture, ValueThatIsNotTextRaises) {
    const DWORD number = 7;
    RegSetValueExA(key_, "Desktop", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    try {
        kal::ReadDesktopFolder();
        FAIL() << "no error";
    } catch (const kal::Exception& e) {
        EXPECT_STREQ("Invalid data type for 'Desktop'", e.what());
    }
}

}  // namespace
