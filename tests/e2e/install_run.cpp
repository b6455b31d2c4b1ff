#include "install_run.h"

#include <objbase.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>

#include "setup/ShellLink.h"
#include "setup/control_ids.h"

namespace kal::e2e {

using namespace kal::ids;

const fs::path kPayload = WindowsPath(L"" KAL_E2E_PAYLOAD);
const fs::path kServed = WindowsPath(L"" KAL_E2E_SERVED);
const fs::path kState = WindowsPath(L"" KAL_E2E_STATE);
const fs::path kInstallDir = L"C:\\MORVANTE";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Ansi(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return out;
}

std::wstring Desktop() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

size_t Requests(const std::string& log, const std::string& name) {
    size_t n = 0;
    for (size_t at = log.find("GET /morvante/" + name); at != std::string::npos; at = log.find("GET /morvante/" + name, at + 1)) ++n;
    return n;
}

std::wstring ScreenshotPath(const std::wstring& name) {
    const fs::path folder = WindowsPath(L"" KAL_E2E_SCREENSHOTS);
    fs::create_directories(folder);
    return (folder / (name + L".png")).wstring();
}

Installer::Installer() : Installer(WindowsPath(L"" KAL_E2E_PROGRAM)) {}

Installer::Installer(const std::wstring& program) : process_(Process::Start(program)), window_(process_) {}

Installer::~Installer() {
    try {
        if (process_.Running() && IsWindow(window_.Handle())) window_.Close();
        process_.WaitForExit();
    } catch (const std::exception&) {
        // The process handle's owner kills what is left.
    }
}

void Installer::NextTo(int page) {
    window_.Click(btNEXT);
    ASSERT_TRUE(window_.WaitForPage(page)) << "page " << window_.Page();
}

void Installer::ToProxySettings() {
    ASSERT_TRUE(window_.WaitForPage(1));
    NextTo(kLocatie);
    NextTo(kProxySettings);
}

int Installer::RunStep(std::initializer_list<int> ends) {
    const int from = window_.Page();
    window_.Click(btNEXT);
    return WaitForStep(ends, from);
}

int Installer::WaitForStep(std::initializer_list<int> ends, int from) {
    // A step may end on the page it started from: only once the click shows (a box, another
    // page, Next disabled) does that page mean the end and not that the click is still queued.
    bool started = from < 0;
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
            if (!window_.Enabled(btNEXT) || page != from) started = true;
            if (!started || !window_.Enabled(btNEXT)) return false;
            for (int p : ends)
                if (p == page) reached = p;
            return reached >= 0;
        },
        kStepTimeout);
    EXPECT_TRUE(done) << "the step did not end; page " << window_.Page();
    return reached;
}

void Installer::Finish() {
    window_.Click(btFINISH);
    EXPECT_TRUE(process_.WaitForExit());
}

void Installer::Kill() {
    process_.Kill();
    ASSERT_TRUE(process_.WaitForExit()) << "still running after it was ended";
}

void InstallTest::SetUpTestSuite() { CoInitialize(nullptr); }

void InstallTest::SetUp() {
    std::error_code ignored;
    fs::remove_all(kInstallDir, ignored);
    fs::remove(fs::path(Desktop()) / L"MORVANTE.lnk", ignored);
    fs::remove_all(kServed, ignored);
    fs::create_directories(kServed);
    for (const wchar_t* name : {L"DelZip179.dll", L"main.zip", L"upgrade.zip", L"data.zip"})
        fs::copy_file(kPayload / name, kServed / name);
    accessLogStart_ = ReadText(kState / L"nginx-access.log").size();
}

std::string InstallTest::AccessLog() const { return ReadText(kState / L"nginx-access.log").substr(accessLogStart_); }

void InstallTest::ExpectProgramInstalled() {
    EXPECT_TRUE(fs::exists(kInstallDir / L"DelZip179.dll"));
    EXPECT_TRUE(fs::exists(kInstallDir / L"Morvante.EXE"));
    EXPECT_TRUE(fs::exists(kInstallDir / L"WIJZIGINGEN.TXT")) << "upgrade.zip adds it";
    EXPECT_NE(std::string::npos, ReadText(kInstallDir / L"LEESMIJ.TXT").find("1.1")) << "upgrade.zip's newer text";
    EXPECT_FALSE(fs::exists(kInstallDir / L"main.zip"));
    EXPECT_FALSE(fs::exists(kInstallDir / L"upgrade.zip"));
}

void InstallTest::ExpectShortcut() {
    kal::TShellLink link;
    link.LinkFile = Ansi(Desktop() + L"\\MORVANTE.lnk");
    ASSERT_TRUE(fs::exists(fs::path(Desktop()) / L"MORVANTE.lnk"));
    link.Read();
    EXPECT_EQ("C:\\MORVANTE\\Morvante.EXE", link.ProgramFile);
    EXPECT_EQ("C:\\MORVANTE\\", link.WorkingDirectory);
    EXPECT_EQ("MORVANTE", link.Description);
}

}  // namespace kal::e2e
