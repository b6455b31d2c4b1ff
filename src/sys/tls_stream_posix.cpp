// TLS through OpenSSL. The records pass through memory buffers and the socket's own send and
// receive, so that the stall limit and the socket's error numbering hold as without TLS.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "sys/tls_stream.h"

namespace kal::sys {

namespace {

// Runs TLS over a connected socket while OpenSSL never touches the socket: encrypted bytes wait in
// two memory BIOs, and this code carries them across. Open, SendAll and Receive each repeat an SSL
// call, and when one does not succeed, Serve sends what waits in toPeer and, if OpenSSL wants
// input, fills fromPeer from the socket. Open has to come first, since it creates the Impl that
// the others dereference. Once the stream has ended, Receive keeps returning 0 and EndedCleanly
// tells how it ended.
constexpr size_t BlockBytes = 16 * 1024;

TlsFailure FailureOfVerification(long result) {
    switch (result) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    // OpenSSL gives this when the chain is a single certificate whose issuer it lacks, so it
    // counts as a missing issuer, not a bad signature.
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        return TlsFailure::UntrustedIssuer;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return TlsFailure::Expired;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return TlsFailure::WrongName;
    case X509_V_ERR_CERT_REVOKED:
        return TlsFailure::Revoked;
    default:
        return TlsFailure::Invalid;
    }
}

bool IsIpAddress(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

struct TlsStream::Impl {
    Socket socket;
    std::string host;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* fromPeer = nullptr;  // owned by ssl
    BIO* toPeer = nullptr;    // owned by ssl
    bool peerClosed = false, ended = false, endedCleanly = false;
    // Until the handshake is done: its end, and the start of the server's reply, which says why
    // it failed (see FailureOfReply).
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::string reply;

    ~Impl() {
        // Also frees both BIOs once SSL_set_bio has handed them over. Null is accepted, so a
        // half-built Impl can be destroyed.
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }

    [[noreturn]] void Fail(TlsFailure reason) const {
        // OpenSSL's error queue belongs to the thread; entries left behind could mislead a later
        // SSL_get_error.
        ERR_clear_error();
        throw TlsError(host, reason);
    }

    void Flush() {
        char block[BlockBytes];
        int n;
        while ((n = BIO_read(toPeer, block, sizeof block)) > 0) socket.SendAll(block, static_cast<size_t>(n));
    }

    void Fill() {
        char block[BlockBytes];
        const size_t n = socket.Receive(block, sizeof block, deadline);
        if (n == 0) {
            peerClosed = true;
            // An empty memory BIO normally asks for a retry. From here on it reports end of file,
            // after any bytes still in it have been read.
            BIO_set_mem_eof_return(fromPeer, 0);
            return;
        }
        // Keeps 16 bytes at most: blocks of 10 and 100 bytes add 10 and then 6. FailureOfReply
        // reads no further than the eleventh.
        if (reply.size() < 16) reply.append(block, std::min<size_t>(n, 16 - reply.size()));
        BIO_write(fromPeer, block, static_cast<int>(n));
    }

    // Handles what an SSL call that returned r wants; false when the call should not be repeated.
    bool Serve(int r) {
        const int error = SSL_get_error(ssl, r);
        // Has to come before Fill: the server may be waiting for these bytes while we wait for its
        // answer. On failure it also sends any alert.
        Flush();
        if (error == SSL_ERROR_WANT_READ && !peerClosed) {
            Fill();
            // True even if Fill met the end of the connection: the repeated SSL call then reports
            // that end itself.
            return true;
        }
        return error == SSL_ERROR_WANT_WRITE;
    }
};

TlsStream::TlsStream() = default;
TlsStream::~TlsStream() = default;
TlsStream::TlsStream(TlsStream&& other) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&& other) noexcept = default;

TlsStream TlsStream::Open(Socket socket, const std::string& host) {
    TlsStream stream;
    stream.impl_ = std::make_unique<Impl>();
    Impl& s = *stream.impl_;
    s.socket = std::move(socket);
    s.host = host;
    s.ctx = SSL_CTX_new(TLS_client_method());
    if (s.ctx == nullptr) throw Exception("Secure connections are not available on this system.");
    SSL_CTX_set_min_proto_version(s.ctx, TLS1_2_VERSION);
    // The system's trusted roots (OpenSSL's own places, or SSL_CERT_FILE / SSL_CERT_DIR).
    SSL_CTX_set_default_verify_paths(s.ctx);
    // With no callback, a certificate that fails verification makes SSL_connect fail, so Open
    // cannot return a stream for it.
    SSL_CTX_set_verify(s.ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(s.ctx, SSL_OP_NO_RENEGOTIATION);
    s.ssl = SSL_new(s.ctx);
    s.fromPeer = BIO_new(BIO_s_mem());
    s.toPeer = BIO_new(BIO_s_mem());
    if (s.ssl == nullptr || s.fromPeer == nullptr || s.toPeer == nullptr) {
        // Until SSL_set_bio the BIOs belong to nobody, and the destructor of Impl would not free
        // them.
        BIO_free(s.fromPeer);
        BIO_free(s.toPeer);
        throw Exception("Secure connections are not available on this system.");
    }
    SSL_set_bio(s.ssl, s.fromPeer, s.toPeer);
    X509_VERIFY_PARAM* param = SSL_get0_param(s.ssl);
    if (IsIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        // A wildcard must fill a whole label: "*" can stand for "www", but "w*" cannot.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        SSL_set_tlsext_host_name(s.ssl, host.c_str());
    }

    // The whole handshake gets the time of one stall.
    s.deadline = std::chrono::steady_clock::now() + s.socket.StallLimit();
    for (;;) {
        const int r = SSL_connect(s.ssl);
        if (r == 1) break;
        if (!s.Serve(r)) {
            // Stays X509_V_OK when the handshake broke off before a certificate was judged; then
            // the server's first bytes give the reason.
            const long verified = SSL_get_verify_result(s.ssl);
            s.Fail(verified != X509_V_OK ? FailureOfVerification(verified)
                                         : FailureOfReply(reinterpret_cast<const unsigned char*>(s.reply.data()), s.reply.size()));
        }
    }
    s.Flush();
    s.deadline = std::chrono::steady_clock::time_point::max();
    return stream;
}

void TlsStream::SendAll(const void* data, size_t size) {
    Impl& s = *impl_;
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // 40000 bytes go out as 16384, 16384 and 7232.
        const int chunk = size > BlockBytes ? static_cast<int>(BlockBytes) : static_cast<int>(size);
        const int r = SSL_write(s.ssl, p, chunk);
        if (r > 0) {
            s.Flush();
            p += r;
            size -= static_cast<size_t>(r);
        } else if (!s.Serve(r)) {
            s.Fail(TlsFailure::Interrupted);
        }
    }
}

size_t TlsStream::Receive(void* buffer, size_t size) {
    Impl& s = *impl_;
    if (s.ended) return 0;
    const int want = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
    for (;;) {
        const int r = SSL_read(s.ssl, buffer, want);
        if (r > 0) return static_cast<size_t>(r);
        // Kept for the test after Serve, which returns only whether to repeat the call.
        const int error = SSL_get_error(s.ssl, r);
        if (error == SSL_ERROR_ZERO_RETURN) {
            s.ended = s.endedCleanly = true;
            return 0;
        }
        if (s.Serve(r)) continue;
        // Depending on its version, OpenSSL reports a missing closing message in either of these
        // ways. Other errors still fail, even when the peer has closed.
        if (s.peerClosed && (error == SSL_ERROR_SYSCALL || ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)) {
            // The TCP connection ended without TLS's closing message.
            ERR_clear_error();
            s.ended = true;
            return 0;
        }
        s.Fail(TlsFailure::Interrupted);
    }
}

bool TlsStream::EndedCleanly() const { return impl_->ended && impl_->endedCleanly; }

}  // namespace kal::sys
