#include "http/http_client.h"

#include <limits>

#include "http/answer.h"
#include "http/url.h"

namespace kal::http {

namespace {

class SocketSource : public ByteSource {
public:
    explicit SocketSource(sys::Socket& socket) : socket_(socket) {}
    size_t Read(void* buffer, size_t size) override { return socket_.Receive(buffer, size); }

private:
    sys::Socket& socket_;
};

int32_t Count32(uint64_t n) {
    constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(n > max ? max : n);
}

}  // namespace

void HttpClient::Get(const std::string& url, ByteSink& body) {
    responseCode_ = -1;
    responseText_.clear();
    const Url target = ParseUrl(url);
    const bool viaProxy = !ProxyParams.ProxyServer.empty();

    std::string request = "GET " + (viaProxy ? "http://" + target.Authority() + target.target : target.target) +
                          " HTTP/1.1\r\n";
    request += "Host: " + target.Authority() + "\r\n";
    request += std::string("Accept: ") + Accept + "\r\n";
    request += "Accept-Encoding: identity\r\n";
    request += std::string("User-Agent: ") + UserAgent + "\r\n";
    const std::string cookie = cookies_.HeaderFor(target);
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    request += "\r\n";

    sys::Socket socket = viaProxy ? sys::Socket::Connect(ProxyParams.ProxyServer, ProxyParams.ProxyPort, StallLimit)
                                  : sys::Socket::Connect(target.host, target.port, StallLimit);
    socket.SendAll(request.data(), request.size());

    SocketSource source(socket);
    AnswerReader reader(source);
    size_t budget = MaxHeaderBytes;
    AnswerHead head;
    for (;;) {
        head = ReadHead(reader, budget);
        for (const std::string& v : head.FindAll("Set-cookie")) cookies_.Store(v, false, target);
        for (const std::string& v : head.FindAll("Set-cookie2")) cookies_.Store(v, true, target);
        if (head.code != 100) break;
    }
    responseCode_ = head.code;
    responseText_ = head.statusLine;

    const bool accepted = head.code >= 200 && head.code <= 299 && head.Find("Location") == nullptr;
    const Framing framing = BodyFraming(head);
    std::string rejectedBody;
    const std::function<bool(const char*, size_t)> store = [&](const char* data, size_t size) {
        if (accepted) {
            body.Write(data, size);
        } else {
            if (size > MaxRejectedBody - rejectedBody.size()) return false;
            rejectedBody.append(data, size);
        }
        return true;
    };

    if (framing.kind != Framing::None) {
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
            // However a rejected answer's body ends, what the user reads is its status line.
            if (!accepted) throw ProtocolError(head.code, head.statusLine);
            throw;
        }
        if (OnWorkEnd) OnWorkEnd(*this, WorkMode::Read);
    }
    if (!accepted) throw ProtocolError(head.code, head.statusLine);
}

}  // namespace kal::http
