// The installer from Start to its end against a real download server (nginx) and proxy
// (tinyproxy) on 127.0.0.1, with archives made by Info-ZIP zip. The servers are started by the
// test run (ctest fixture) before this program; the served folder is filled per case here.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "driver.h"
#include "install_run.h"
#include "setup/control_ids.h"

using namespace kal::e2e;
using namespace kal::ids;

namespace {

TEST_F(InstallTest, TypicalRunWithDataAtTheDefaultLocation) {
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    ExpectProgramInstalled();
    EXPECT_EQ(L"C:\\MORVANTE\\", setup.Window().Text(GegevensLocatie));
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort}));
    EXPECT_TRUE(setup.errors.empty());
    EXPECT_EQ(btFINISH, setup.Window().InFront(btNEXT, btFINISH));
    EXPECT_TRUE(fs::exists(kInstallDir / L"DATA" / L"GLOBAL" / L"WINKEL.DAT"));
    EXPECT_FALSE(fs::exists(kInstallDir / L"DATA" / L"data.zip"));
    EXPECT_TRUE(fs::is_directory(kInstallDir / L"ARTIKELS" / L"FOTO"));
    ExpectShortcut();
    setup.Finish();
}

TEST_F(InstallTest, ThroughTheProxyToATypedDataLocation) {
    const std::string proxyPort = ReadText(kState / L"proxy.port");
    const size_t proxyLogStart = ReadText(kState / L"tinyproxy.log").size();
    Installer setup;
    setup.ToProxySettings();
    setup.Window().Click(PROXY_USE);
    setup.Window().Type(PROXY_SERVER, L"127.0.0.1");
    setup.Window().Type(PROXY_POORT, std::wstring(proxyPort.begin(), proxyPort.end() - (proxyPort.back() == '\n')));
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    // Typed without a trailing backslash: the same as with one.
    setup.Window().SetText(GegevensLocatie, L"C:\\MORVANTE\\Winkel");
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort}));
    EXPECT_TRUE(fs::exists(kInstallDir / L"Winkel" / L"DATA" / L"GLOBAL" / L"WINKEL.DAT"));
    EXPECT_TRUE(fs::is_directory(kInstallDir / L"Winkel" / L"ARTIKELS" / L"FOTO"));
    const std::string proxyLog = ReadText(kState / L"tinyproxy.log").substr(proxyLogStart);
    for (const char* name : {"DelZip179.dll", "main.zip", "upgrade.zip", "data.zip"})
        EXPECT_NE(std::string::npos, proxyLog.find(std::string("/morvante/") + name)) << name << " not through the proxy";
    setup.Finish();
}

TEST_F(InstallTest, MissingArchiveEndsOnAbortWithTheStatusLine) {
    fs::remove(kServed / L"main.zip");
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kAbort, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_EQ(L"HTTP/1.1 404 Not Found", setup.errors[0]);
    EXPECT_EQ(L"Kalvium 07 Setup", setup.captions[0]);
    EXPECT_EQ(btFINISH, setup.Window().InFront(btNEXT, btFINISH));
    EXPECT_FALSE(setup.Window().Visible(btCANCEL));
    EXPECT_TRUE(fs::exists(kInstallDir / L"DelZip179.dll"));
    EXPECT_EQ(0u, Requests(AccessLog(), "upgrade.zip"));
    setup.Finish();
}

TEST_F(InstallTest, ForeignLibraryIsDeletedBeforeAnyArchiveIsFetched) {
    std::ofstream(kServed / L"DelZip179.dll", std::ios::binary | std::ios::app) << "tampered";
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kAbort, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_NE(std::wstring::npos, setup.errors[0].find(L"beschadigd")) << setup.errors[0];
    EXPECT_FALSE(fs::exists(kInstallDir / L"DelZip179.dll"));
    EXPECT_EQ(0u, Requests(AccessLog(), "main.zip"));
    setup.Finish();
}

TEST_F(InstallTest, ArchiveThatIsNoZipIsKeptWithTheUnzipError) {
    std::ofstream(kServed / L"main.zip", std::ios::binary | std::ios::trunc) << "<html><body>Not here</body></html>";
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kAbort, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_EQ(0u, setup.errors[0].find(L"Unzip Error:-")) << setup.errors[0];
    EXPECT_TRUE(fs::exists(kInstallDir / L"main.zip"));
    setup.Finish();
}

TEST_F(InstallTest, SharedLocationWithoutDataIsRefusedUntilCorrected) {
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    setup.Window().Click(rbWORKSTATION);
    setup.Window().SetText(GegevensLocatie, L"C:\\MORVANTE\\Leeg");
    ASSERT_EQ(kData, setup.RunStep({kData, kEinde, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_EQ(L"De opgegeven locatie bevat geen geldige gegevens.", setup.errors[0]);
    EXPECT_FALSE(fs::exists(fs::path(Desktop()) / L"MORVANTE.lnk"));
    EXPECT_FALSE(fs::exists(kInstallDir / L"Leeg"));

    fs::create_directories(kInstallDir / L"Server" / L"GLOBAL");
    std::ofstream(kInstallDir / L"Server" / L"GLOBAL" / L"WINKEL.DAT") << "winkel";
    setup.Window().SetText(GegevensLocatie, L"C:\\MORVANTE\\Server\\");
    ASSERT_EQ(kEinde, setup.RunStep({kData, kEinde, kAbort}));
    EXPECT_EQ(0u, Requests(AccessLog(), "data.zip"));
    ExpectShortcut();
    setup.Finish();
}

TEST_F(InstallTest, FailedDataDownloadStillMakesTheShortcut) {
    fs::remove(kServed / L"data.zip");
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(kAbort, setup.RunStep({kEinde, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_EQ(L"HTTP/1.1 404 Not Found", setup.errors[0]);
    ExpectShortcut();
    setup.Finish();
}

// Files that compress so well that inflating their last bytes overflows the zip library's buffer,
// as an empty database template does: installed as any other.
TEST_F(InstallTest, FilesEndingJustPastTheLibrarysBufferAreInstalled) {
    fs::remove(kServed / L"main.zip");
    fs::copy_file(WindowsPath(L"" KAL_E2E_ZERO_RUN_ARCHIVE), kServed / L"main.zip");
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    EXPECT_TRUE(setup.errors.empty());
    EXPECT_EQ(std::string(262200, '\0'), ReadText(kInstallDir / L"LEEG.DBF"));
    EXPECT_EQ(std::string(524400, '\0'), ReadText(kInstallDir / L"LEEG2.DBF"));
    ExpectProgramInstalled();
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort}));
    setup.Finish();
}

// A shop that has worked for months: the empty data set replaces its data files, and the user is
// told where the previous ones are.
TEST_F(InstallTest, SecondRunReplacesTheDataAndSaysWhereThePreviousOnesAre) {
    const fs::path data = kInstallDir / L"DATA";
    fs::create_directories(data / L"GLOBAL");
    std::ofstream(kInstallDir / L"Morvante.EXE") << "old program";
    std::ofstream(data / L"GLOBAL" / L"WINKEL.DAT") << "the shop's own data";
    std::ofstream(data / L"BESTEL.DAT") << "orders, in no archive";
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    EXPECT_NE("old program", ReadText(kInstallDir / L"Morvante.EXE"));
    EXPECT_TRUE(setup.errors.empty()) << "a box about the program files";
    ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort}));
    ASSERT_EQ(1u, setup.errors.size()) << "the user was not told";
    const std::wstring said =
        L"De bestaande gegevens werden vervangen door een lege gegevensset. De vorige bestanden werden bewaard in de map:\n";
    ASSERT_EQ(said, setup.errors[0].substr(0, said.size())) << setup.errors[0];
    EXPECT_EQ(L"Kalvium 07 Setup", setup.captions[0]);
    const fs::path kept = setup.errors[0].substr(said.size());
    EXPECT_EQ(kInstallDir, kept.parent_path());
    EXPECT_EQ(0u, kept.filename().wstring().rfind(L"DATA.bak-", 0)) << kept;
    EXPECT_EQ("the shop's own data", ReadText(kept / L"GLOBAL" / L"WINKEL.DAT"));
    EXPECT_NE("the shop's own data", ReadText(data / L"GLOBAL" / L"WINKEL.DAT"));
    EXPECT_TRUE(fs::exists(data / L"KLANTEN.DAT"));
    EXPECT_EQ("orders, in no archive", ReadText(data / L"BESTEL.DAT"));
    EXPECT_FALSE(fs::exists(kept / L"BESTEL.DAT"));
    setup.Finish();
}

}  // namespace

namespace {

// Serves a main.zip that takes seconds to unpack and clicks Cancel as the mouse does once the
// unpacking has begun (its first, small file is out): the question then opens during the
// unpacking, which lets the window handle its input.
Dialog CancelDuringUnpacking(Installer& setup) {
    fs::remove(kServed / L"main.zip");
    fs::copy_file(WindowsPath(L"" KAL_E2E_BIG_ARCHIVE), kServed / L"main.zip");
    setup.ToProxySettings();
    setup.Window().Click(btNEXT);
    if (!WaitUntil([&] { return fs::exists(kInstallDir / L"Morvante.EXE"); }, kStepTimeout))
        throw std::runtime_error("the unpacking never began");
    setup.Window().RealClick(btCANCEL);
    return Dialog::WaitFor(setup.Window().ProcessId(), L"TMessageForm", kStepTimeout);
}

TEST_F(InstallTest, CancelConfirmedWhileUnpackingShowsAbortAndTheStepGoesOn) {
    Installer setup;
    const Dialog question = CancelDuringUnpacking(setup);
    EXPECT_TRUE(fs::exists(kInstallDir / L"main.zip")) << "not unpacking yet";
    question.Press(IDYES);
    // The page shows first; Cancel goes and Finish comes to the front just after it.
    const MainWindow& window = setup.Window();
    ASSERT_TRUE(WaitUntil([&] {
        return window.Page() == kAbort && !window.Visible(btCANCEL) && window.InFront(btNEXT, btFINISH) == btFINISH;
    })) << "page " << window.Page();
    EXPECT_FALSE(window.Enabled(btNEXT)) << "the step should still run";
    ASSERT_TRUE(WaitUntil([&] { return setup.Window().Enabled(btNEXT); }, kStepTimeout));
    EXPECT_EQ(kAbort, setup.Window().Page());
    EXPECT_EQ(1u, Requests(AccessLog(), "upgrade.zip")) << "the rest of the step did not run";
    EXPECT_TRUE(fs::exists(kInstallDir / L"WIJZIGINGEN.TXT"));
    setup.Finish();
}

TEST_F(InstallTest, CloseBoxWhileUnpackingEndsTheProgramAfterTheStep) {
    Installer setup;
    const Dialog question = CancelDuringUnpacking(setup);
    question.Press(IDNO);
    question.WaitUntilGone();
    setup.Window().Close();
    // Until the step has ended the window goes on painting and answering, but takes no input.
    Sleep(200);
    HWND window = setup.Window().Handle();
    EXPECT_TRUE(Answers(window, Millis(2000))) << "not responding";
    EXPECT_TRUE(Repaints(window, Millis(2000))) << "no longer painted";
    setup.Window().RealClick(btCANCEL);
    Sleep(200);
    EXPECT_TRUE(TopLevelWindows(setup.Window().ProcessId(), L"TMessageForm").empty()) << "a click was taken";
    EXPECT_EQ(Requests(AccessLog(), "upgrade.zip"), 0u) << "the unpacking ended too soon to tell";
    ASSERT_TRUE(WaitUntil([&] { return Requests(AccessLog(), "upgrade.zip") == 1; }, kStepTimeout))
        << "the program ended before its step";
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(setup.Window().Handle()); }, kStepTimeout));
    EXPECT_TRUE(fs::exists(kInstallDir / L"WIJZIGINGEN.TXT"));
}

}  // namespace
