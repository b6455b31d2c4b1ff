/*
 * Orders TLS fronts from the relay over a local TCP connection, and reads the test certificates
 * out of their PEM files. The TlsFront constructor sends one line of key=value words and reads one
 * line back, the port that Url() then puts into addresses. The connection stays open in order_
 * after that, because closing it would end the front.
 */
#include "tls_front.h"

#include <fstream>
#include <stdexcept>

namespace kal::test {

namespace {

// Clean leaves the switch for the return below it, so that every path gives a word for the order
// line.
const char* Name(TlsFront::Ending ending) {
    switch (ending) {
    case TlsFront::Ending::Cut: return "cut";
    case TlsFront::Ending::Forged: return "forged";
    case TlsFront::Ending::Clean: break;
    }
    return "clean";
}

const char* Name(TlsFront::Versions versions) {
    switch (versions) {
    case TlsFront::Versions::Tls13Only: return "1.3";
    case TlsFront::Versions::OldOnly: return "old";
    case TlsFront::Versions::Modern: break;
    }
    return "modern";
}

// The certificates of a PEM file, decoded from base64.
std::vector<std::string> CertificatesIn(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> certificates;
    std::string line;
    bool inside = false;
    unsigned bits = 0, count = 0;
    while (std::getline(in, line)) {
        if (line.rfind("-----BEGIN CERTIFICATE-----", 0) == 0) {
            certificates.emplace_back();
            inside = true;
            bits = count = 0;
        } else if (line.rfind("-----END", 0) == 0) {
            inside = false;
        } else if (inside) {
            for (const char c : line) {
                const size_t value = alphabet.find(c);
                if (value == std::string::npos) continue;  // '=' and line ends
                // Each character brings 6 bits, and a byte is taken as soon as 8 are waiting. For
                // "TWFu" count goes 6, 12 to 4, 10 to 2, 8 to 0, which gives "Man". Bits already
                // used stay above count, where the mask hides them.
                bits = bits << 6 | static_cast<unsigned>(value);
                count += 6;
                if (count >= 8) {
                    count -= 8;
                    certificates.back() += static_cast<char>((bits >> count) & 0xff);
                }
            }
        }
    }
    return certificates;
}

}  // namespace

std::vector<std::string> TestCertificates::Chain(const std::string& name) {
    std::vector<std::string> chain = CertificatesIn(Pem(name));
    // at(0) throws if ca.pem holds no certificate.
    chain.push_back(CertificatesIn(Pem("ca")).at(0));
    return chain;
}

TlsFront::TlsFront(uint16_t backendPort, const Options& options)
    : order_(sys::Socket::Connect("127.0.0.1", RelayPort())) {
    const std::string order = "backend=" + std::to_string(backendPort) + " certificate=" + options.certificate +
                              " ending=" + Name(options.ending) + " versions=" + Name(options.versions) +
                              (options.asksForClientCertificate ? " client-certificate=ask" : "") + "\n";
    order_.SendAll(order.data(), order.size());
    // Read byte by byte up to the newline, the end of the connection or 200 characters, whichever
    // comes first.
    std::string answer;
    char c;
    while (answer.size() < 200 && order_.Receive(&c, 1) == 1 && c != '\n') answer += c;
    // Only digits count as a port. Anything else, or no answer, is thrown together with the order
    // that led to it.
    if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("TlsFront: the relay answered \"" + answer + "\" to " + order);
    port_ = static_cast<uint16_t>(std::stoi(answer));
}

// The options not named here keep their defaults: Modern versions and no client certificate asked
// for.
TlsFront::TlsFront(uint16_t backendPort, const std::string& certificate, Ending ending)
    : TlsFront(backendPort, Options{certificate, ending}) {}

std::string TlsFront::Url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }

}  // namespace kal::test
