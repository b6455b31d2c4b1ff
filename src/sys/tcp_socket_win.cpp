#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "sys/tcp_socket.h"

namespace kal::sys {

namespace {

void EnsureWinsock() {
    struct Startup {
        int error;
        Startup() {
            WSADATA data;
            error = WSAStartup(MAKEWORD(2, 2), &data);
        }
        ~Startup() {
            if (error == 0) WSACleanup();
        }
    };
    static const Startup startup;
    if (startup.error != 0) throw SocketError(startup.error);
}

[[noreturn]] void ThrowLast() { throw SocketError(WSAGetLastError()); }

SOCKET S(intptr_t h) { return static_cast<SOCKET>(h); }

constexpr intptr_t None = static_cast<intptr_t>(INVALID_SOCKET);

// Waits until the socket is readable (or writable); false when the time ran out.
bool WaitFor(SOCKET s, bool forWrite, std::chrono::milliseconds limit) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv;
    tv.tv_sec = static_cast<long>(limit.count() / 1000);
    tv.tv_usec = static_cast<long>((limit.count() % 1000) * 1000);
    const int r = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv);
    if (r == SOCKET_ERROR) ThrowLast();
    return r > 0;
}

}  // namespace

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_), stallLimit_(other.stallLimit_) { other.handle_ = None; }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        stallLimit_ = other.stallLimit_;
        other.handle_ = None;
    }
    return *this;
}

Socket Socket::Connect(const std::string& host, int32_t port, std::chrono::milliseconds stallLimit) {
    EnsureWinsock();
    if (port < 0 || port > 65535) throw SocketError(wsa::AddressNotAvailable);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (gai != 0) throw SocketError(gai == WSATRY_AGAIN || gai == WSANO_RECOVERY || gai == WSANO_DATA ? gai : wsa::HostNotFound);
    int lastError = WSAECONNREFUSED;
    Socket s;
    s.stallLimit_ = stallLimit;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const SOCKET fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd == INVALID_SOCKET) {
            lastError = WSAGetLastError();
            continue;
        }
        if (connect(fd, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            s.handle_ = static_cast<intptr_t>(fd);
            break;
        }
        lastError = WSAGetLastError();
        closesocket(fd);
    }
    freeaddrinfo(found);
    if (s.handle_ == None) throw SocketError(lastError);
    const BOOL one = TRUE;
    setsockopt(S(s.handle_), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

bool Socket::IsOpen() const { return handle_ != None; }

void Socket::SendAll(const void* data, size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        if (!WaitFor(S(handle_), true, stallLimit_)) throw SocketError(wsa::TimedOut);
        const int chunk = size > 0x10000000u ? 0x10000000 : static_cast<int>(size);
        const int n = send(S(handle_), p, chunk, 0);
        if (n == SOCKET_ERROR) ThrowLast();
        p += n;
        size -= static_cast<size_t>(n);
    }
}

size_t Socket::Receive(void* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
    if (!WaitFor(S(handle_), false, WaitLimit(deadline))) throw SocketError(wsa::TimedOut);
    const int want = size > 0x10000000u ? 0x10000000 : static_cast<int>(size);
    const int n = recv(S(handle_), static_cast<char*>(buffer), want, 0);
    if (n == SOCKET_ERROR) ThrowLast();
    return static_cast<size_t>(n);
}

void Socket::Close() {
    if (handle_ != None) {
        closesocket(S(handle_));
        handle_ = None;
    }
}

ListenSocket::~ListenSocket() { Close(); }

ListenSocket::ListenSocket(ListenSocket&& other) noexcept : handle_(other.handle_), port_(other.port_) { other.handle_ = None; }

ListenSocket& ListenSocket::operator=(ListenSocket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        port_ = other.port_;
        other.handle_ = None;
    }
    return *this;
}

ListenSocket ListenSocket::OnLoopback() {
    EnsureWinsock();
    ListenSocket l;
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) ThrowLast();
    l.handle_ = static_cast<intptr_t>(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) ThrowLast();
    int len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) ThrowLast();
    l.port_ = ntohs(a.sin_port);
    return l;
}

Socket ListenSocket::Accept(std::chrono::milliseconds wait) {
    if (!WaitFor(S(handle_), false, wait)) throw SocketError(wsa::TimedOut);
    const SOCKET c = accept(S(handle_), nullptr, nullptr);
    if (c == INVALID_SOCKET) ThrowLast();
    Socket s;
    s.handle_ = static_cast<intptr_t>(c);
    return s;
}

void ListenSocket::Close() {
    if (handle_ != None) {
        closesocket(S(handle_));
        handle_ = None;
    }
}

}  // namespace kal::sys
