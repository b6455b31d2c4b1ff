#pragma once
// The installer's HTTP/1.1 client: one GET per call on a new connection, directly or through a
// proxy, the body streamed into a sink, with progress events and a cookie jar.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "http/answer.h"
#include "http/byte_sink.h"
#include "http/cookies.h"
#include "sys/ansi_text.h"
#include "sys/exception.h"
#include "sys/tcp_socket.h"

namespace kal::http {

class Connection;

enum class WorkMode { Read, Write };

// The server's answer was not accepted; the message is its status line as received.
class ProtocolError : public Exception {
public:
    ProtocolError(int code, const std::string& statusLine) : Exception(statusLine), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

class HttpClient {
public:
    static constexpr const char* Accept = "text/html, */*";
    static constexpr const char* UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // How much of a rejected answer's body is read before the error is raised.
    static constexpr size_t MaxRejectedBody = 1024 * 1024;

    struct {
        sys::AnsiText ProxyServer;  // host name or address; empty: connect directly
        int32_t ProxyPort = 0;      // used unchanged, 0 included
    } ProxyParams;

    // A receive that waits longer than this for a byte fails with "Socket Error # 10060".
    std::chrono::milliseconds StallLimit = sys::DefaultStallLimit;

    std::function<void(HttpClient& sender, WorkMode mode, int32_t workCountMax)> OnWorkBegin;
    std::function<void(HttpClient& sender, WorkMode mode, int32_t workCount)> OnWork;
    std::function<void(HttpClient& sender, WorkMode mode)> OnWorkEnd;

    // Stores a 2xx body in body and returns; raises sys::SocketError, ProtocolError for any
    // other status, a redirect or a "Location" header, and kal::Exception for a broken answer.
    // An https:// URL is fetched over TLS (through a tunnel when a proxy is set); a server that
    // TLS refuses raises sys::TlsError.
    void Get(const std::string& url, ByteSink& body);

    // Of the last answer: -1 when its status code is not a number, or before any answer.
    int ResponseCode() const { return responseCode_; }
    const std::string& ResponseText() const { return responseText_; }

    const CookieJar& Cookies() const { return cookies_; }

private:
    // CONNECT through the proxy; raises ProtocolError when the proxy does not open the tunnel.
    void OpenTunnel(Connection& connection, const Url& target);
    // The status line and headers of the answer after any interim answers; keeps the cookies they
    // set for cookieOrigin unless it is null.
    AnswerHead ReadFinalHead(AnswerReader& reader, const Url* cookieOrigin);
    // The body that head announces, with the progress events: into accepted, or (when null)
    // into memory up to MaxRejectedBody.
    void ReadBodyOf(AnswerReader& reader, const AnswerHead& head, ByteSink* accepted);

    int responseCode_ = -1;
    std::string responseText_;
    CookieJar cookies_;
};

}  // namespace kal::http
