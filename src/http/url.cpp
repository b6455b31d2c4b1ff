#include "http/url.h"

#include "sys/exception.h"
#include "sys/text.h"

namespace kal::http {

namespace {

[[noreturn]] void Invalid(const std::string& text) { throw Exception("Invalid URL: " + text); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return sys::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::string Url::Authority() const { return port == (secure ? 443 : 80) ? host : host + ":" + std::to_string(port); }

std::string Url::Path() const { return target.substr(0, target.find('?')); }

Url ParseUrl(const std::string& text) {
    const bool secure = StartsWithNoCase(text, "https://");
    if (!secure && !StartsWithNoCase(text, "http://")) Invalid(text);
    const std::string rest = text.substr(secure ? 8 : 7);
    const size_t slash = rest.find_first_of("/?#");
    const std::string authority = rest.substr(0, slash);
    std::string target = slash == std::string::npos ? "/" : rest.substr(slash);
    target = target.substr(0, target.find('#'));
    if (target.empty() || target[0] != '/') target.insert(0, "/");
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) Invalid(text);

    Url url;
    url.secure = secure;
    url.port = secure ? 443 : 80;
    url.target = target;
    const size_t colon = authority.rfind(':');
    url.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5) Invalid(text);
        int32_t value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9') Invalid(text);
            value = value * 10 + (c - '0');
        }
        if (value > 65535) Invalid(text);
        url.port = value;
    }
    if (url.host.empty()) Invalid(text);
    for (const char c : url.host)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '@' || c == '[' || c == ']') Invalid(text);
    return url;
}

}  // namespace kal::http
