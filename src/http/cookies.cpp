#include "http/cookies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "sys/text.h"

namespace kal::http {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

bool HasControlBytes(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

bool DomainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(const std::string& requestPath, const std::string& cookiePath) {
    if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string DefaultPath(const std::string& requestPath) {
    const size_t last = requestPath.rfind('/');
    if (last == std::string::npos || last == 0) return "/";
    return requestPath.substr(0, last);
}

// Splits at separator outside double quotes.
std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (const char c : s) {
        if (c == '"') quoted = !quoted;
        if (c == separator && !quoted) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and its older forms); false when unreadable.
bool ParseDate(const std::string& text, std::time_t& out) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
    std::string token;
    auto take = [&](const std::string& t) {
        if (t.empty()) return;
        if (t.find(':') != std::string::npos) {
            if (std::sscanf(t.c_str(), "%2d:%2d:%2d", &hour, &minute, &second) < 2) hour = -1;
            return;
        }
        if (std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            if (t.size() <= 2 && day < 0) day = std::stoi(t);
            else if (t.size() <= 4) year = std::stoi(t);
            return;
        }
        const std::string l = sys::AsciiLower(t.substr(0, 3));
        for (int m = 0; m < 12; ++m)
            if (l == months[m]) month = m + 1;
    };
    for (const char c : text) {
        if (c == ' ' || c == ',' || c == '-' || c == '\t') {
            take(token);
            token.clear();
        } else {
            token += c;
        }
    }
    take(token);
    if (year >= 0 && year < 70) year += 2000;
    else if (year >= 70 && year < 100) year += 1900;
    if (day < 1 || day > 31 || month < 1 || year < 1601 || hour < 0 || hour > 23) return false;
    // Days since 1970-01-01 of a civil date.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
    const long long seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    // A 32-bit time_t (the i686 runtime) ends in 2038: later dates mean "far in the future".
    constexpr long long latest = static_cast<long long>(std::numeric_limits<std::time_t>::max());
    constexpr long long earliest = static_cast<long long>(std::numeric_limits<std::time_t>::min());
    out = static_cast<std::time_t>(seconds > latest ? latest : seconds < earliest ? earliest : seconds);
    return true;
}

}  // namespace

void CookieJar::Store(const std::string& header, bool version2, const Url& url, std::time_t now) {
    if (!version2) {
        StoreOne(header, false, url, now);
        return;
    }
    for (const std::string& one : Split(header, ',')) StoreOne(one, true, url, now);
}

void CookieJar::StoreOne(const std::string& text, bool version2, const Url& url, std::time_t now) {
    if (text.size() > MaxCookieBytes || HasControlBytes(text)) return;
    const std::vector<std::string> parts = Split(text, ';');
    const size_t eq = parts[0].find('=');
    if (eq == std::string::npos) return;
    Cookie c;
    c.name = Trim(parts[0].substr(0, eq));
    c.value = Trim(parts[0].substr(eq + 1));
    if (version2) c.value = Unquote(c.value);
    if (c.name.empty() || c.name[0] == '$') return;

    const std::string host = sys::AsciiLower(url.host);
    c.domain = host;
    c.path = DefaultPath(url.Path());
    bool expired = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t e = parts[i].find('=');
        const std::string key = sys::AsciiLower(Trim(parts[i].substr(0, e)));
        const std::string value = e == std::string::npos ? "" : Unquote(Trim(parts[i].substr(e + 1)));
        if (key == "domain" && !value.empty()) {
            std::string d = sys::AsciiLower(value);
            if (d[0] == '.') d.erase(0, 1);
            if (d.empty() || !DomainMatches(host, d)) return;
            c.domain = d;
            c.hostOnly = false;
        } else if (key == "path" && !value.empty() && value[0] == '/') {
            c.path = value;
        } else if (key == "max-age") {
            char* end = nullptr;
            const long long seconds = std::strtoll(value.c_str(), &end, 10);
            if (!value.empty() && *end == '\0' && seconds <= 0) expired = true;
        } else if (key == "expires") {
            std::time_t when;
            if (ParseDate(value, when) && when <= now) expired = true;
        } else if (key == "secure") {
            // Only a secure answer may set what only secure requests send back.
            if (!url.secure) return;
            c.secure = true;
        }
    }

    auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& k) {
        return k.name == c.name && k.domain == c.domain && k.path == c.path;
    });
    if (same != cookies_.end()) {
        if (expired) {
            cookies_.erase(same);
            return;
        }
        c.created = same->created;
        *same = c;
        return;
    }
    if (expired || cookies_.size() >= MaxCookies) return;
    c.created = counter_++;
    cookies_.push_back(c);
}

std::string CookieJar::HeaderFor(const Url& url) const {
    const std::string host = sys::AsciiLower(url.host);
    const std::string path = url.Path();
    std::vector<const Cookie*> matching;
    for (const Cookie& c : cookies_) {
        const bool domainOk = c.hostOnly ? host == c.domain : DomainMatches(host, c.domain);
        if (domainOk && PathMatches(path, c.path) && (url.secure || !c.secure)) matching.push_back(&c);
    }
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie* a, const Cookie* b) {
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string header;
    for (const Cookie* c : matching) {
        if (!header.empty()) header += "; ";
        header += c->name + "=" + c->value;
    }
    return header;
}

}  // namespace kal::http
