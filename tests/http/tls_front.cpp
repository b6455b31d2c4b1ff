#include "tls_front.h"

#include <stdexcept>

namespace kal::test {

namespace {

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

}  // namespace

TlsFront::TlsFront(uint16_t backendPort, const Options& options)
    : order_(sys::Socket::Connect("127.0.0.1", RelayPort())) {
    const std::string order = "backend=" + std::to_string(backendPort) + " certificate=" + options.certificate +
                              " ending=" + Name(options.ending) + " versions=" + Name(options.versions) +
                              (options.asksForClientCertificate ? " client-certificate=ask" : "") + "\n";
    order_.SendAll(order.data(), order.size());
    std::string answer;
    char c;
    while (answer.size() < 200 && order_.Receive(&c, 1) == 1 && c != '\n') answer += c;
    if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("TlsFront: the relay answered \"" + answer + "\" to " + order);
    port_ = static_cast<uint16_t>(std::stoi(answer));
}

TlsFront::TlsFront(uint16_t backendPort, const std::string& certificate, Ending ending)
    : TlsFront(backendPort, Options{certificate, ending}) {}

std::string TlsFront::Url(const std::string& path) const { return "https://localhost:" + std::to_string(port_) + path; }

}  // namespace kal::test
