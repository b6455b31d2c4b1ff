// The download folder that the release command made from the sample inputs (and a data file whose
// name is not ASCII), signed with a throw-away certificate (the release_make fixture), served in
// place of the sample folder and installed from start to end by its own Setup.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include "install_run.h"

using namespace kal::e2e;

namespace {

const fs::path kRelease = WindowsPath(L"" KAL_E2E_RELEASE);

class ReleaseInstallTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        for (const wchar_t* name : {L"DelZip179.dll", L"main.zip", L"upgrade.zip", L"data.zip"}) {
            fs::remove(kServed / name);
            fs::copy_file(kRelease / name, kServed / name);
        }
    }
};

TEST_F(ReleaseInstallTest, SignedReleaseInstallsWithItsOwnInstaller) {
    Installer setup((kRelease / L"Setup.exe").wstring());
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    ExpectProgramInstalled();
    EXPECT_EQ(ReadText(kRelease / L"DelZip179.dll"), ReadText(kInstallDir / L"DelZip179.dll")) << "the signed library";
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    EXPECT_TRUE(fs::exists(kInstallDir / L"DATA" / L"GLOBAL" / L"WINKEL.DAT"));
    EXPECT_TRUE(fs::exists(kInstallDir / L"DATA" / L"Caf\u00e9.DBF")) << "a name that is not ASCII, as the vendor wrote it";
    ExpectShortcut();
    setup.Finish();
}

}  // namespace
