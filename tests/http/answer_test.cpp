#include <gtest/gtest.h>

#include "http/answer.h"

namespace kal::http {
namespace {

// The code of an HTTP/1.x status line: "HTTP/1.", a digit, a space and three digits, then a space
// or the end. Beside some rows, what curl 7.88.1 reads there.
TEST(StatusCode, ThreeDigitsOfAnHttp1StatusLine) {
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1 404", 404},                // no reason phrase
        {"HTTP/1.1 200 ", 200},               // an empty one
        {"HTTP/1.0 503 Service Unavailable", 503},
        {"HTTP/1.2 299 Odd", 299},            // a later 1.x: curl refuses it
        {"HTTP/1.1 2x0 OK", -1},
        {"HTTP/1.1  200 OK", -1},            // the second field is the empty one; curl: 200
        {"HTTP/1.1", -1},
        {"", -1},
        {"HTTP/1.1 99999999999 Big", -1},
        {"HTTP/1.1 +200 OK", -1},
        {"HTTP/1.1 -200 OK", -1},
        {"HTTP/1.1 0200 OK", -1},            // curl: "Unsupported response code"
        {"HTTP/1.1 20 OK", -1},
        {"HTTP/1.1 200OK", -1},              // curl: 200
        {"HTP/1.1 200 OK", -1},              // curl: "Received HTTP/0.9 when not allowed"
        {"HTTP/5.6 200 OK", -1},             // curl: "Unsupported HTTP version (5.6)"
        {"HTTP/2 200 OK", -1},               // curl: 200
        {"http/1.1 200 OK", -1},             // the name is case-sensitive; curl: 200
        {"HTTP/1.10 200 OK", -1},            // curl: "Unsupported HTTP version"
        {"HTTP/1.x 200 OK", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusCode(c.line), c.code) << c.line;
}

}  // namespace
}  // namespace kal::http
