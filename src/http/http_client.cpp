#include "http/http_client.h"

#include <limits>

#include "http/connection.h"
#include "http/url.h"
#include "sys/text.h"

namespace kal::http {

namespace {

int32_t Count32(uint64_t n) {
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(n > max ? max : n);
}

bool IsSuccess(int code) { return code >= 200 && code <= 299; }

}  // namespace

void HttpClient::Get(const std::string& url, ByteSink& body) {
    responseCode_ = -1;
    responseText_.clear();
    const Url target = ParseUrl(url);
    const bool viaProxy = !ProxyParams.ProxyServer.empty();
    // Through a proxy a plain request names the whole URL; a secure one goes through a tunnel to
    // the server and is sent as to the server itself.
    const bool absoluteForm = viaProxy && !target.secure;

    std::string request = "GET " + (absoluteForm ? "http://" + target.Authority() + target.target : target.target) +
                          " HTTP/1.1\r\n";
    request += "Host: " + target.Authority() + "\r\n";
    request += std::string("Accept: ") + Accept + "\r\n";
    request += "Accept-Encoding: identity\r\n";
    request += std::string("User-Agent: ") + UserAgent + "\r\n";
    const std::string cookie = cookies_.HeaderFor(target);
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    request += "\r\n";

    Connection connection(viaProxy ? sys::Socket::Connect(sys::AnsiToUtf8(ProxyParams.ProxyServer), ProxyParams.ProxyPort,
                                                          StallLimit)
                                   : sys::Socket::Connect(target.host, target.port, StallLimit));
    if (target.secure) {
        if (viaProxy) OpenTunnel(connection, target);
        connection.StartTls(target.host);
    }
    connection.SendAll(request.data(), request.size());

    AnswerReader reader(connection);
    const AnswerHead head = ReadFinalHead(reader, &target);
    const bool accepted = IsSuccess(head.code) && head.Find("Location") == nullptr;
    ReadBodyOf(reader, head, accepted ? &body : nullptr);
    if (!accepted) throw ProtocolError(head.code, head.statusLine);
}

void HttpClient::OpenTunnel(Connection& connection, const Url& target) {
    const std::string authority = target.host + ":" + std::to_string(target.port);
    const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    connection.SendAll(request.data(), request.size());
    AnswerReader reader(connection);
    // The proxy's cookies are not the server's.
    const AnswerHead head = ReadFinalHead(reader, nullptr);
    if (!IsSuccess(head.code)) {
        ReadBodyOf(reader, head, nullptr);
        throw ProtocolError(head.code, head.statusLine);
    }
    // The server speaks only after our hello: bytes already here came from the proxy.
    if (reader.Buffered() > 0) throw Exception("The proxy sent data before the tunnel was open.");
}

AnswerHead HttpClient::ReadFinalHead(AnswerReader& reader, const Url* cookieOrigin) {
    size_t budget = MaxHeaderBytes;
    AnswerHead head;
    for (;;) {
        head = ReadHead(reader, budget);
        if (cookieOrigin != nullptr) {
            for (const std::string& v : head.FindAll("Set-cookie")) cookies_.Store(v, false, *cookieOrigin);
            for (const std::string& v : head.FindAll("Set-cookie2")) cookies_.Store(v, true, *cookieOrigin);
        }
        if (!IsInterim(head.code)) break;
    }
    responseCode_ = head.code;
    responseText_ = head.statusLine;
    return head;
}

void HttpClient::ReadBodyOf(AnswerReader& reader, const AnswerHead& head, ByteSink* accepted) {
    std::string rejectedBody;
    const std::function<bool(const char*, size_t)> store = [&](const char* data, size_t size) {
        if (accepted != nullptr) {
            accepted->Write(data, size);
        } else {
            if (size > MaxRejectedBody - rejectedBody.size()) return false;
            rejectedBody.append(data, size);
        }
        return true;
    };

    try {
        const Framing framing = BodyFraming(head);
        if (framing.kind == Framing::None) return;
        if (OnWorkBegin) OnWorkBegin(*this, WorkMode::Read, Count32(framing.kind == Framing::Length ? framing.length : 0));
        uint64_t count = 0;
        try {
            ReadBody(reader, framing, [&](const char* data, size_t size) {
                if (!store(data, size)) return false;
                count += size;
                if (OnWork) OnWork(*this, WorkMode::Read, Count32(count));
                return true;
            });
        } catch (...) {
            if (OnWorkEnd) OnWorkEnd(*this, WorkMode::Read);
            throw;
        }
        if (OnWorkEnd) OnWorkEnd(*this, WorkMode::Read);
    } catch (const Exception&) {
        // However a rejected answer's body is framed or ends, what the user reads is its status line.
        if (accepted == nullptr) throw ProtocolError(head.code, head.statusLine);
        throw;
    }
}

}  // namespace kal::http
