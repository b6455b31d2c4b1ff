// Walks the installer through every page to its end with the default choices, as a user who
// only presses Next would, and saves a screenshot of each page. Used by the demo when there is
// no display to click on.
//   e2e_walk SETUP_EXE SCREENSHOT_FOLDER
// Exit code 0 when the wizard reached its last page with Finish in front, 1 otherwise.
#include <cstdio>
#include <string>

#include "driver.h"
#include "setup/control_ids.h"
#include "sys/exception.h"

using namespace kal::e2e;

namespace {

const wchar_t* const kPageNames[] = {L"SelectTaal", L"Start", L"Locatie", L"ProxySettings", L"InstallMain",
                                     L"Data", L"InstallData", L"Einde", L"Abort"};

constexpr Millis kStepTimeout{180000};

void Shot(const MainWindow& window, const std::wstring& folder, const std::wstring& suffix = L"", bool busy = false) {
    const int page = window.Page();
    const std::wstring name = std::to_wstring(page) + L"-" + (page >= 0 && page < 9 ? kPageNames[page] : L"none") + suffix;
    const std::wstring path = folder + L"\\" + name + L".png";
    if (busy)
        SaveBusyScreenshot(window.Handle(), path);
    else
        window.Screenshot(path);
}

// Waits until one of the pages shows; a message box met on the way is photographed, reported and
// answered.
int WaitForOneOf(const MainWindow& window, std::initializer_list<int> pages, const std::wstring& folder) {
    int reached = -1;
    WaitUntil(
        [&] {
            for (HWND box : TopLevelWindows(window.ProcessId(), L"#32770")) {
                Dialog dialog(box);
                std::wprintf(L"message box: %ls\n", dialog.Message().c_str());
                Shot(window, folder, L"-box");
                dialog.Press(IDOK);
                dialog.WaitUntilGone();
            }
            const int page = window.Page();
            for (int p : pages)
                if (page == p && window.Enabled(kal::ids::btNEXT)) reached = p;
            return reached >= 0;
        },
        kStepTimeout);
    return reached;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fwprintf(stderr, L"usage: e2e_walk SETUP_EXE SCREENSHOT_FOLDER\n");
        return 2;
    }
    const std::wstring folder = WindowsPath(argv[2]);
    try {
        Process setup = Process::Start(WindowsPath(argv[1]));
        MainWindow window(setup);
        using namespace kal::ids;
        for (int page = 1; page <= 3; ++page) {
            window.WaitForPage(page);
            Shot(window, folder);
            if (page < 3) window.Click(btNEXT);
        }
        window.Click(btNEXT);
        window.WaitForPage(4);
        // The progress page as the user sees it: with the step under way and its bar moving. The
        // demo's server sends main.zip slowly enough for that.
        WaitUntil([&] { return window.Page() != 4 || window.ProgressPosition() > 0; }, kStepTimeout);
        Shot(window, folder, L"", true);
        if (window.Page() != 4 || window.Enabled(btNEXT)) std::wprintf(L"note: the progress page was photographed after its step\n");
        if (WaitForOneOf(window, {5, 8}, folder) != 5) {
            Shot(window, folder);
            std::wprintf(L"the component step failed\n");
            return 1;
        }
        Shot(window, folder);
        std::wprintf(L"installed the program; data location %ls\n", window.Text(GegevensLocatie).c_str());
        window.Click(btNEXT);
        const int end = WaitForOneOf(window, {7, 8}, folder);
        Shot(window, folder);
        const bool ok = end == 7 && window.InFront(btNEXT, btFINISH) == btFINISH;
        std::wprintf(ok ? L"the wizard reached its end\n" : L"the wizard ended on page %d\n", end);
        window.Click(btFINISH);
        setup.WaitForExit();
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_walk: %s\n", e.what());
        return 1;
    }
}
