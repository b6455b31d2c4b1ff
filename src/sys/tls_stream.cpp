#include "sys/tls_stream.h"

namespace kal::sys {

namespace {

const char* ReasonText(TlsFailure reason) {
    switch (reason) {
    case TlsFailure::UntrustedIssuer: return "the server's certificate is not issued by a trusted authority.";
    case TlsFailure::Expired: return "the server's certificate has expired or is not valid yet.";
    case TlsFailure::WrongName: return "the server's certificate was issued for another name.";
    case TlsFailure::Revoked: return "the server's certificate has been revoked.";
    case TlsFailure::Invalid: return "the server's certificate is not valid.";
    case TlsFailure::Protocol: break;
    }
    return "the server does not speak TLS 1.2 or newer.";
}

}  // namespace

TlsError::TlsError(const std::string& host, TlsFailure reason)
    : Exception("Cannot make a secure connection to " + host + ": " + ReasonText(reason)), host_(host), reason_(reason) {}

}  // namespace kal::sys
