#pragma once
// A TLS server in front of a plain one, for the native tests (OpenSSL): each connection is
// accepted with TLS and its bytes are relayed, decrypted, to a backend on 127.0.0.1 and back, so
// that a scripted server's answers reach the client through TLS byte for byte.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kal::test {

// A throw-away authority and certificates made by tools/test-certs.sh in a temporary folder, and
// trusted by this process (SSL_CERT_FILE) until Remove.
struct TestCertificates {
    static std::string Folder();  // made on first use
    static std::string Pem(const std::string& name) { return Folder() + "/" + name + ".pem"; }
    static std::string Key(const std::string& name) { return Folder() + "/" + name + ".key"; }
    static void Remove();
};

class TlsFront {
public:
    // How the front ends a connection once its backend has closed: with TLS's closing message,
    // or by dropping the TCP connection as an attacker on the way could.
    enum class Ending { Clean, Cut };

    // certificate: a name of TestCertificates (localhost, other-name, expired, self-signed).
    TlsFront(uint16_t backendPort, const std::string& certificate, Ending ending = Ending::Clean);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    uint16_t Port() const { return port_; }
    // https://localhost:<port> followed by path.
    std::string Url(const std::string& path) const;

private:
    void Run();
    void Relay(int client);

    uint16_t backendPort_;
    Ending ending_;
    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kal::test
