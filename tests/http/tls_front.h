#pragma once
// TLS servers in front of plain ones, for the tests: each connection is accepted with TLS by the
// relay process (tools/tls-relay.py) and its bytes are relayed, decrypted, to a backend on
// 127.0.0.1 and back, so that a scripted server's answers reach the client through TLS byte for
// byte. Natively the test program starts the relay with certificates of its own; under Windows
// the test run's servers started it (tools/test-servers.sh), and the prefix trusts its authority.
#include <cstdint>
#include <string>
#include <vector>

#include "sys/tcp_socket.h"

namespace kal::test {

// The throw-away authority and certificates of tools/test-certs.sh. Natively they are made in a
// temporary folder on first use and trusted by this process (SSL_CERT_FILE) until Remove; under
// Windows they are the test run's.
struct TestCertificates {
    static std::string Folder();  // made on first use
    static std::string Pem(const std::string& name) { return Folder() + "/" + name + ".pem"; }
    static std::string Key(const std::string& name) { return Folder() + "/" + name + ".key"; }
    // The DER of each certificate in NAME.pem (the server's, then its intermediate's, if any),
    // followed by the authority's.
    static std::vector<std::string> Chain(const std::string& name);
    // Also stops the relay.
    static void Remove();
};

// Whether this program runs under wine rather than on the system it was built for.
bool UnderWine();

class TlsFront {
public:
    // How the front ends a connection once its backend has closed: with TLS's closing message;
    // by dropping the TCP connection, as an attacker on the way could; or by slipping in a
    // record of its own making first.
    enum class Ending { Clean, Cut, Forged };
    // The TLS versions it speaks: 1.2 and 1.3; only 1.3; only 1.0 and 1.1.
    enum class Versions { Modern, Tls13Only, OldOnly };

    struct Options {
        std::string certificate = "localhost";  // a name of tools/test-certs.sh
        Ending ending = Ending::Clean;
        Versions versions = Versions::Modern;
        bool asksForClientCertificate = false;
    };

    TlsFront(uint16_t backendPort, const Options& options);
    TlsFront(uint16_t backendPort, const std::string& certificate, Ending ending = Ending::Clean);
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    uint16_t Port() const { return port_; }
    // https://localhost:<port> followed by path.
    std::string Url(const std::string& path) const;

private:
    sys::Socket order_;  // the front lives as long as this connection to the relay
    uint16_t port_ = 0;
};

// Where the relay takes its orders (platform part).
uint16_t RelayPort();

}  // namespace kal::test
