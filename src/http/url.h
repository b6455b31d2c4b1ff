#pragma once
#include <cstdint>
#include <string>

namespace kal::http {

// An absolute "http" URL taken apart.
struct Url {
    std::string host;
    int32_t port = 80;
    std::string target;  // path and query, always starting with "/"

    // host, and ":" with the port only when it is not 80
    std::string Authority() const;
    std::string Path() const;  // target without its query
};

// Raises kal::Exception for anything but http://host[:port][/target].
Url ParseUrl(const std::string& text);

}  // namespace kal::http
