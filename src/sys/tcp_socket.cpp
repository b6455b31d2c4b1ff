#include "sys/tcp_socket.h"

namespace kal::sys {

namespace {

const char* ShortText(int code) {
    switch (code) {
    case 10004: return "Interrupted system call.";
    case 10013: return "Permission denied.";
    case 10022: return "Invalid argument.";
    case 10024: return "Too many open files.";
    case 10035: return "Resource temporarily unavailable.";
    case 10038: return "Socket operation on non-socket.";
    case 10048: return "Address already in use.";
    case 10049: return "Cannot assign requested address.";
    case 10050: return "Network is down.";
    case 10051: return "Network is unreachable.";
    case 10052: return "Net dropped connection or reset.";
    case 10053: return "Software caused connection abort.";
    case 10054: return "Connection reset by peer.";
    case 10055: return "No buffer space available.";
    case 10057: return "Socket is not connected.";
    case 10058: return "Cannot send or receive after socket is closed.";
    case 10060: return "Connection timed out.";
    case 10061: return "Connection refused.";
    case 10064: return "Host is down.";
    case 10065: return "No route to host.";
    case 10093: return "Network subsystem not initialized.";
    case 11001: return "Host not found.";
    case 11002: return "Non-authoritative response: host not found.";
    case 11003: return "Non-recoverable error.";
    case 11004: return "Valid name, no data record of requested type.";
    default: return "Unknown socket error.";
    }
}

#ifdef _WIN32
constexpr const char* LineBreak = "\r\n";
#else
constexpr const char* LineBreak = "\n";
#endif

}  // namespace

std::string SocketErrorMessage(int code) {
    return "Socket Error # " + std::to_string(code) + LineBreak + ShortText(code);
}

SocketError::SocketError(int code) : Exception(SocketErrorMessage(code)), code_(code) {}

std::chrono::milliseconds Socket::WaitLimit(std::chrono::steady_clock::time_point deadline) const {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) throw SocketError(wsa::TimedOut);
    if (left >= stallLimit_) return stallLimit_;
    return std::chrono::ceil<std::chrono::milliseconds>(left);
}

size_t Socket::Receive(void* buffer, size_t size) { return Receive(buffer, size, std::chrono::steady_clock::time_point::max()); }

}  // namespace kal::sys
