#pragma once
// The cookies that answers set, kept for the rest of the run and sent back where they match.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "http/url.h"

namespace kal::http {

class CookieJar {
public:
    static constexpr size_t MaxCookies = 300;
    static constexpr size_t MaxCookieBytes = 4096;

    // One "Set-cookie" value, or one "Set-cookie2" value (which may hold several cookies),
    // from the answer to a request for url. Cookies that are malformed, carry control bytes,
    // are too large or do not belong to the host are dropped; so is everything beyond
    // MaxCookies, and a Secure cookie that came over plain HTTP.
    void Store(const std::string& header, bool version2, const Url& url, std::time_t now = std::time(nullptr));

    // The value of the "Cookie" header for a request, or empty when no cookie matches. Secure
    // cookies match https:// requests only.
    std::string HeaderFor(const Url& url) const;

    size_t Size() const { return cookies_.size(); }

private:
    struct Cookie {
        std::string name, value, domain, path;
        bool hostOnly = true;
        bool secure = false;
        uint64_t created = 0;
    };
    void StoreOne(const std::string& text, bool version2, const Url& url, std::time_t now);
    std::vector<Cookie> cookies_;
    uint64_t counter_ = 0;
};

}  // namespace kal::http
