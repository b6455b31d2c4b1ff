// The client over TLS: the scripted answers through a TLS front, the servers TLS must refuse,
// the tunnel through a proxy, and what an https:// request sends. Native build (OpenSSL); the
// Windows build meets real servers in the end-to-end tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "answer_cases.h"
#include "http/http_client.h"
#include "scripted_server.h"
#include "sys/tls_stream.h"
#include "tls_front.h"

namespace kal {
namespace {

using namespace std::chrono_literals;
using http::HttpClient;
using test::Exchange;
using test::Recorder;
using test::ScriptedServer;
using test::StringSink;
using test::TlsFront;

class OverTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::TestCertificates::Folder(); }
    static void TearDownTestSuite() { test::TestCertificates::Remove(); }
};

// What one Get ended with: the error's message, or empty.
std::string Outcome(HttpClient& client, const std::string& url, StringSink& sink) {
    try {
        client.Get(url, sink);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

TEST_F(OverTls, AnswersAreTakenAsWithoutTls) {
    for (const test::AnswerCase& c : test::AnswerCases()) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({Exchange{c.answer}});
        TlsFront front(server.Port(), "localhost");
        HttpClient client;
        Recorder recorder;
        recorder.Attach(client);
        StringSink sink;
        EXPECT_EQ(Outcome(client, front.Url("/morvante/main.zip"), sink), c.error);
        EXPECT_TRUE(sink.data == c.body) << "sink holds " << sink.data.size() << " bytes";
        EXPECT_EQ(recorder.events, c.events);
        if (!c.statusLine.empty() || c.error.empty()) {
            EXPECT_EQ(client.ResponseCode(), c.code);
            EXPECT_EQ(client.ResponseText(), c.statusLine);
        }
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0],
                  "GET /morvante/main.zip HTTP/1.1\r\nHost: localhost:" + std::to_string(front.Port()) +
                      "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                      "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n");
    }
}

TEST_F(OverTls, AnEndWithoutTlsClosingMessageCutsABodyThatRunsToTheClose) {
    const struct {
        const char* reason;
        std::string answer;
        TlsFront::Ending ending;
        std::string error;
    } cases[] = {
        {"closed by TLS: the body is whole", "HTTP/1.0 200 OK\r\n\r\nbody", TlsFront::Ending::Clean, ""},
        {"only TCP closed: anyone on the way could have cut it", "HTTP/1.0 200 OK\r\n\r\nbody", TlsFront::Ending::Cut,
         test::kCut},
        {"a body of announced length ends before the close", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
         TlsFront::Ending::Cut, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptedServer server({Exchange{c.answer}});
        TlsFront front(server.Port(), "localhost", c.ending);
        HttpClient client;
        StringSink sink;
        EXPECT_EQ(Outcome(client, front.Url("/f"), sink), c.error);
        EXPECT_EQ(sink.data, "body");
    }
}

TEST_F(OverTls, ServersThatTlsRefuses) {
    const struct {
        const char* reason;
        const char* certificate;  // nullptr: a plain HTTP server on the port
        const char* host;
        sys::TlsFailure failure;
        const char* text;
    } cases[] = {
        {"self-signed", "self-signed", "localhost", sys::TlsFailure::UntrustedIssuer,
         "the server's certificate is not issued by a trusted authority."},
        {"issued for another name", "other-name", "localhost", sys::TlsFailure::WrongName,
         "the server's certificate was issued for another name."},
        {"an address where the certificate names localhost", "localhost", "127.0.0.1", sys::TlsFailure::WrongName,
         "the server's certificate was issued for another name."},
        {"expired", "expired", "localhost", sys::TlsFailure::Expired,
         "the server's certificate has expired or is not valid yet."},
        {"plain HTTP on the port", nullptr, "localhost", sys::TlsFailure::Protocol,
         "the server does not speak TLS 1.2 or newer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // What a web server says to a TLS hello that it takes for a request.
        ScriptedServer server({Exchange{"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", 0ms, true}});
        std::unique_ptr<TlsFront> front;
        if (c.certificate != nullptr) front = std::make_unique<TlsFront>(server.Port(), c.certificate);
        const uint16_t port = front ? front->Port() : server.Port();
        HttpClient client;
        Recorder recorder;
        recorder.Attach(client);
        StringSink sink;
        try {
            client.Get(std::string("https://") + c.host + ":" + std::to_string(port) + "/morvante/main.zip", sink);
            ADD_FAILURE() << "not refused";
        } catch (const sys::TlsError& e) {
            EXPECT_EQ(e.Reason(), c.failure);
            EXPECT_EQ(e.Host(), c.host);
            EXPECT_EQ(e.Message(), std::string("Cannot make a secure connection to ") + c.host + ": " + c.text);
        }
        EXPECT_TRUE(sink.data.empty());
        EXPECT_EQ(recorder.events, "");
        EXPECT_EQ(client.ResponseCode(), -1);
        front.reset();
        if (c.certificate != nullptr) EXPECT_TRUE(server.Stop().empty()) << "a request went to a refused server";
    }
}

TEST_F(OverTls, StallsFailLikeATimeOut) {
    // Inside TLS, in the middle of a body.
    {
        ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", 3000ms}});
        TlsFront front(server.Port(), "localhost");
        HttpClient client;
        client.StallLimit = 300ms;
        StringSink sink;
        EXPECT_EQ(Outcome(client, front.Url("/f"), sink), sys::SocketErrorMessage(10060));
        EXPECT_EQ(sink.data, "abc");
    }
    // A server that takes the connection and never answers the hello.
    {
        ScriptedServer silent({Exchange{"", 3000ms}});
        HttpClient client;
        client.StallLimit = 300ms;
        StringSink sink;
        EXPECT_EQ(Outcome(client, "https://localhost:" + std::to_string(silent.Port()) + "/f", sink),
                  sys::SocketErrorMessage(10060));
        silent.Stop();
    }
}

TEST_F(OverTls, TunnelThroughTheProxy) {
    const std::string connect = "CONNECT localhost:443 HTTP/1.1\r\nHost: localhost:443\r\n\r\n";
    const struct {
        const char* reason;
        std::string answer;
        std::string error;
        std::string events;
        int code;
    } cases[] = {
        {"authentication asked: its status line", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 5\r\n\r\nlogin",
         "HTTP/1.1 407 Proxy Authentication Required", "B5,W5,E", 407},
        {"no way to the server: its status line", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 502 Bad Gateway", "", 502},
        {"bytes before the tunnel is open", "HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK\r\n\r\n",
         "The proxy sent data before the tunnel was open.", "", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptedServer proxy({Exchange{c.answer}});
        HttpClient client;
        client.ProxyParams.ProxyServer = "127.0.0.1";
        client.ProxyParams.ProxyPort = proxy.Port();
        Recorder recorder;
        recorder.Attach(client);
        StringSink sink;
        EXPECT_EQ(Outcome(client, "https://localhost/morvante/main.zip", sink), c.error);
        EXPECT_TRUE(sink.data.empty());
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(client.ResponseCode(), c.code);
        const auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], connect);
    }
}

TEST_F(OverTls, SecureCookiesGoBackOnHttpsOnly) {
    ScriptedServer secure({Exchange{"HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Secure\r\nSet-Cookie: p=2\r\nContent-Length: 0\r\n\r\n"},
                           Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    ScriptedServer plain({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    TlsFront front(secure.Port(), "localhost");
    HttpClient client;
    StringSink sink;
    client.Get(front.Url("/morvante/DelZip179.dll"), sink);
    client.Get(front.Url("/morvante/main.zip"), sink);
    client.Get("http://localhost:" + std::to_string(plain.Port()) + "/morvante/data.zip", sink);
    const auto secureRequests = secure.Requests();
    const auto plainRequests = plain.Requests();
    ASSERT_EQ(secureRequests.size(), 2u);
    ASSERT_EQ(plainRequests.size(), 1u);
    EXPECT_NE(secureRequests[1].find("\r\nCookie: s=1; p=2\r\n"), std::string::npos) << secureRequests[1];
    EXPECT_NE(plainRequests[0].find("\r\nCookie: p=2\r\n"), std::string::npos) << plainRequests[0];
}

}  // namespace
}  // namespace kal
