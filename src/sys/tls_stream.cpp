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
    case TlsFailure::NoCommonVersion: return "the server accepts none of the TLS versions this system offers.";
    case TlsFailure::Handshake: return "the server and this system could not agree on a secure connection.";
    case TlsFailure::Interrupted: return "an invalid TLS message arrived during the transfer.";
    case TlsFailure::Protocol: break;
    }
    return "the server does not speak TLS 1.2 or newer.";
}

namespace record {
constexpr unsigned char Alert = 21, Handshake = 22;
constexpr unsigned char ProtocolVersionAlert = 70, ServerHello = 2;
constexpr int Tls12 = 0x0303;
}  // namespace record

}  // namespace

TlsFailure FailureOfReply(const unsigned char* reply, size_t size) {
    if (size == 0) return TlsFailure::Handshake;
    // Every TLS record starts with a type of 20 to 23 and major version 3.
    if (reply[0] < 20 || reply[0] > 23 || (size > 1 && reply[1] != 3)) return TlsFailure::Protocol;
    // A server that speaks none of the versions offered answers with this alert, or, when it
    // speaks only older ones and knows no better, with a hello of its own older version. Which
    // of the two a server does depends on it and on the hello, not on whether its versions are
    // older or newer than ours.
    if (reply[0] == record::Alert && size >= 7 && reply[6] == record::ProtocolVersionAlert)
        return TlsFailure::NoCommonVersion;
    if (reply[0] == record::Handshake && size >= 11 && reply[5] == record::ServerHello &&
        (reply[9] << 8 | reply[10]) < record::Tls12)
        return TlsFailure::NoCommonVersion;
    return TlsFailure::Handshake;
}

TlsError::TlsError(const std::string& host, TlsFailure reason)
    : Exception("Cannot make a secure connection to " + host + ": " + ReasonText(reason)), host_(host), reason_(reason) {}

}  // namespace kal::sys
