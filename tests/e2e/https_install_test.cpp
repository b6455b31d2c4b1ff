// The installer over HTTPS from Start to its end: the build for the local HTTPS server
// (nginx with a certificate of the throw-away authority that the test run trusts inside the
// prefix), directly and through tinyproxy's tunnel; and the plain build against a server that
// sends everything on to HTTPS.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "install_run.h"
#include "setup/control_ids.h"

namespace fs = std::filesystem;
using namespace kal::e2e;
using namespace kal::ids;

namespace {

const std::wstring kHttpsProgram = WindowsPath(L"" KAL_E2E_HTTPS_PROGRAM);
const char* const kServerFiles[] = {"DelZip179.dll", "main.zip", "upgrade.zip", "data.zip"};

// Moves on by one character after each hit, so overlapping occurrences count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class HttpsInstall : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        // Notes how long the log already is before the test does anything, so that requests of
        // earlier tests are not counted in this one.
        httpsLogStart_ = ReadText(kState / L"nginx-https-access.log").size();
    }
    // Reads the file afresh at each call, so call it after the step whose requests are wanted.
    // substr throws when the log has become shorter than it was in SetUp, so nothing may truncate
    // it during a test.
    std::string HttpsAccessLog() const { return ReadText(kState / L"nginx-https-access.log").substr(httpsLogStart_); }

    // Runs both work steps with the default choices and checks what they left.
    static void InstallEverything(Installer& setup) {
        // kAbort is listed as a possible outcome, so a failed step shows up as the wrong page
        // together with the first error's text; the test for empty guards errors[0]. A failed
        // ASSERT leaves only this function, and the calling test goes on with its own checks.
        ASSERT_EQ(kData, setup.RunStep({kData, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
        ExpectProgramInstalled();
        ASSERT_EQ(kEinde, setup.RunStep({kEinde, kAbort})) << (setup.errors.empty() ? L"" : setup.errors[0]);
        EXPECT_TRUE(setup.errors.empty());
        EXPECT_TRUE(fs::exists(kInstallDir / L"DATA" / L"GLOBAL" / L"WINKEL.DAT"));
        ExpectShortcut();
    }

    size_t httpsLogStart_ = 0;
};

TEST_F(HttpsInstall, TypicalRunOverHttps) {
    Installer setup(kHttpsProgram);
    setup.ToProxySettings();
    InstallEverything(setup);
    const std::string log = HttpsAccessLog();
    for (const char* name : kServerFiles)
        EXPECT_EQ(1u, Requests(log, name)) << name << " not fetched once over HTTPS\n" << log;
    EXPECT_EQ(0u, Count(AccessLog(), "GET /morvante/")) << "something went over plain HTTP";
    setup.Finish();
}

TEST_F(HttpsInstall, OverHttpsThroughTheProxysTunnel) {
    const std::string proxyPort = ReadText(kState / L"proxy.port");
    // Taken before the installer starts, so that only this run's tunnels are counted below.
    const size_t proxyLogStart = ReadText(kState / L"tinyproxy.log").size();
    Installer setup(kHttpsProgram);
    setup.ToProxySettings();
    setup.Window().Click(PROXY_USE);
    setup.Window().Type(PROXY_SERVER, L"127.0.0.1");
    // Leaves out a newline at the end of the port file: the comparison counts as 1 or 0, so
    // "8888\n" and "8888" both give L"8888". The file must not be empty, since back() needs a
    // character.
    setup.Window().Type(PROXY_POORT, std::wstring(proxyPort.begin(), proxyPort.end() - (proxyPort.back() == '\n')));
    InstallEverything(setup);
    const std::string proxyLog = ReadText(kState / L"tinyproxy.log").substr(proxyLogStart);
    // The 4 is the number of names in kServerFiles and has to change with that list.
    EXPECT_EQ(4u, Count(proxyLog, "CONNECT localhost:" + std::to_string(KAL_E2E_HTTPS_PORT) + " HTTP/1.1"))
        << "one tunnel per file\n" << proxyLog;
    const std::string log = HttpsAccessLog();
    for (const char* name : kServerFiles)
        EXPECT_EQ(1u, Requests(log, name)) << name << " not fetched once through the tunnel\n" << log;
    setup.Finish();
}

TEST_F(HttpsInstall, RedirectFromHttpToHttpsIsNotFollowed) {
    // The empty marker file makes the plain server answer with a redirect. The temporary stream
    // closes at the end of this statement, so the file is there before the installer starts.
    std::ofstream(kServed / L".https-only") << "";
    Installer setup;
    setup.ToProxySettings();
    ASSERT_EQ(kAbort, setup.RunStep({kData, kAbort}));
    ASSERT_EQ(1u, setup.errors.size());
    EXPECT_EQ(L"HTTP/1.1 301 Moved Permanently", setup.errors[0]);
    // file_size throws when the file is missing, so this also demands that the download created
    // it.
    EXPECT_EQ(0u, fs::file_size(kInstallDir / L"DelZip179.dll")) << "the redirect's page went into the file";
    // One request only: the step ends at the first file, without a second try.
    EXPECT_EQ(1u, Requests(AccessLog(), "DelZip179.dll"));
    EXPECT_EQ(0u, Count(HttpsAccessLog(), "GET /morvante/")) << "the redirect was followed";
    setup.Finish();
}

}  // namespace
