// A work step whose work fails with something other than the installer's own exception class
// (out of memory on a huge archive, a standard library failure, anything thrown) still takes the
// abort path with a message; the step does not go on, and the wizard does not move on.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "scripted_server.h"
#include "setup/ufrmMain.h"
#include "setup/ufrmMain_layout.h"
#include "ui/Application.h"
#include "ui/DialogWatcher.h"

namespace kal {
namespace {

TEST(StepFailure, EveryKindOfFailureTakesTheAbortPath) {
    const struct {
        std::function<void()> fail;
        std::wstring shown;
        const char* why;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, L"Out of memory", "memory runs out"},
        {[] { throw std::length_error("vector::reserve"); }, L"vector::reserve", "another standard exception"},
        {[] { throw 42; }, L"Unknown failure", "no exception class at all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::error_code ignored;
        std::filesystem::remove_all("C:\\MORVANTE", ignored);
        ui::Application app;
        app.SetTitle("Kalvium 07 Setup");
        TfrmMain frm;
        frm.Show();
        // The first download reaches a proxy that answers; the failure comes as its body begins.
        test::ScriptedServer proxy({{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"}});
        frm.IdHTTP.ProxyParams.ProxyServer = "127.0.0.1";
        frm.IdHTTP.ProxyParams.ProxyPort = proxy.Port();
        frm.IdHTTP.OnWorkBegin = [&](http::HttpClient&, http::WorkMode, int32_t) { c.fail(); };
        frm.SetPageIndex(static_cast<int>(layout::Page::ProxySettings));

        test::MessageBoxSeen seen;
        test::DialogWatcher watcher(L"#32770", [&](HWND box) {
            seen = test::ReadMessageBox(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        EXPECT_NO_THROW(frm.btNEXTClick());
        watcher.Stop();
        EXPECT_TRUE(watcher.Found());
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(frm.PageIndex(), static_cast<int>(layout::Page::Abort));
        EXPECT_FALSE(frm.btCANCEL.Visible());
        EXPECT_TRUE(frm.btNEXT.Enabled()) << "the frame ended the step";
        EXPECT_EQ(proxy.Stop().size(), 1u) << "only the library was asked for";
        frm.btNEXTClick();
        EXPECT_EQ(frm.PageIndex(), static_cast<int>(layout::Page::Abort)) << "Next goes nowhere from Abort";
        app.ProcessMessages();
    }
    std::error_code ignored;
    std::filesystem::remove_all("C:\\MORVANTE", ignored);
}

}  // namespace
}  // namespace kal
