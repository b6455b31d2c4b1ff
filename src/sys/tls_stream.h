#pragma once
// TLS over a connected socket, through the operating system's own TLS stack: the handshake, the
// check of the server's certificate chain against the system's trusted roots and of its name
// against the host, then encrypted sending and receiving. TLS 1.2 or newer only, and there is
// no way to skip the checks.
#include <cstddef>
#include <memory>
#include <string>

#include "sys/exception.h"
#include "sys/tcp_socket.h"

namespace kal::sys {

// Why a server was refused, in the terms a user can pass on.
enum class TlsFailure {
    UntrustedIssuer,  // its chain ends in no trusted root (a self-signed certificate included)
    Expired,          // a certificate of its chain is outside its validity period
    WrongName,        // its certificate was issued for another name than the host
    Revoked,          // its issuer has revoked its certificate
    Invalid,          // any other fault of its certificate (usage, signature, a weak signature or key, ...)
    Protocol,         // it speaks no TLS at all: another protocol on the port
    NoCommonVersion,  // it speaks none of the TLS versions offered (older ones only, or only newer)
    Handshake,        // the handshake failed otherwise: an alert, a broken message, the connection closed
    Interrupted,      // after the handshake, a record that failed its check or that is refused
};

// Why a handshake failed, read from the server's unencrypted reply that the TLS stack stopped at
// (the stacks' own codes differ between systems and say less).
TlsFailure FailureOfReply(const unsigned char* reply, size_t size);

class TlsError : public Exception {
public:
    TlsError(const std::string& host, TlsFailure reason);
    const std::string& Host() const { return host_; }
    TlsFailure Reason() const { return reason_; }

private:
    std::string host_;
    TlsFailure reason_;
};

// An encrypted connection; move-only, closed by its destructor.
class TlsStream {
public:
    TlsStream();
    ~TlsStream();
    TlsStream(TlsStream&& other) noexcept;
    TlsStream& operator=(TlsStream&& other) noexcept;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Takes over the socket and runs the handshake with host (also sent as the server's name),
    // then checks the server's certificate. Raises TlsError when the server is refused and
    // SocketError when the connection fails. The socket's stall limit applies to every wait, and
    // to the handshake as a whole: a server that trickles its bytes cannot hold on for longer.
    static TlsStream Open(Socket socket, const std::string& host);

    void SendAll(const void* data, size_t size);
    // Up to size bytes; 0 once the peer has ended the stream.
    size_t Receive(void* buffer, size_t size);
    // After Receive gave 0: whether the peer ended with TLS's own closing message. Without it
    // only the TCP connection ended, which anyone on the way can bring about: what should have
    // come after is unknown.
    bool EndedCleanly() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kal::sys
