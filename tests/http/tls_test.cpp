// The client over TLS: the scripted answers through a TLS front, the servers TLS must refuse,
// the tunnel through a proxy, and what an https:// request sends. Natively through OpenSSL, under
// Windows through Schannel.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "answer_cases.h"
#include "http/http_client.h"
#include "scripted_server.h"
#include "sys/certificate_strength.h"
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

// wine's Schannel (8 and 10) passes TLS's closing message on as an empty record, so that there
// the end of a connection cannot be told from a cut, and an answer that only the end ends is
// refused as cut short (README).
const bool kClosingMessageSeen = !test::UnderWine();

TEST_F(OverTls, AnswersAreTakenAsWithoutTls) {
    for (const test::AnswerCase& c : test::AnswerCases()) {
        SCOPED_TRACE(c.name);
        const std::string error = c.endedByTheClose && !kClosingMessageSeen ? test::kCut : c.error;
        ScriptedServer server({Exchange{c.answer}});
        TlsFront front(server.Port(), "localhost");
        HttpClient client;
        Recorder recorder;
        recorder.Attach(client);
        StringSink sink;
        EXPECT_EQ(Outcome(client, front.Url("/morvante/main.zip"), sink), error);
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
    const std::string closedByTls = kClosingMessageSeen ? "" : test::kCut;
    const std::string forged =
        "Cannot make a secure connection to localhost: an invalid TLS message arrived during the transfer.";
    const struct {
        const char* reason;
        std::string answer;
        TlsFront::Ending ending;
        std::string error;
    } cases[] = {
        {"closed by TLS: the body is whole", "HTTP/1.0 200 OK\r\n\r\nbody", TlsFront::Ending::Clean, closedByTls},
        {"only TCP closed: anyone on the way could have cut it", "HTTP/1.0 200 OK\r\n\r\nbody", TlsFront::Ending::Cut,
         test::kCut},
        {"a body of announced length ends before the close", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody",
         TlsFront::Ending::Cut, ""},
        {"a record of someone else's making in the middle of the body",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nbody", TlsFront::Ending::Forged, forged},
        {"the same where the body runs to the close", "HTTP/1.0 200 OK\r\n\r\nbody", TlsFront::Ending::Forged, forged},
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

// A server that TLS must refuse, and why.
struct Refusal {
    const char* reason;
    const char* certificate;  // nullptr: a plain HTTP server on the port
    const char* host;
    sys::TlsFailure failure;
    std::string text;
    TlsFront::Versions versions = TlsFront::Versions::Modern;
};

const std::string kInvalid = "the server's certificate is not valid.";

void ExpectRefused(const Refusal& c) {
    SCOPED_TRACE(c.reason);
    // What a web server says to a TLS hello that it takes for a request.
    ScriptedServer server({Exchange{"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", 0ms, true}});
    std::unique_ptr<TlsFront> front;
    if (c.certificate != nullptr) {
        TlsFront::Options options;
        options.certificate = c.certificate;
        options.versions = c.versions;
        front = std::make_unique<TlsFront>(server.Port(), options);
    }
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
    } catch (const Exception& e) {
        ADD_FAILURE() << "not refused by TLS: " << e.Message();
    }
    EXPECT_TRUE(sink.data.empty());
    EXPECT_EQ(recorder.events, "");
    EXPECT_EQ(client.ResponseCode(), -1);
    front.reset();
    // Schannel checks the certificate once the handshake is done, so the server may have seen
    // a connection; never a request.
    if (c.certificate != nullptr) {
        for (const std::string& request : server.Stop()) EXPECT_EQ(request, "") << "a request went to a refused server";
    }
}

TEST_F(OverTls, ServersThatTlsRefuses) {
    const Refusal cases[] = {
        {"self-signed", "self-signed", "localhost", sys::TlsFailure::UntrustedIssuer,
         "the server's certificate is not issued by a trusted authority."},
        {"issued for another name", "other-name", "localhost", sys::TlsFailure::WrongName,
         "the server's certificate was issued for another name."},
        {"an address where the certificate names localhost", "localhost", "127.0.0.1", sys::TlsFailure::WrongName,
         "the server's certificate was issued for another name."},
        {"expired", "expired", "localhost", sys::TlsFailure::Expired,
         "the server's certificate has expired or is not valid yet."},
        // Under the authority's own SHA-1 signature, which does not count.
        {"signed with MD5", "weak-md5", "localhost", sys::TlsFailure::Invalid, kInvalid},
        {"signed with SHA-1", "weak-sha1", "localhost", sys::TlsFailure::Invalid, kInvalid},
        {"a 1024-bit RSA key", "weak-rsa1024", "localhost", sys::TlsFailure::Invalid, kInvalid},
        {"plain HTTP on the port", nullptr, "localhost", sys::TlsFailure::Protocol,
         "the server does not speak TLS 1.2 or newer."},
        {"TLS 1.0 and 1.1 only", "localhost", "localhost", sys::TlsFailure::NoCommonVersion,
         "the server accepts none of the TLS versions this system offers.", TlsFront::Versions::OldOnly},
    };
    for (const Refusal& c : cases) ExpectRefused(c);
}

#ifndef _WIN32
// Natively the client is OpenSSL's, which judges signatures and keys by its own security level,
// not by the installer's list: there the test certificates go to the list directly.
bool IsStrong(const char* certificate) {
    const std::vector<std::string> ders = test::TestCertificates::Chain(certificate);
    sys::SimpleChain chain;
    for (const std::string& der : ders) chain.emplace_back(reinterpret_cast<const unsigned char*>(der.data()), der.size());
    return sys::IsStrongChain(std::span(&chain, 1));
}
#endif

// Signatures and keys off the installer's own list (sys/certificate_strength.h), each in a
// certificate for localhost.
TEST_F(OverTls, SignaturesAndKeysOffTheListAreRefused) {
    const struct {
        const char* reason;
        const char* certificate;
    } cases[] = {
        {"SHA-1 under the old OIW identifier of RSA with SHA", "weak-oiw-sha"},
        {"MD4 under the OIW identifier 1.3.14.3.2.2", "weak-oiw-md4"},
        {"MD4 under the OIW identifier 1.3.14.3.2.4", "weak-oiw-md4-2"},
        {"a 1024-bit RSA-PSS key", "weak-pss-rsa1024"},
        {"issued by an intermediate signed with SHA-1 under the OIW identifier", "weak-intermediate"},
        // Signatures that neither wine's chain engine verifies, so that there it refuses them
        // itself (README); Windows verifies them.
        {"signed with RSA and SHA-224", "weak-rsa-sha224"},
        {"signed with RSA-PSS, its hash left at SHA-1", "weak-pss-sha1"},
        {"signed with RSA-PSS and SHA-256, its mask made with SHA-1", "weak-pss-mgf1-sha1"},
        {"issued by an intermediate with a DSA key", "weak-dsa"},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        ExpectRefused({c.reason, c.certificate, "localhost", sys::TlsFailure::Invalid, kInvalid});
#else
        EXPECT_FALSE(IsStrong(c.certificate)) << c.reason;
#endif
    }
}

TEST_F(OverTls, WhatTheServerAsksFor) {
    TlsFront::Options tls13Only;
    tls13Only.versions = TlsFront::Versions::Tls13Only;
    TlsFront::Options clientCertificate;
    clientCertificate.asksForClientCertificate = true;
#ifdef _WIN32
    // Schannel is offered TLS 1.2 only (see tls_stream_win.cpp); OpenSSL speaks 1.3 as well.
    const std::string tls13Refused =
        "Cannot make a secure connection to localhost: the server accepts none of the TLS versions this system offers.";
#else
    const std::string tls13Refused;
#endif
    const struct {
        const char* reason;
        TlsFront::Options options;
        std::string error;
    } cases[] = {
        {"TLS 1.3 only", tls13Only, tls13Refused},
        {"a client certificate, which the installer does without", clientCertificate, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
        TlsFront front(server.Port(), c.options);
        HttpClient client;
        StringSink sink;
        EXPECT_EQ(Outcome(client, front.Url("/f"), sink), c.error);
        EXPECT_EQ(sink.data, c.error.empty() ? "ok" : "");
    }
}

TEST_F(OverTls, StrongSignaturesOfEveryKindPass) {
    // Neither wine's chain engine verifies RSA-PSS signatures, and refuses them (README).
    const std::string pss = test::UnderWine() ? "Cannot make a secure connection to localhost: " + kInvalid : "";
    const struct {
        const char* certificate;
        std::string error;
    } cases[] = {
        {"localhost", ""},  // RSA and SHA-256
        {"pss-sha256", pss},
        {"ecdsa-p256", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.certificate);
#ifndef _WIN32
        EXPECT_TRUE(IsStrong(c.certificate));
#endif
        ScriptedServer server({Exchange{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
        TlsFront front(server.Port(), c.certificate);
        HttpClient client;
        StringSink sink;
        EXPECT_EQ(Outcome(client, front.Url("/f"), sink), c.error);
        EXPECT_EQ(sink.data, c.error.empty() ? "ok" : "");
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
    // Servers that never finish the handshake: one that takes the connection and never answers
    // the hello; one that answers it a byte at a time, each well within the stall limit, where the
    // handshake as a whole gets no longer than one stall. (Its record announces 16 KiB; the server
    // gives up after 40 bytes, 4 s.)
    Exchange trickle{"\x16\x03\x03\x40\x00" + test::Repeat('x', 35), 0ms, true};
    trickle.trickle = 100ms;
    for (const Exchange& handshake : {Exchange{"", 3000ms}, trickle}) {
        SCOPED_TRACE(handshake.answer.empty() ? "silent" : "trickling");
        ScriptedServer server({handshake});
        HttpClient client;
        client.StallLimit = 500ms;
        StringSink sink;
        EXPECT_EQ(Outcome(client, "https://localhost:" + std::to_string(server.Port()) + "/f", sink),
                  sys::SocketErrorMessage(10060));
        server.Stop();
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
        {"an interim answer first: passed over as from a server",
         "HTTP/1.1 103 Early Hints\r\n\r\nHTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required", "", 407},
        {"the proxy's head is read by the server's rules",
         "HTTP/1.1 200 Connection established\r\nProxy-agent : relay\r\n\r\n",
         "The server's answer has white space between a header name and its colon: \"Proxy-agent : relay\".", "", -1},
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
