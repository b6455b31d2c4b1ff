/*
 * Checks how ParseUrl reads scheme, port and path, what Authority() makes of them, and which texts
 * are refused. A missing port becomes the scheme's own, 80 or 443, and Authority() names a port
 * only where it differs from that.
 */
#include <gtest/gtest.h>

#include "http/url.h"
#include "sys/exception.h"

namespace kal::http {
namespace {

TEST(ParseUrl, SchemesAndTheirPorts) {
    const struct {
        const char* text;
        bool secure;
        int32_t port;
        const char* authority;  // what the Host header names
    } cases[] = {
        {"http://h.invalid/m/", false, 80, "h.invalid"},
        {"http://h.invalid:443/m/", false, 443, "h.invalid:443"},
        {"https://h.invalid/m/", true, 443, "h.invalid"},
        {"HTTPS://h.invalid:443/m/", true, 443, "h.invalid"},  // its own port is not named
        {"https://h.invalid:80/m/", true, 80, "h.invalid:80"},
        {"https://localhost:8443/m/", true, 8443, "localhost:8443"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Url url = ParseUrl(c.text);
        EXPECT_EQ(url.secure, c.secure);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.Authority(), c.authority);
        EXPECT_EQ(url.target, "/m/");
    }
    // In turn: another scheme, a single slash, no host, a scheme that merely begins like https,
    // and a port without a host.
    for (const char* bad : {"ftp://h.invalid/", "https:/h.invalid/", "https://", "httpsx://h.invalid/", "https://:443/"})
        EXPECT_THROW(ParseUrl(bad), Exception) << bad;
}

}  // namespace
}  // namespace kal::http
