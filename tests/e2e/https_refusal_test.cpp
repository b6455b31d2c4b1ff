// Downloads over HTTPS that must not happen: DownloadFile in-process against the test run's nginx
// (certificates of the throw-away authority that the run trusts inside the prefix, and the
// certificates that must be refused), against a server of the TLS relay, and against proxies
// that refuse the tunnel. Each leaves the local file empty and says why, as the user reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "install_run.h"
#include "scripted_server.h"
#include "setup/DownloadFile.h"
#include "tls_front.h"

namespace fs = std::filesystem;
using kal::e2e::kPayload;
using kal::e2e::kServed;
using kal::e2e::kState;
using kal::e2e::ReadText;

namespace {

// A relative path, so the file lies in the current directory of the test process.
const fs::path kLocal = L"https_refusal_test_main.zip";

std::string BaseUrl(const std::string& portFile) {
    std::string port = ReadText(kState / portFile);
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    return "https://localhost:" + port + "/morvante/";
}

TEST(HttpsDownload, RefusalsLeaveTheFileEmptyAndSayWhy) {
    fs::create_directories(kServed);
    // copy_file without options fails when the target exists, so a file left by an earlier test
    // has to go first. Removing one that is not there is no error.
    fs::remove(kServed / L"main.zip");
    fs::copy_file(kPayload / L"main.zip", kServed / L"main.zip");
    const std::string refused = "Geen veilige verbinding met localhost: het certificaat van de server ";
    const std::string good = "https://localhost:" + std::to_string(KAL_E2E_HTTPS_PORT) + "/morvante/";
    // A server that speaks only TLS 1.3, which the installer does not offer (never reached).
    kal::test::ScriptedServer unreached({});
    kal::test::TlsFront::Options tls13Only;
    tls13Only.versions = kal::test::TlsFront::Versions::Tls13Only;
    // Takes its port from unreached, which is therefore declared first and, being destroyed in
    // reverse order, outlives this front.
    const kal::test::TlsFront tls13(unreached.Port(), tls13Only);
    // The first row is the control: it shows that the server, the file and the trusted authority
    // are in order, so that a refusal further down comes from what its row changes. Rows with a
    // proxy answer use the good address too, so there the proxy alone is the cause.
    const struct {
        const char* reason;
        std::string baseUrl;
        const char* proxyAnswer;  // nullptr: a direct connection
        std::string error;        // empty: the file arrives
    } cases[] = {
        {"trusted, for its name and valid: the file arrives", good, nullptr, ""},
        {"self-signed", BaseUrl("self-signed.port"), nullptr,
         refused + "is niet uitgegeven door een vertrouwde instantie."},
        {"for another name", BaseUrl("other-name.port"), nullptr, refused + "is uitgegeven voor een andere naam."},
        {"expired", BaseUrl("expired.port"), nullptr, refused + "is verlopen of nog niet geldig."},
        {"revoked in its authority's list", BaseUrl("revoked.port"), nullptr, refused + "is ingetrokken."},
        {"signed with MD5", BaseUrl("weak-md5.port"), nullptr, refused + "is ongeldig."},
        {"its revocation list cannot be had: the file arrives", BaseUrl("no-crl-server.port"), nullptr, ""},
        {"plain HTTP on the port", "https://localhost:" + std::to_string(KAL_E2E_SERVER_PORT) + "/morvante/", nullptr,
         "Geen veilige verbinding met localhost: de server spreekt geen TLS 1.2 of nieuwer."},
        {"TLS 1.3 only", tls13.Url("/morvante/"), nullptr,
         "Geen veilige verbinding met localhost: de server aanvaardt geen van de TLS-versies die dit systeem aanbiedt."},
        {"proxy wants a password", good,
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
         "Content-Length: 0\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required"},
        {"proxy cannot reach the server", good, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 11\r\n\r\nBad Gateway",
         "HTTP/1.1 502 Bad Gateway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Gives the file three bytes beforehand. Without them an empty file at the end would not
        // show that DownloadFile had cleared what was there.
        std::ofstream(kLocal, std::ios::binary) << "old";
        std::unique_ptr<kal::test::ScriptedServer> proxy;
        // A new client for each row, so that the proxy settings of one do not carry over to the
        // next. It is declared after the proxy and so is destroyed before it.
        kal::http::HttpClient client;
        if (c.proxyAnswer != nullptr) {
            // The script holds a single exchange, the proxy's answer to CONNECT; a refused tunnel
            // needs no more.
            proxy = std::make_unique<kal::test::ScriptedServer>(std::vector<kal::test::Exchange>{{c.proxyAnswer}});
            client.ProxyParams.ProxyServer = "127.0.0.1";
            client.ProxyParams.ProxyPort = proxy->Port();
        }
        // Stays empty when nothing is thrown, which is what the rows with an empty error expect.
        std::string error;
        try {
            kal::DownloadFile(client, c.baseUrl, "main.zip", kLocal.string(), "");
        } catch (const kal::Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        // Fatal, because file_size below throws when there is no file.
        ASSERT_TRUE(fs::exists(kLocal));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both archives' bytes on a
        // mismatch.
        if (c.error.empty()) EXPECT_TRUE(ReadText(kLocal) == ReadText(kServed / L"main.zip"));
        else EXPECT_EQ(fs::file_size(kLocal), 0u);
        if (proxy) {
            const auto requests = proxy->Requests();
            ASSERT_EQ(requests.size(), 1u);
            // The whole request is compared, not just its start: the proxy is told the host and
            // the port, but neither the path nor the file name, and no plain GET follows the
            // refusal.
            EXPECT_EQ(requests[0], "CONNECT localhost:" + std::to_string(KAL_E2E_HTTPS_PORT) + " HTTP/1.1\r\nHost: localhost:" +
                                       std::to_string(KAL_E2E_HTTPS_PORT) + "\r\n\r\n");
        }
    }
    fs::remove(kLocal);
}

}  // namespace
