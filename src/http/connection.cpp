#include "http/connection.h"

#include "sys/exception.h"

namespace kal::http {

void Connection::StartTls(const std::string& host) {
    tls_ = sys::TlsStream::Open(std::move(socket_), host);
    secure_ = true;
}

void Connection::SendAll(const void* data, size_t size) {
    if (secure_) tls_.SendAll(data, size);
    else socket_.SendAll(data, size);
}

size_t Connection::Read(void* buffer, size_t size) {
    if (!secure_) return socket_.Receive(buffer, size);
    const size_t n = tls_.Receive(buffer, size);
    // Without TLS's closing message the end may have been made by anyone on the way, and a body
    // that runs to the close would be taken whole when it is not.
    if (n == 0 && !tls_.EndedCleanly()) throw Exception(CutShortMessage);
    return n;
}

}  // namespace kal::http
