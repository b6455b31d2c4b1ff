// The client against real peers on 127.0.0.1: nginx as the download server (over HTTP, and over
// HTTPS with a certificate of a throw-away authority), tinyproxy as the proxy. Both run in the
// foreground from a temporary folder with their own configuration.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "http/http_client.h"
#include "sys/tcp_socket.h"
#include "tls_front.h"

extern char** environ;

namespace kal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct StringSink : http::ByteSink {
    std::string data;
    void Write(const void* p, size_t n) override { data.append(static_cast<const char*>(p), n); }
};

uint16_t FreePort() { return sys::ListenSocket::OnLoopback().Port(); }

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process, stopped by its PID.
class Process {
public:
    explicit Process(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    bool Running() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;  // ended, and reaped
        return pid_ > 0;
    }

private:
    pid_t pid_ = -1;
};

bool WaitForPort(uint16_t port) {
    for (int i = 0; i < 100; ++i) {
        try {
            sys::Socket::Connect("127.0.0.1", port);
            return true;
        } catch (const sys::SocketError&) {
            std::this_thread::sleep_for(50ms);
        }
    }
    return false;
}

class RealPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/kal-http-peers-XXXXXX";
        dir_ = mkdtemp(pattern);
        // nginx's workers drop to an unprivileged user when started as root.
        chmod(dir_.c_str(), 0755);
        fs::create_directories(dir_ / "www/morvante");
        fs::create_directories(dir_ / "www/cookie");
        std::mt19937 random(42);
        big_.resize(3 * 1024 * 1024 + 17);
        for (char& c : big_) c = static_cast<char>(random());
        WriteFile(dir_ / "www/morvante/main.zip", big_);
        WriteFile(dir_ / "www/cookie/set.txt", "set");
        WriteFile(dir_ / "www/cookie/check.txt", "check");
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "www"))
            chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
        // A free port may be taken by another test's program before the peer binds it: then
        // again on other ports.
        for (int attempt = 0; attempt < 5 && !ready_; ++attempt) ready_ = StartPeers();
    }

    // Starts nginx and tinyproxy on ports free a moment ago; false, with neither running, where
    // one of them did not come up on its own ports.
    static bool StartPeers() {
        nginxPort_ = FreePort();
        tlsPort_ = FreePort();
        const std::string d = dir_.string();
        WriteFile(dir_ / "nginx.conf",
                  "worker_processes 1;\nerror_log " + d + "/nginx-error.log;\npid " + d + "/nginx.pid;\n"
                  "events { worker_connections 64; }\n"
                  "http {\n"
                  "  log_format peers '$request|$http_via|$http_cookie';\n"
                  "  access_log " + d + "/access.log peers;\n"
                  "  client_body_temp_path " + d + "/tmp-body; proxy_temp_path " + d + "/tmp-proxy;\n"
                  "  fastcgi_temp_path " + d + "/tmp-fcgi; uwsgi_temp_path " + d + "/tmp-uwsgi; scgi_temp_path " + d + "/tmp-scgi;\n"
                  "  server {\n    listen 127.0.0.1:" + std::to_string(nginxPort_) + ";\n    root " + d + "/www;\n"
                  "    location = /cookie/set.txt { add_header Set-Cookie \"visit=42; Path=/cookie\"; }\n  }\n"
                  "  server {\n    listen 127.0.0.1:" + std::to_string(tlsPort_) + " ssl;\n    root " + d + "/www;\n"
                  "    ssl_certificate " + test::TestCertificates::Pem("localhost") + ";\n"
                  "    ssl_certificate_key " + test::TestCertificates::Key("localhost") + ";\n  }\n}\n");
        nginx_ = std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf", "-g", "daemon off;"});

        proxyPort_ = FreePort();
        WriteFile(dir_ / "tinyproxy.conf", "Port " + std::to_string(proxyPort_) + "\nListen 127.0.0.1\nTimeout 60\n"
                  "MaxClients 8\nAllow 127.0.0.1\nLogLevel Connect\nLogFile \"" + d + "/tinyproxy.log\"\nViaProxyName \"peersproxy\"\n"
                  "ConnectPort " + std::to_string(tlsPort_) + "\n");
        proxy_ = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", d + "/tinyproxy.conf"});
        // nginx writes its pid file once it holds its ports: until then a port that answers may
        // be another program's. tinyproxy binds first of all and ends where it cannot.
        const fs::path pidFile = dir_ / "nginx.pid";
        for (int i = 0; i < 100 && nginx_->Running() && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(50ms);
        const bool up = nginx_->Running() && fs::exists(pidFile) && WaitForPort(nginxPort_) && WaitForPort(tlsPort_) &&
                        WaitForPort(proxyPort_) && proxy_->Running();
        if (!up) {
            proxy_.reset();
            nginx_.reset();
            std::error_code ignored;
            fs::remove(pidFile, ignored);
        }
        return up;
    }
    static void TearDownTestSuite() {
        proxy_.reset();
        nginx_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        test::TestCertificates::Remove();
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "nginx or tinyproxy did not start; see " << dir_; }

    static std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(nginxPort_) + path; }
    static std::string SecureUrl(const std::string& path) { return "https://localhost:" + std::to_string(tlsPort_) + path; }
    static std::string AccessLog() { return ReadFile(dir_ / "access.log"); }
    static std::string ProxyLog() { return ReadFile(dir_ / "tinyproxy.log"); }

    static inline fs::path dir_;
    static inline std::string big_;
    static inline uint16_t nginxPort_ = 0, tlsPort_ = 0, proxyPort_ = 0;
    static inline std::unique_ptr<Process> nginx_, proxy_;
    static inline bool ready_ = false;
};

TEST_F(RealPeers, DirectDownloadWithProgress) {
    http::HttpClient client;
    int32_t max = -1, last = 0, ends = 0;
    client.OnWorkBegin = [&](http::HttpClient&, http::WorkMode, int32_t m) { max = m; };
    client.OnWork = [&](http::HttpClient&, http::WorkMode, int32_t c) { last = c; };
    client.OnWorkEnd = [&](http::HttpClient&, http::WorkMode) { ++ends; };
    StringSink sink;
    client.Get(Url("/morvante/main.zip"), sink);
    EXPECT_TRUE(sink.data == big_);
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_EQ(client.ResponseText(), "HTTP/1.1 200 OK");
    EXPECT_EQ(max, static_cast<int32_t>(big_.size()));
    EXPECT_EQ(last, static_cast<int32_t>(big_.size()));
    EXPECT_EQ(ends, 1);
}

TEST_F(RealPeers, MissingFileGivesTheStatusLine) {
    http::HttpClient client;
    StringSink sink;
    try {
        client.Get(Url("/morvante/none.zip"), sink);
        FAIL() << "no error";
    } catch (const http::ProtocolError& e) {
        EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
    }
    EXPECT_TRUE(sink.data.empty());
}

TEST_F(RealPeers, DownloadThroughTheProxy) {
    http::HttpClient client;
    client.ProxyParams.ProxyServer = "127.0.0.1";
    client.ProxyParams.ProxyPort = proxyPort_;
    StringSink sink;
    client.Get(Url("/morvante/main.zip?via=proxy"), sink);
    EXPECT_TRUE(sink.data == big_);
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_NE(AccessLog().find("GET /morvante/main.zip?via=proxy HTTP/1.1|1.1 peersproxy"), std::string::npos)
        << AccessLog();

    try {
        client.Get(Url("/morvante/none.zip?via=proxy"), sink);
        FAIL() << "no error";
    } catch (const http::ProtocolError& e) {
        EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
    }
}

TEST_F(RealPeers, CookieComesBackOnlyWhereItsPathMatches) {
    http::HttpClient client;
    StringSink sink;
    client.Get(Url("/cookie/set.txt"), sink);
    client.Get(Url("/cookie/check.txt"), sink);
    client.Get(Url("/morvante/main.zip?cookie=no"), sink);
    const std::string log = AccessLog();
    EXPECT_NE(log.find("GET /cookie/check.txt HTTP/1.1|-|visit=42"), std::string::npos) << log;
    EXPECT_NE(log.find("GET /morvante/main.zip?cookie=no HTTP/1.1|-|-"), std::string::npos) << log;
}

TEST_F(RealPeers, DownloadOverTlsWithProgress) {
    http::HttpClient client;
    int32_t max = -1, last = 0;
    client.OnWorkBegin = [&](http::HttpClient&, http::WorkMode, int32_t m) { max = m; };
    client.OnWork = [&](http::HttpClient&, http::WorkMode, int32_t c) { last = c; };
    StringSink sink;
    client.Get(SecureUrl("/morvante/main.zip"), sink);
    EXPECT_TRUE(sink.data == big_);
    EXPECT_EQ(client.ResponseText(), "HTTP/1.1 200 OK");
    EXPECT_EQ(max, static_cast<int32_t>(big_.size()));
    EXPECT_EQ(last, static_cast<int32_t>(big_.size()));
}

TEST_F(RealPeers, HttpsThroughTheProxysTunnel) {
    http::HttpClient client;
    client.ProxyParams.ProxyServer = "127.0.0.1";
    client.ProxyParams.ProxyPort = proxyPort_;
    StringSink sink;
    client.Get(SecureUrl("/morvante/main.zip?via=tunnel"), sink);
    EXPECT_TRUE(sink.data == big_);
    // The request went inside the tunnel as to the server itself: no proxy header was added.
    EXPECT_NE(AccessLog().find("GET /morvante/main.zip?via=tunnel HTTP/1.1|-|-"), std::string::npos) << AccessLog();
    EXPECT_NE(ProxyLog().find("CONNECT localhost:" + std::to_string(tlsPort_) + " HTTP/1.1"), std::string::npos) << ProxyLog();

    // A port the proxy opens no tunnel to: its refusal's status line.
    try {
        client.Get("https://localhost:" + std::to_string(nginxPort_) + "/morvante/main.zip", sink);
        FAIL() << "no error";
    } catch (const http::ProtocolError& e) {
        EXPECT_EQ(e.Code(), 403) << e.what();
    }
}

}  // namespace
}  // namespace kal
