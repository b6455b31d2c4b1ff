#include <gtest/gtest.h>

#include "http/answer.h"

namespace kal::http {
namespace {

TEST(StatusCode, SecondFieldAsDecimal) {
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.1 404", 404},                // no reason phrase
        {"HTTP/1.0 503 Service Unavailable", 503},
        {"HTTP/1.1 2x0 OK", -1},
        {"HTTP/1.1  200 OK", -1},            // the second field is the empty one
        {"HTTP/1.1", -1},
        {"", -1},
        {"HTTP/1.1 99999999999 Big", -1},    // would overflow
        {"HTTP/1.1 +200 OK", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusCode(c.line), c.code) << c.line;
}

}  // namespace
}  // namespace kal::http
