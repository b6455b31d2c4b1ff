#pragma once
// What the end-to-end installation tests share: one run of Setup.exe driven like a user, and the
// fixture that serves the sample download folder (nginx, started by the test run) and clears
// the program folder and the desktop shortcut before each case. Needs KAL_E2E_PROGRAM,
// KAL_E2E_PAYLOAD, KAL_E2E_SERVED and KAL_E2E_STATE.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "setup/ShellLink.h"
#include "setup/control_ids.h"

namespace kal::e2e {

namespace fs = std::filesystem;
using namespace kal::ids;

inline constexpr int kLocatie = 2, kProxySettings = 3, kInstallMain = 4, kData = 5, kEinde = 7, kAbort = 8;
inline constexpr Millis kStepTimeout{120000};

inline const fs::path kPayload = WindowsPath(L"" KAL_E2E_PAYLOAD);
inline const fs::path kServed = WindowsPath(L"" KAL_E2E_SERVED);
inline const fs::path kState = WindowsPath(L"" KAL_E2E_STATE);
inline const fs::path kInstallDir = L"C:\\MORVANTE";

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Ansi(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

inline std::wstring Desktop() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

inline size_t Requests(const std::string& log, const std::string& name) {
    size_t n = 0;
    for (size_t at = log.find("GET /morvante/" + name); at != std::string::npos; at = log.find("GET /morvante/" + name, at + 1)) ++n;
    return n;
}

// One run of Setup.exe, driven like a user; error boxes met on the way are recorded and answered.
class Installer {
public:
    Installer() : process_(Process::Start(WindowsPath(L"" KAL_E2E_PROGRAM))), window_(process_) {}
    ~Installer() {
        try {
            if (process_.Running() && IsWindow(window_.Handle())) window_.Close();
            process_.WaitForExit();
        } catch (const std::exception&) {
            // The process handle's owner kills what is left.
        }
    }
    const MainWindow& Window() const { return window_; }

    void NextTo(int page) {
        window_.Click(btNEXT);
        ASSERT_TRUE(window_.WaitForPage(page)) << "page " << window_.Page();
    }
    void ToProxySettings() {
        ASSERT_TRUE(window_.WaitForPage(1));
        NextTo(kLocatie);
        NextTo(kProxySettings);
    }
    // Next on a page that runs a work step; returns the page shown once the step has ended.
    int RunStep(std::initializer_list<int> ends) {
        const int from = window_.Page();
        window_.Click(btNEXT);
        // A step may end on the page it started from: only once the click shows (a box, another
        // page, Next disabled) does that page mean the end and not that the click is still queued.
        bool started = false;
        int reached = -1;
        const bool done = WaitUntil(
            [&] {
                for (HWND box : TopLevelWindows(process_.Id(), L"#32770")) {
                    Dialog dialog(box);
                    errors.push_back(dialog.Message());
                    captions.push_back(dialog.Title());
                    dialog.Press(IDOK);
                    dialog.WaitUntilGone();
                    started = true;
                }
                const int page = window_.Page();
                if (!window_.Enabled(btNEXT)) started = true;
                if (page != from) started = true;
                if (!started || !window_.Enabled(btNEXT)) return false;
                for (int p : ends)
                    if (p == page) reached = p;
                return reached >= 0;
            },
            kStepTimeout);
        EXPECT_TRUE(done) << "the step did not end; page " << window_.Page();
        return reached;
    }
    void Finish() {
        window_.Click(btFINISH);
        EXPECT_TRUE(process_.WaitForExit());
    }

    std::vector<std::wstring> errors;
    std::vector<std::wstring> captions;

private:
    Process process_;
    MainWindow window_;
};

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }

    void SetUp() override {
        std::error_code ignored;
        fs::remove_all(kInstallDir, ignored);
        fs::remove(fs::path(Desktop()) / L"MORVANTE.lnk", ignored);
        fs::remove_all(kServed, ignored);
        fs::create_directories(kServed);
        for (const wchar_t* name : {L"DelZip179.dll", L"main.zip", L"upgrade.zip", L"data.zip"})
            fs::copy_file(kPayload / name, kServed / name);
        accessLogStart_ = ReadText(kState / L"nginx-access.log").size();
    }
    std::string AccessLog() const { return ReadText(kState / L"nginx-access.log").substr(accessLogStart_); }

    static void ExpectProgramInstalled() {
        EXPECT_TRUE(fs::exists(kInstallDir / L"DelZip179.dll"));
        EXPECT_TRUE(fs::exists(kInstallDir / L"Morvante.EXE"));
        EXPECT_TRUE(fs::exists(kInstallDir / L"WIJZIGINGEN.TXT")) << "upgrade.zip adds it";
        EXPECT_NE(std::string::npos, ReadText(kInstallDir / L"LEESMIJ.TXT").find("1.1")) << "upgrade.zip's newer text";
        EXPECT_FALSE(fs::exists(kInstallDir / L"main.zip"));
        EXPECT_FALSE(fs::exists(kInstallDir / L"upgrade.zip"));
    }
    static void ExpectShortcut() {
        kal::TShellLink link;
        link.LinkFile = Ansi(Desktop() + L"\\MORVANTE.lnk");
        ASSERT_TRUE(fs::exists(fs::path(Desktop()) / L"MORVANTE.lnk"));
        link.Read();
        EXPECT_EQ("C:\\MORVANTE\\Morvante.EXE", link.ProgramFile);
        EXPECT_EQ("C:\\MORVANTE\\", link.WorkingDirectory);
        EXPECT_EQ("MORVANTE", link.Description);
    }

    size_t accessLogStart_ = 0;
};

}  // namespace kal::e2e
