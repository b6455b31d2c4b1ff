#pragma once
#include <cstdint>
#include <string>

namespace kal::http {

// An absolute "http" or "https" URL taken apart.
struct Url {
    bool secure = false;  // "https": TLS, port 443 unless one is named
    std::string host;
    int32_t port = 80;
    std::string target;  // path and query, always starting with "/"

    // host, and ":" with the port only when it is not the scheme's own (80, or 443 for https)
    std::string Authority() const;
    std::string Path() const;  // target without its query
};

// Raises kal::Exception for anything but http://host[:port][/target] or the same with https://.
Url ParseUrl(const std::string& text);

}  // namespace kal::http
