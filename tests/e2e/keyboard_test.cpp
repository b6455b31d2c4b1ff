// The installer as a keyboard user and a shop owner meet it: where the focus lies after each
// step and what Tab and Space do from there, a real click during a download, and a failure whose
// text names a folder with an accent. The screenshots of Einde and Abort show the focus.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "driver.h"
#include "held_download.h"
#include "install_run.h"
#include "setup/control_ids.h"

using namespace kal::e2e;
using namespace kal::ids;

namespace {

constexpr Millis kKeyTimeout{5000};

bool FocusReaches(const MainWindow& window, int id) {
    return WaitUntil([&] { return window.FocusedId() == id; }, kKeyTimeout);
}

// Whether the control shows the dotted focus rectangle: one of the rows just inside its top edge
// alternates between dark and light along most of its width.
bool ShowsFocusRectangle(const MainWindow& window, int id) {
    Settle(window.Handle());
    const Image shot = Capture(window.Handle());
    RECT frame{}, control{};
    GetWindowRect(window.Handle(), &frame);
    GetWindowRect(window.Control(id), &control);
    const auto dark = [&](int x, int y) {
        const unsigned long p = shot.Pixel(x - frame.left, y - frame.top);
        return ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 128;
    };
    for (int y = control.top + 2; y <= control.top + 5; ++y) {
        int changes = 0;
        for (int x = control.left + 3; x < control.right - 4; ++x) changes += dark(x, y) != dark(x + 1, y);
        if (changes > (control.right - control.left) / 2) return true;
    }
    return false;
}

// Runs a Linux shell command (plain ASCII) in a Windows folder and waits for it. Wine gives no
// handle to a Linux process, so the command leaves a marker behind once it has succeeded.
void RunLinux(const std::wstring& shellCommand, const fs::path& folder) {
    const fs::path marker = folder / L"linux-command.done";
    std::error_code ignored;
    fs::remove(marker, ignored);
    std::wstring command = L"/bin/sh -c \"" + shellCommand + L" && touch linux-command.done\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &info))
        throw std::runtime_error("cannot run " + Ansi(command));
    if (!WaitUntil([&] { return fs::exists(marker); }, Millis(10000)))
        throw std::runtime_error(Ansi(command) + " failed in " + Ansi(folder.wstring()));
    fs::remove(marker, ignored);
}

// A file that is the Linux device /dev/full: whatever is written to it fails as on a full disk.
// Windows can neither see nor delete such a link, so it goes the way it came.
class FullDiskFile {
public:
    FullDiskFile(const fs::path& folder, const std::wstring& name) : folder_(folder), name_(name) {
        RunLinux(L"ln -sfn /dev/full " + name_, folder_);
    }
    ~FullDiskFile() {
        try {
            RunLinux(L"rm -f " + name_, folder_);
        } catch (const std::exception&) {
            // Made again over the old one next time.
        }
    }
    FullDiskFile(const FullDiskFile&) = delete;
    FullDiskFile& operator=(const FullDiskFile&) = delete;

private:
    fs::path folder_;
    std::wstring name_;
};

bool QuestionAppears(const MainWindow& window) {
    return WaitUntil([&] { return !TopLevelWindows(window.ProcessId(), L"TMessageForm").empty(); }, Millis(1500));
}

// From Data to the end with the keyboard alone: each step leaves the focus where Tab and Space
// can go on, and Space on Finish ends the program. Of Next and Finish, which share one place,
// the keyboard only reaches the one in front.
TEST_F(InstallTest, KeyboardUserGoesOnAfterEachStep) {
    Installer setup;
    const MainWindow& window = setup.Window();
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    // The step gives the focus back as its very last act, just after Next is enabled again.
    EXPECT_TRUE(FocusReaches(window, rbSERVER)) << "not on the Data page's first control: " << window.FocusedId();
    // Back into the bar, where Finish lies behind Next.
    window.RealKey(VK_TAB, true);
    ASSERT_TRUE(FocusReaches(window, btNEXT)) << window.FocusedId();
    window.RealKey(VK_SPACE);
    ASSERT_EQ(kEinde, setup.WaitForStep({kEinde, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
    EXPECT_TRUE(FocusReaches(window, btFINISH)) << "not on the button that shows: " << window.FocusedId();
    EXPECT_TRUE(ShowsFocusRectangle(window, btFINISH));
    EXPECT_FALSE(ShowsFocusRectangle(window, btCANCEL));
    window.Screenshot(ScreenshotPath(L"7-Einde-focus"));
    // Now Next lies behind Finish: Shift+Tab goes round Cancel and Finish.
    window.RealKey(VK_TAB, true);
    ASSERT_TRUE(FocusReaches(window, btCANCEL)) << window.FocusedId();
    window.RealKey(VK_TAB, true);
    ASSERT_TRUE(FocusReaches(window, btFINISH)) << window.FocusedId();
    window.RealKey(VK_SPACE);
    EXPECT_TRUE(setup.Program().WaitForExit()) << "Space on Finish did not end the program";
}

// On Start Finish lies behind Next; after a confirmed Cancel Next lies behind Finish and Cancel
// is hidden. Neither Tab nor the accelerator of the hidden Cancel reaches those, so Space only
// ever presses the button that shows.
TEST_F(InstallTest, KeyboardNeverReachesAButtonOutOfSight) {
    Installer setup;
    const MainWindow& window = setup.Window();
    ASSERT_TRUE(window.WaitForPage(1));
    ASSERT_TRUE(FocusReaches(window, btCANCEL)) << "not on the first button: " << window.FocusedId();
    window.RealKey(VK_TAB);
    ASSERT_TRUE(FocusReaches(window, btNEXT)) << window.FocusedId();
    window.RealKey(VK_TAB);
    ASSERT_TRUE(FocusReaches(window, btCANCEL)) << "Tab went on past Next: " << window.FocusedId();
    window.RealKey(VK_TAB, true);
    ASSERT_TRUE(FocusReaches(window, btNEXT)) << window.FocusedId();
    window.RealKey(VK_SPACE);
    ASSERT_TRUE(window.WaitForPage(kLocatie)) << "page " << window.Page();

    window.RealKeyWith(VK_MENU, 'A');
    const Dialog question = Dialog::WaitFor(window.ProcessId(), L"TMessageForm");
    question.PressKey(VK_RETURN);
    ASSERT_TRUE(question.WaitUntilGone());
    ASSERT_TRUE(WaitUntil([&] { return window.Page() == kAbort && !window.Visible(btCANCEL); }));
    EXPECT_TRUE(FocusReaches(window, btFINISH)) << "not on the button that shows: " << window.FocusedId();
    window.RealKeyWith(VK_MENU, 'A');
    EXPECT_FALSE(QuestionAppears(window)) << "the hidden Cancel was pressed";
    window.RealKey(VK_TAB);
    window.RealKey(VK_TAB, true);
    window.RealKey(VK_SPACE);
    EXPECT_TRUE(setup.Program().WaitForExit()) << "Space after Tab and Shift+Tab did not press Finish";
}

TEST_F(InstallTest, FailedStepLeavesTheFocusOnFinish) {
    fs::remove(kServed / L"main.zip");
    Installer setup;
    const MainWindow& window = setup.Window();
    setup.ToProxySettings();
    ASSERT_EQ(kAbort, setup.RunStep({kData, kAbort}));
    EXPECT_TRUE(FocusReaches(window, btFINISH)) << window.FocusedId();
    EXPECT_TRUE(ShowsFocusRectangle(window, btFINISH));
    window.Screenshot(ScreenshotPath(L"8-Abort-focus"));
    // Cancel is hidden and Next lies behind Finish: Tab stays on Finish.
    window.RealKey(VK_TAB);
    window.RealKey(VK_SPACE);
    EXPECT_TRUE(setup.Program().WaitForExit()) << "Space after Tab did not press Finish";
}

// The window takes no input while it downloads: a click on Cancel then is lost, not kept for
// later, and the installation goes on as if it had not been made.
TEST_F(InstallTest, RealClickOnCancelDuringADownloadDoesNothing) {
    HeldDownload proxy(KAL_E2E_SERVER_PORT, "main.zip");
    Installer setup;
    const MainWindow& window = setup.Window();
    setup.ToProxySettings();
    window.Click(PROXY_USE);
    window.Type(PROXY_SERVER, L"127.0.0.1");
    window.Type(PROXY_POORT, std::to_wstring(proxy.Port()));
    window.Click(btNEXT);
    ASSERT_TRUE(proxy.WaitUntilHeld(kStepTimeout)) << "main.zip was never asked for";
    std::error_code ignored;
    ASSERT_TRUE(WaitUntil([&] { return fs::file_size(kInstallDir / L"main.zip", ignored) > 0 && !ignored; }, kKeyTimeout))
        << "main.zip's first bytes did not arrive";
    window.RealClick(btCANCEL);
    Sleep(500);
    proxy.LetGo();
    const int end = setup.WaitForStep({kData, kAbort});
    EXPECT_TRUE(TopLevelWindows(window.ProcessId(), L"TMessageForm").empty())
        << "the click during the download asked the Cancel question later";
    ASSERT_EQ(kData, end) << (setup.errors.empty() ? L"" : setup.errors[0]);
    EXPECT_TRUE(window.Visible(btCANCEL));
    ExpectProgramInstalled();
}

// A full disk under a data folder named with an accent: the box shows the folder as the user
// typed it and the system's reason.
TEST_F(InstallTest, FailureInAFolderWithAnAccentIsShownAsTyped) {
    // Outside the program folder, which each case empties: Windows could not remove the link.
    const fs::path folder = L"C:\\Winkel Caf\u00e9";
    std::error_code ignored;
    fs::create_directories(folder / L"DATA");
    Installer setup;
    const MainWindow& window = setup.Window();
    setup.ToProxySettings();
    ASSERT_EQ(kData, setup.RunStep({kData, kAbort}));
    {
        const FullDiskFile full(folder / L"DATA", L"data.zip");
        window.SetText(GegevensLocatie, folder.wstring());
        ASSERT_EQ(kAbort, setup.RunStep({kEinde, kAbort}));
    }
    fs::remove_all(folder, ignored);
    ASSERT_EQ(1u, setup.errors.size());
    const std::wstring expected = L"Write error on C:\\Winkel Caf\u00e9\\DATA\\data.zip. ";
    EXPECT_EQ(setup.errors[0].substr(0, expected.size()), expected) << Ansi(setup.errors[0]);
    EXPECT_GT(setup.errors[0].size(), expected.size()) << "no reason given";
    setup.Finish();
}

}  // namespace
