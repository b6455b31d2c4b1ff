#include "tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kal::test {

namespace {

std::string& CertificateFolder() {
    static std::string folder;
    return folder;
}

SSL_CTX* Context(void* p) { return static_cast<SSL_CTX*>(p); }

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string TestCertificates::Folder() {
    std::string& folder = CertificateFolder();
    if (folder.empty()) {
        char pattern[] = "/tmp/kal-tls-certs-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
        const std::string command = "bash '" KAL_SOURCE_DIR "/tools/test-certs.sh' '" + std::string(pattern) + "' >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("tools/test-certs.sh failed");
        folder = pattern;
        // The client trusts the system's roots; for OpenSSL the variable names them.
        setenv("SSL_CERT_FILE", (folder + "/ca.pem").c_str(), 1);
    }
    return folder;
}

void TestCertificates::Remove() {
    std::string& folder = CertificateFolder();
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
    unsetenv("SSL_CERT_FILE");
}

TlsFront::TlsFront(uint16_t backendPort, const std::string& certificate, Ending ending)
    : backendPort_(backendPort), ending_(ending) {
    // OpenSSL writes to the socket itself: a client that has gone must not end the test program.
    signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    context_ = ctx;
    if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, TestCertificates::Pem(certificate).c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, TestCertificates::Key(certificate).c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("TlsFront: cannot load " + certificate);
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (listener_ >= 0) close(listener_);
        SSL_CTX_free(ctx);
        throw std::runtime_error("TlsFront: cannot listen");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

TlsFront::~TlsFront() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
    SSL_CTX_free(Context(context_));
}

std::string TlsFront::Url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }

void TlsFront::Run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Relay(client);
        close(client);
    }
}

void TlsFront::Relay(int client) {
    SSL* ssl = SSL_new(Context(context_));
    SSL_set_fd(ssl, client);
    const int backend = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(backendPort_);
    // A client that refuses the certificate ends here; that is part of several tests.
    if (SSL_accept(ssl) == 1 && connect(backend, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        char block[16384];
        bool backendOpen = true;
        while (!stop_ && backendOpen) {
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            if (SSL_pending(ssl) == 0 && poll(fds, 2, 50) <= 0) continue;
            if (SSL_pending(ssl) > 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const int n = SSL_read(ssl, block, sizeof block);
                if (n > 0) {
                    if (!SendAll(backend, block, static_cast<size_t>(n))) break;
                } else if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ) {
                    break;  // the client has gone
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(backend, block, sizeof block, 0);
                if (n <= 0) backendOpen = false;
                else if (SSL_write(ssl, block, static_cast<int>(n)) <= 0) break;
            }
        }
        if (!backendOpen && ending_ == Ending::Clean) SSL_shutdown(ssl);
    }
    close(backend);
    SSL_free(ssl);
    ERR_clear_error();
}

}  // namespace kal::test
