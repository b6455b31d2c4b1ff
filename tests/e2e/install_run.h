#pragma once
// One run of Setup.exe against the download server (nginx) and proxy (tinyproxy) that the test
// run starts on 127.0.0.1, driven like a user, and the fixture that gives every case a clean
// program folder, desktop and served folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver.h"

namespace kal::e2e {

namespace fs = std::filesystem;

inline constexpr int kLocatie = 2, kProxySettings = 3, kInstallMain = 4, kData = 5, kInstallData = 6, kEinde = 7,
                     kAbort = 8;
inline constexpr Millis kStepTimeout{120000};

extern const fs::path kPayload;     // the sample download folder the build made
extern const fs::path kServed;      // what nginx serves as /morvante/
extern const fs::path kState;       // the servers' configs, logs and proxy.port
extern const fs::path kInstallDir;  // C:\MORVANTE

std::string ReadText(const fs::path& path);
std::string Ansi(const std::wstring& text);
std::wstring Desktop();
// How often the log shows a GET of /morvante/ + name.
size_t Requests(const std::string& log, const std::string& name);
// Where a screenshot of that name goes: the build's screenshot folder, as a PNG.
std::wstring ScreenshotPath(const std::wstring& name);

// Error boxes met on the way are recorded and answered.
class Installer {
public:
    // The installer this build made for its download server, or another program of the build.
    Installer();
    explicit Installer(const std::wstring& program);
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    const MainWindow& Window() const { return window_; }
    const Process& Program() const { return process_; }

    void NextTo(int page);
    void ToProxySettings();
    // Next on a page that runs a work step; returns the page shown once the step has ended.
    int RunStep(std::initializer_list<int> ends);
    // Waits for the end of a step that is already running; from: the page Next was pressed on,
    // when the step may end there again.
    int WaitForStep(std::initializer_list<int> ends, int from = -1);
    void Finish();
    // Ends the program from outside, as Task Manager does, and waits until it has gone.
    void Kill();

    std::vector<std::wstring> errors;
    std::vector<std::wstring> captions;

private:
    Process process_;
    MainWindow window_;
};

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    std::string AccessLog() const;

    static void ExpectProgramInstalled();
    static void ExpectShortcut();

    size_t accessLogStart_ = 0;
};

}  // namespace kal::e2e
