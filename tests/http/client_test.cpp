#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_client.h"
#include "answer_cases.h"
#include "scripted_server.h"

namespace kal {
namespace {

using namespace std::chrono_literals;
using http::HttpClient;
using test::AnswerCase;
using test::AnswerCases;
using test::Exchange;
using test::Recorder;
using test::Repeat;
using test::ScriptedServer;
using test::StringSink;

TEST(HttpClientAnswers, EachCase) {
    for (const AnswerCase& c : AnswerCases()) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({Exchange{c.answer}});
        HttpClient client;
        Recorder recorder;
        recorder.Attach(client);
        StringSink sink;
        std::string error;
        try {
            client.Get(server.Url("/morvante/main.zip"), sink);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(sink.data == c.body) << "sink holds " << sink.data.size() << " bytes";
        EXPECT_EQ(recorder.events, c.events);
        if (!c.statusLine.empty() || c.error.empty()) {
            EXPECT_EQ(client.ResponseCode(), c.code);
            EXPECT_EQ(client.ResponseText(), c.statusLine);
        }
    }
}

TEST(HttpClientAnswers, RejectedBodyIsReadOnlyUpToItsBound) {
    ScriptedServer server({Exchange{"HTTP/1.1 500 Oops\r\nContent-Length: 3145728\r\n\r\n" + Repeat('e', 3145728)}});
    HttpClient client;
    Recorder recorder;
    recorder.Attach(client);
    StringSink sink;
    try {
        client.Get(server.Url("/f"), sink);
        FAIL() << "no error";
    } catch (const http::ProtocolError& e) {
        EXPECT_STREQ(e.what(), "HTTP/1.1 500 Oops");
    }
    EXPECT_TRUE(sink.data.empty());
    EXPECT_EQ(recorder.events.substr(0, 9), "B3145728,");
    EXPECT_EQ(recorder.events.back(), 'E');
    EXPECT_GT(recorder.lastWork, 0);
    EXPECT_LE(recorder.lastWork, 1048576);
}

TEST(HttpClientAnswers, RejectedAnswerCarriesItsCode) {
    ScriptedServer server({Exchange{"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"}});
    HttpClient client;
    StringSink sink;
    try {
        client.Get(server.Url("/f"), sink);
        FAIL() << "no error";
    } catch (const http::ProtocolError& e) {
        EXPECT_EQ(e.Code(), 407);
        EXPECT_STREQ(e.what(), "HTTP/1.1 407 Proxy Authentication Required");
    }
}

TEST(HttpClientAnswers, StallFailsLikeATimeOut) {
    ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", 3000ms}});
    HttpClient client;
    client.StallLimit = 300ms;
    Recorder recorder;
    recorder.Attach(client);
    StringSink sink;
    try {
        client.Get(server.Url("/f"), sink);
        FAIL() << "no error";
    } catch (const sys::SocketError& e) {
        EXPECT_EQ(e.Code(), 10060);
        EXPECT_EQ(e.Message(), sys::SocketErrorMessage(10060));
        EXPECT_NE(e.Message().find("Socket Error # 10060"), std::string::npos);
        EXPECT_NE(e.Message().find("Connection timed out."), std::string::npos);
    }
    EXPECT_EQ(sink.data, "abc");
    EXPECT_EQ(recorder.events, "B100,W3,E");
}

const std::string kRequestTail =
    "Accept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

TEST(HttpClientRequests, DirectRequestIsExact) {
    ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
    HttpClient client;
    client.ProxyParams.ProxyPort = 3128;  // ignored without an address
    StringSink sink;
    client.Get(server.Url("/morvante/main.zip"), sink);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET /morvante/main.zip HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                               "\r\n" + kRequestTail + "\r\n");
}

TEST(HttpClientRequests, ThroughProxyTheTargetIsAbsolute) {
    struct Case {
        const char* url;
        const char* requestLine;
        const char* host;
    } cases[] = {
        {"http://downloads.invalid/morvante/main.zip", "GET http://downloads.invalid/morvante/main.zip HTTP/1.1",
         "downloads.invalid"},
        {"http://downloads.invalid:8080/morvante/data.zip", "GET http://downloads.invalid:8080/morvante/data.zip HTTP/1.1",
         "downloads.invalid:8080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ScriptedServer proxy({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
        HttpClient client;
        client.ProxyParams.ProxyServer = "127.0.0.1";
        client.ProxyParams.ProxyPort = proxy.Port();
        StringSink sink;
        client.Get(c.url, sink);
        EXPECT_EQ(sink.data, "ok");
        const auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], std::string(c.requestLine) + "\r\nHost: " + c.host + "\r\n" + kRequestTail + "\r\n");
    }
}

TEST(HttpClientRequests, ConnectionFailuresAreSocketErrors) {
    sys::ListenSocket closed = sys::ListenSocket::OnLoopback();
    const int32_t freePort = closed.Port();
    closed.Close();
    StringSink sink;
    auto failure = [&](HttpClient& client, const std::string& url) {
        try {
            client.Get(url, sink);
        } catch (const sys::SocketError& e) {
            EXPECT_EQ(e.Message(), sys::SocketErrorMessage(e.Code()));
            return e.Code();
        }
        ADD_FAILURE() << "no socket error for " << url;
        return 0;
    };
    HttpClient direct;
    EXPECT_EQ(failure(direct, "http://127.0.0.1:" + std::to_string(freePort) + "/f"), 10061);
    EXPECT_EQ(sys::SocketErrorMessage(10061).substr(0, 20), "Socket Error # 10061");
    EXPECT_EQ(failure(direct, "http://no-such-host.invalid/f"), 11001);

    HttpClient viaPortZero;
    viaPortZero.ProxyParams.ProxyServer = "127.0.0.1";
    viaPortZero.ProxyParams.ProxyPort = 0;
    const int zero = failure(viaPortZero, "http://downloads.invalid/f");
    EXPECT_TRUE(zero == 10061 || zero == 10049) << zero;

    HttpClient viaBadPort;
    viaBadPort.ProxyParams.ProxyServer = "127.0.0.1";
    viaBadPort.ProxyParams.ProxyPort = 70000;
    EXPECT_EQ(failure(viaBadPort, "http://downloads.invalid/f"), 10049);
    EXPECT_TRUE(sink.data.empty());
}

TEST(HttpClientRequests, MessagesOfTheCommonSocketErrors) {
#ifdef _WIN32
    const std::string lineBreak = "\r\n";
#else
    const std::string lineBreak = "\n";
#endif
    EXPECT_EQ(sys::SocketErrorMessage(11001), "Socket Error # 11001" + lineBreak + "Host not found.");
    EXPECT_EQ(sys::SocketErrorMessage(10061), "Socket Error # 10061" + lineBreak + "Connection refused.");
    EXPECT_EQ(sys::SocketErrorMessage(10060), "Socket Error # 10060" + lineBreak + "Connection timed out.");
    EXPECT_EQ(sys::SocketErrorMessage(10054), "Socket Error # 10054" + lineBreak + "Connection reset by peer.");
}

TEST(HttpClientRequests, CookieSetByOneAnswerGoesWithTheNextRequests) {
    ScriptedServer server({
        Exchange{"HTTP/1.1 200 OK\r\nSet-Cookie: session=abc123\r\nSet-cookie: bad=a\x01z\r\n"
                 "Set-Cookie: other=1; Path=/elsewhere\r\nSet-Cookie2: v2=\"q\"; Version=1\r\nContent-Length: 1\r\n\r\nD"},
        Exchange{"HTTP/1.1 404 Not Found\r\nSet-Cookie: late=yes\r\nContent-Length: 0\r\n\r\n"},
        Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
    });
    HttpClient client;
    StringSink sink;
    client.Get(server.Url("/morvante/DelZip179.dll"), sink);
    EXPECT_THROW(client.Get(server.Url("/morvante/main.zip"), sink), http::ProtocolError);
    client.Get(server.Url("/morvante/upgrade.zip"), sink);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nCookie: session=abc123; v2=q\r\n"), std::string::npos) << requests[1];
    EXPECT_NE(requests[2].find("\r\nCookie: session=abc123; v2=q; late=yes\r\n"), std::string::npos) << requests[2];
}

}  // namespace
}  // namespace kal
