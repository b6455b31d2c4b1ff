#pragma once
// The connection under one request: TCP to the server or the proxy, with TLS on it for an
// https:// URL. The answer is read from it like from any other byte source.
#include <cstddef>
#include <string>

#include "http/answer.h"
#include "sys/tcp_socket.h"
#include "sys/tls_stream.h"

namespace kal::http {

class Connection : public ByteSource {
public:
    explicit Connection(sys::Socket socket) : socket_(std::move(socket)) {}

    // From here on everything goes through TLS with host (see sys::TlsStream::Open).
    void StartTls(const std::string& host);

    void SendAll(const void* data, size_t size);
    // Raises CutShortMessage when a TLS stream stops without its closing message.
    size_t Read(void* buffer, size_t size) override;

private:
    sys::Socket socket_;
    sys::TlsStream tls_;
    bool secure_ = false;
};

}  // namespace kal::http
