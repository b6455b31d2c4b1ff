#include <gtest/gtest.h>

#include "http/cookies.h"

namespace kal::http {
namespace {

TEST(CookieJar, MatchingByDomainAndPath) {
    const std::time_t now = 1767225600;  // 2026-01-01
    const struct {
        const char* reason;
        const char* setOn;      // URL of the answer that set the cookie
        const char* header;
        bool version2;
        const char* requestTo;  // URL of the later request
        const char* sent;       // its Cookie header
    } cases[] = {
        {"plain cookie, same folder", "http://h.invalid/morvante/a.dll", "s=1", false, "http://h.invalid/morvante/b.zip", "s=1"},
        {"default path is the folder", "http://h.invalid/morvante/a.dll", "s=1", false, "http://h.invalid/other/b.zip", ""},
        {"host-only: not for a sub-domain", "http://h.invalid/a", "s=1", false, "http://x.h.invalid/a", ""},
        {"host compares without case", "http://H.Invalid/a", "s=1", false, "http://h.invalid/b", "s=1"},
        {"domain attribute covers sub-domains", "http://www.h.invalid/", "s=1; Domain=.h.invalid", false,
         "http://dl.h.invalid/f", "s=1"},
        {"domain of another site is refused", "http://www.h.invalid/", "s=1; Domain=other.invalid", false,
         "http://other.invalid/", ""},
        {"explicit path", "http://h.invalid/a/b", "s=1; Path=/x", false, "http://h.invalid/x/y", "s=1"},
        {"path matches only at a boundary", "http://h.invalid/a/b", "s=1; Path=/x", false, "http://h.invalid/xy", ""},
        {"max-age 0 is not kept", "http://h.invalid/", "s=1; Max-Age=0", false, "http://h.invalid/", ""},
        {"expired date is not kept", "http://h.invalid/", "s=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", false,
         "http://h.invalid/", ""},
        {"future date is kept", "http://h.invalid/", "s=1; expires=Fri, 01-Jan-2100 00:00:00 GMT", false,
         "http://h.invalid/", "s=1"},
        {"secure cookies never go over plain HTTP", "http://h.invalid/", "s=1; Secure", false, "http://h.invalid/", ""},
        {"secure cookie set over plain HTTP: not kept", "http://h.invalid/", "s=1; Secure", false, "https://h.invalid/", ""},
        {"secure cookie from HTTPS goes back on HTTPS", "https://h.invalid/", "s=1; Secure", false, "https://h.invalid/", "s=1"},
        {"... and never on plain HTTP", "https://h.invalid/", "s=1; secure", false, "http://h.invalid/", ""},
        {"a plain cookie from HTTPS also goes on plain HTTP", "https://h.invalid/", "s=1", false, "http://h.invalid/", "s=1"},
        {"control bytes: not kept", "http://h.invalid/", "s=a\x7f", false, "http://h.invalid/", ""},
        {"no name", "http://h.invalid/", "=v", false, "http://h.invalid/", ""},
        {"no equals sign", "http://h.invalid/", "garbage", false, "http://h.invalid/", ""},
        {"huge cookie: not kept", "http://h.invalid/", nullptr, false, "http://h.invalid/", ""},
        {"version 2: several, quoted", "http://h.invalid/", "a=\"1\"; Version=\"1\", b=\"2,3\"; Version=\"1\"", true,
         "http://h.invalid/", "a=1; b=2,3"},
    };
    const std::string huge = "big=" + std::string(CookieJar::MaxCookieBytes, 'v');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        CookieJar jar;
        jar.Store(c.header != nullptr ? c.header : huge, c.version2, ParseUrl(c.setOn), now);
        EXPECT_EQ(jar.HeaderFor(ParseUrl(c.requestTo)), c.sent);
    }
}

TEST(CookieJar, ReplacingDeletingOrderingAndBound) {
    const Url root = ParseUrl("http://h.invalid/");
    CookieJar jar;
    jar.Store("a=1", false, root);
    jar.Store("b=2; Path=/deep/er", false, root);
    jar.Store("c=3", false, root);
    jar.Store("a=4", false, root);  // replaces, keeps its place
    EXPECT_EQ(jar.HeaderFor(ParseUrl("http://h.invalid/deep/er/f")), "b=2; a=4; c=3");
    jar.Store("c=; Max-Age=0", false, root);
    EXPECT_EQ(jar.HeaderFor(root), "a=4");

    for (size_t i = 0; i < CookieJar::MaxCookies + 50; ++i) jar.Store("n" + std::to_string(i) + "=v", false, root);
    EXPECT_EQ(jar.Size(), CookieJar::MaxCookies);
    jar.Store("a=5", false, root);  // a kept cookie can still change
    EXPECT_EQ(jar.HeaderFor(root).substr(0, 3), "a=5");
}

}  // namespace
}  // namespace kal::http
