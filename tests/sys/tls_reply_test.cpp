// Why a handshake failed, from the server's unencrypted reply: crafted records.
#include <gtest/gtest.h>

#include <string>

#include "sys/tls_stream.h"

namespace kal::sys {
namespace {

TlsFailure Of(const std::string& reply) {
    return FailureOfReply(reinterpret_cast<const unsigned char*>(reply.data()), reply.size());
}

// A record: type, version 3.3, length, body.
std::string Record(char type, const std::string& body) {
    return std::string{type, 3, 3, static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xff)} + body;
}

// The start of a ServerHello of the given minor version: type 2, a length, the version.
std::string ServerHello(char minor) { return Record(22, std::string{2, 0, 0, 70, 3, minor} + std::string(32, 'r')); }

TEST(TlsReply, SaysWhyTheHandshakeFailed) {
    const struct {
        const char* reason;
        std::string reply;
        TlsFailure failure;
    } cases[] = {
        {"nothing at all", "", TlsFailure::Handshake},
        {"a web server's answer", "HTTP/1.1 400 Bad Request\r\n", TlsFailure::Protocol},
        {"a mail server's greeting", "220 mail ESMTP\r\n", TlsFailure::Protocol},
        {"a first byte like a record's, then no version 3", std::string{22, 'x'}, TlsFailure::Protocol},
        {"alert protocol_version", Record(21, {2, 70}), TlsFailure::NoCommonVersion},
        {"alert handshake_failure", Record(21, {2, 40}), TlsFailure::Handshake},
        {"alert cut after its level", Record(21, {2, 70}).substr(0, 6), TlsFailure::Handshake},
        {"hello with TLS 1.1", ServerHello(2), TlsFailure::NoCommonVersion},
        {"hello with TLS 1.0", ServerHello(1), TlsFailure::NoCommonVersion},
        {"hello with TLS 1.2: something later failed", ServerHello(3), TlsFailure::Handshake},
        {"hello cut before its version", ServerHello(2).substr(0, 9), TlsFailure::Handshake},
    };
    for (const auto& c : cases) EXPECT_EQ(Of(c.reply), c.failure) << c.reason;
}

}  // namespace
}  // namespace kal::sys
