#pragma once
// TCP connections for the HTTP client and its tests. Failures raise SocketError with Windows'
// numbering on every build, so that the installer's messages read the same everywhere.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/exception.h"

namespace kal::sys {

namespace wsa {
inline constexpr int ConnectionAborted = 10053;
inline constexpr int ConnectionReset = 10054;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int AddressNotAvailable = 10049;
inline constexpr int HostNotFound = 11001;
}  // namespace wsa

// "Socket Error # <code>", a line break, and the short text for the code.
class SocketError : public Exception {
public:
    explicit SocketError(int code);
    int Code() const { return code_; }

private:
    int code_;
};

std::string SocketErrorMessage(int code);

// How long a receive may wait for its first byte before it fails with 10060.
inline constexpr std::chrono::milliseconds DefaultStallLimit{60000};

// A connected stream socket; move-only, closed by its destructor.
class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves the host (name or address) and tries its addresses in turn; the connect
    // time-out is the system's. A port outside 0..65535 fails with 10049.
    static Socket Connect(const std::string& host, int32_t port,
                          std::chrono::milliseconds stallLimit = DefaultStallLimit);

    bool IsOpen() const;
    void SendAll(const void* data, size_t size);
    // Up to size bytes; 0 when the peer has closed. Raises 10060 after the stall limit.
    size_t Receive(void* buffer, size_t size);
    // The same, and raises 10060 once the deadline has passed, also while bytes keep coming.
    size_t Receive(void* buffer, size_t size, std::chrono::steady_clock::time_point deadline);
    std::chrono::milliseconds StallLimit() const { return stallLimit_; }
    void Close();

private:
    friend class ListenSocket;
    // How long the next wait may last; raises 10060 when the deadline has passed.
    std::chrono::milliseconds WaitLimit(std::chrono::steady_clock::time_point deadline) const;
    intptr_t handle_ = -1;
    std::chrono::milliseconds stallLimit_ = DefaultStallLimit;
};

// A listening socket on 127.0.0.1 at a free port (servers in tests and benchmarks).
class ListenSocket {
public:
    ListenSocket() = default;
    ~ListenSocket();
    ListenSocket(ListenSocket&& other) noexcept;
    ListenSocket& operator=(ListenSocket&& other) noexcept;
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    static ListenSocket OnLoopback();
    uint16_t Port() const { return port_; }
    // Waits up to the given time for a client; raises 10060 when none came.
    Socket Accept(std::chrono::milliseconds wait);
    void Close();

private:
    intptr_t handle_ = -1;
    uint16_t port_ = 0;
};

}  // namespace kal::sys
