#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "sys/tcp_socket.h"

namespace kal::sys {

namespace {

int WsaCode(int err) {
    switch (err) {
    case EINTR: return 10004;
    case EACCES: case EPERM: return 10013;
    case EINVAL: return 10022;
    case EMFILE: case ENFILE: return 10024;
    case EAGAIN: return 10035;
    case ENOTSOCK: case EBADF: return 10038;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return wsa::AddressNotAvailable;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return wsa::ConnectionAborted;
    case ECONNRESET: case EPIPE: return wsa::ConnectionReset;
    case ENOBUFS: case ENOMEM: return 10055;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return wsa::TimedOut;
    case ECONNREFUSED: return wsa::ConnectionRefused;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return wsa::ConnectionAborted;
    }
}

[[noreturn]] void ThrowErrno() { throw SocketError(WsaCode(errno)); }

int ResolveCode(int gai) {
    switch (gai) {
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
    case EAI_SYSTEM: return WsaCode(errno);
    default: return wsa::HostNotFound;
    }
}

// Waits until fd is ready for the given events; false when the time ran out.
bool WaitFor(int fd, short events, std::chrono::milliseconds limit) {
    pollfd p{fd, events, 0};
    const long long ms = limit.count();
    for (;;) {
        const int r = poll(&p, 1, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) ThrowErrno();
    }
}

}  // namespace

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : handle_(other.handle_), stallLimit_(other.stallLimit_) { other.handle_ = -1; }

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        stallLimit_ = other.stallLimit_;
        other.handle_ = -1;
    }
    return *this;
}

Socket Socket::Connect(const std::string& host, int32_t port, std::chrono::milliseconds stallLimit) {
    if (port < 0 || port > 65535) throw SocketError(wsa::AddressNotAvailable);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (gai != 0) throw SocketError(ResolveCode(gai));
    int lastError = ECONNREFUSED;
    Socket s;
    s.stallLimit_ = stallLimit;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int r;
        do r = connect(fd, a->ai_addr, a->ai_addrlen);
        while (r != 0 && errno == EINTR);
        if (r == 0) {
            s.handle_ = fd;
            break;
        }
        lastError = errno;
        ::close(fd);
    }
    freeaddrinfo(found);
    if (s.handle_ < 0) throw SocketError(WsaCode(lastError));
    const int one = 1;
    setsockopt(static_cast<int>(s.handle_), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

bool Socket::IsOpen() const { return handle_ >= 0; }

void Socket::SendAll(const void* data, size_t size) {
    const int fd = static_cast<int>(handle_);
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, stallLimit_)) throw SocketError(wsa::TimedOut);
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            ThrowErrno();
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

size_t Socket::Receive(void* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
    const int fd = static_cast<int>(handle_);
    WaitLimit(deadline);
    // Waiting only when nothing is there saves a system call per block on a busy stream.
    for (;;) {
        const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowErrno();
        if (!WaitFor(fd, POLLIN, WaitLimit(deadline))) throw SocketError(wsa::TimedOut);
    }
}

void Socket::Close() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

ListenSocket::~ListenSocket() { Close(); }

ListenSocket::ListenSocket(ListenSocket&& other) noexcept : handle_(other.handle_), port_(other.port_) { other.handle_ = -1; }

ListenSocket& ListenSocket::operator=(ListenSocket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        port_ = other.port_;
        other.handle_ = -1;
    }
    return *this;
}

ListenSocket ListenSocket::OnLoopback() {
    ListenSocket l;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ThrowErrno();
    l.handle_ = fd;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) ThrowErrno();
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) ThrowErrno();
    l.port_ = ntohs(a.sin_port);
    return l;
}

Socket ListenSocket::Accept(std::chrono::milliseconds wait) {
    const int fd = static_cast<int>(handle_);
    if (!WaitFor(fd, POLLIN, wait)) throw SocketError(wsa::TimedOut);
    int c;
    do c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    while (c < 0 && errno == EINTR);
    if (c < 0) ThrowErrno();
    Socket s;
    s.handle_ = c;
    return s;
}

void ListenSocket::Close() {
    if (handle_ >= 0) {
        ::close(static_cast<int>(handle_));
        handle_ = -1;
    }
}

}  // namespace kal::sys
