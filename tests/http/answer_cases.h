#pragma once
// The answers that the client's tests play to it, each with what it must make of them: shared by
// the tests over plain TCP and over TLS, because a hostile server stays hostile inside TLS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_client.h"

namespace kal::test {

// Appends each piece as it comes, with its length, so zero bytes are kept. After a failed Get it
// still holds what arrived before the failure.
struct StringSink : http::ByteSink {
    std::string data;
    void Write(const void* p, size_t n) override { data.append(static_cast<const char*>(p), n); }
};

// The progress events as text: "B<max>" for the begin, the last "W<count>" of a run of work
// events, "E" for the end.
struct Recorder {
    // Grows over the Recorder's whole life and is never cleared, so a second transfer would add
    // its events behind the first.
    std::string events;
    // Starts at -1 so that a first count of 0 would pass the check for growth. It is not reset at
    // a new begin, so use a fresh Recorder for each answer.
    int32_t lastWork = -1;
    // The callbacks keep a pointer to this Recorder. It must stay in place and outlive the
    // client's use of them, and a copy would not receive the events.
    void Attach(http::HttpClient& client) {
        client.OnWorkBegin = [this](http::HttpClient&, http::WorkMode mode, int32_t max) {
            EXPECT_EQ(mode, http::WorkMode::Read);
            events += "B" + std::to_string(max) + ",";
        };
        client.OnWork = [this](http::HttpClient&, http::WorkMode, int32_t count) {
            EXPECT_GT(count, lastWork) << "counts only grow";
            lastWork = count;
            // Replaces the previous work event if nothing came after it, as the number of events
            // depends on how the data arrives. With "B1000,W500," and a count of 1000, ",W" is
            // found at 5 and the next comma is the last character, so "W500," is cut and
            // "B1000,W1000," results. After an "E" the comma is no longer last, and the old event
            // stays.
            const size_t w = events.rfind(",W");
            if (w != std::string::npos && events.find(',', w + 1) == events.size() - 1) events.erase(w + 1);
            events += "W" + std::to_string(count) + ",";
        };
        // No comma follows the end event, so a full run reads "B1000,W1000,E".
        client.OnWorkEnd = [this](http::HttpClient&, http::WorkMode) { events += "E"; };
    }
};

inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

struct AnswerCase {
    const char* name;
    std::string answer;
    std::string error;  // empty: Get returns
    // With an error this can still hold data: the row whose chunk of size 2 carries "abc" leaves
    // "ab". For a rejected status it stays empty, although the body is read and counted in events.
    std::string body;   // what the sink holds afterwards
    // In Recorder's form. B0 means that the length is not known beforehand, as with chunks or a
    // body that runs until the close. Empty when no body was begun.
    std::string events;
    // It is -1 when the code is not a number, and also when no complete, accepted set of headers
    // came. In that second case statusLine is empty, even if the status line itself was good, as
    // with a negative length on a 200.
    int code;
    std::string statusLine;
    // Only the end of the connection ends the answer: over TLS, what that end was matters.
    bool endedByTheClose = false;
};

// One message for three kinds of early end: inside the headers, before Content-Length is reached,
// and before the last chunk. A connection closed without a single byte has its own message.
inline const std::string kCut = "The connection was closed before the whole answer had arrived.";

inline std::vector<AnswerCase> AnswerCases() {
    const std::string k1000 = Repeat('x', 1000);
    return {
        {"length and progress", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + k1000, "", k1000, "B1000,W1000,E", 200,
         "HTTP/1.1 200 OK"},
        {"missing file: status line is the error, body kept out of the sink",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", "HTTP/1.1 404 Not Found", "", "B9,W9,E", 404,
         "HTTP/1.1 404 Not Found"},
        {"redirect not followed", "HTTP/1.1 302 Found\r\nLocation: http://elsewhere.invalid/\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 302 Found", "", "B3,W3,E", 302, "HTTP/1.1 302 Found"},
        {"success with Location is rejected too", "HTTP/1.1 200 OK\r\nlocation: /x\r\nContent-Length: 2\r\n\r\nhi",
         "HTTP/1.1 200 OK", "", "B2,W2,E", 200, "HTTP/1.1 200 OK"},
        {"204 has no body and no events", "HTTP/1.1 204 No Content\r\n\r\n", "", "", "", 204, "HTTP/1.1 204 No Content"},
        {"206 body stored; judging it is the caller's",
         "HTTP/1.1 206 Partial Content\r\nContent-Length: 4\r\n\r\npart", "", "part", "B4,W4,E", 206,
         "HTTP/1.1 206 Partial Content"},
        {"100 passed over", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "", "ok",
         "B2,W2,E", 200, "HTTP/1.1 200 OK"},
        {"HTTP/1.0 until close", "HTTP/1.0 200 OK\r\nServer: old\r\n\r\n" + Repeat('z', 300000), "",
         Repeat('z', 300000), "B0,W300000,E", 200, "HTTP/1.0 200 OK", true},
        {"chunked, with extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n00007\r\n, world\r\n0\r\nX-T: 1\r\n\r\n",
         "", "hello, world", "B0,W12,E", 200, "HTTP/1.1 200 OK"},
        {"chunked wins over Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "", "abc",
         "B0,W3,E", 200, "HTTP/1.1 200 OK"},
        {"length 0: no events", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", "", "", 200, "HTTP/1.1 200 OK"},
        {"equal repeated lengths are one length", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nok",
         "", "ok", "B2,W2,E", 200, "HTTP/1.1 200 OK"},
        {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", "", "ok", "B2,W2,E", 200, "HTTP/1.1 200 OK"},
        {"304 rejected without a body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n",
         "HTTP/1.1 304 Not Modified", "", "", 304, "HTTP/1.1 304 Not Modified"},
        // curl 7.88.1 takes the 101 as the answer and what follows as its body.
        {"101 rejected: no change of protocol was asked for", "HTTP/1.1 101 Switching Protocols\r\n\r\n",
         "HTTP/1.1 101 Switching Protocols", "", "", 101,
         "HTTP/1.1 101 Switching Protocols"},
        {"code not a number", "HTTP/1.1 2OO OK\r\nContent-Length: 1\r\n\r\n!", "HTTP/1.1 2OO OK", "", "B1,W1,E", -1,
         "HTTP/1.1 2OO OK"},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", kCut, "0123456789",
         "B100,W10,E", 200, "HTTP/1.1 200 OK"},
        {"chunked body without its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", kCut,
         "abc", "B0,W3,E", 200, "HTTP/1.1 200 OK"},
        {"rejected answer cut short: its status line all the same",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\nnot fo", "HTTP/1.1 404 Not Found", "", "B100,W6,E", 404,
         "HTTP/1.1 404 Not Found"},
        {"rejected chunked answer without its last chunk",
         "HTTP/1.1 503 Busy\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbusy\r\n", "HTTP/1.1 503 Busy", "", "B0,W4,E",
         503, "HTTP/1.1 503 Busy"},
        {"rejected answer with an invalid length: its status line all the same",
         "HTTP/1.1 404 Not Found\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 404 Not Found", "", "", 404,
         "HTTP/1.1 404 Not Found"},
        {"cut inside the headers", "HTTP/1.1 200 OK\r\nContent-Len", kCut, "", "", -1, ""},
        {"no answer at all", "", "The server closed the connection without an answer.", "", "", -1, "", true},
        // Hostile answers: bounded, refused with a message.
        {"status line over 64 KiB", "HTTP/1.1 200 " + Repeat('a', 70000) + "\r\n\r\n",
         "The server's answer has a line longer than 64 KiB.", "", "", -1, ""},
        {"header line over 64 KiB", "HTTP/1.1 200 OK\r\nX: " + Repeat('a', 70000) + "\r\n\r\n",
         "The server's answer has a line longer than 64 KiB.", "", "", -1, ""},
        {"over 1 MiB of headers", "HTTP/1.1 200 OK\r\n" + [] {
             std::string h;
             for (int i = 0; i < 1100; ++i) h += "X-Filler: " + Repeat('f', 1000) + "\r\n";
             return h;
         }() + "\r\n",
         "The server's answer has more than 1 MiB of headers.", "", "", -1, ""},
        {"endless 100 answers", [] {
             std::string a;
             for (int i = 0; i < 60000; ++i) a += "HTTP/1.1 100 Continue\r\n\r\n";
             return a;
         }(),
         "The server's answer has more than 1 MiB of headers.", "", "", -1, ""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "The server's answer has an invalid Content-Length.",
         "", "", -1, ""},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n",
         "The server's answer has an invalid Content-Length.", "", "", -1, ""},
        {"length that overflows", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         "The server's answer has an invalid Content-Length.", "", "", -1, ""},
        {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
         "The server's answer has conflicting Content-Length values.", "", "", -1, ""},
        {"chunk size with too many digits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nabc", "The server's answer has an invalid chunk size.",
         "", "B0,E", 200, "HTTP/1.1 200 OK"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc",
         "The server's answer has an invalid chunk size.", "", "B0,E", 200, "HTTP/1.1 200 OK"},
        {"chunk data longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         "The server's answer has an invalid chunk size.", "ab", "B0,W2,E", 200, "HTTP/1.1 200 OK"},

        // Framed as RFC 9112 frames them, where lenient readers differ. Beside each row, what curl
        // 7.88.1 (Debian 12) made of the same bytes from a loopback server.
        // curl: ignores the header and reads "abcdefgh" to the close.
        {"white space before the colon of Content-Length", "HTTP/1.1 200 OK\r\nContent-Length : 4\r\n\r\nabcdefgh",
         "The server's answer has white space between a header name and its colon: \"Content-Length : 4\".", "", "", -1,
         ""},
        // curl: ignores the header and stores the chunks as they came.
        {"white space before the colon of Transfer-Encoding",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "The server's answer has white space between a header name and its colon: \"Transfer-Encoding : chunked\".", "",
         "", -1, ""},
        // curl: ignores the header and reads to the close.
        {"a tab before the colon", "HTTP/1.1 200 OK\r\nContent-Length\t: 4\r\n\r\nabcdefgh",
         "The server's answer has white space between a header name and its colon: \"Content-Length\\x09: 4\".", "", "",
         -1, ""},
        // curl: ignores the header and reads to the close.
        {"a space inside a header name", "HTTP/1.1 200 OK\r\nContent Length: 4\r\n\r\nabcdefgh",
         "The server's answer has a header name that is not valid: \"Content Length: 4\".", "", "", -1, ""},
        // curl: "Header without colon".
        {"a header line without a colon", "HTTP/1.1 200 OK\r\nContent-Length 4\r\n\r\nabcdefgh",
         "The server's answer has a header line without a colon: \"Content-Length 4\".", "", "", -1, ""},
        // curl: one status line up to the LF, and the body read to the close.
        {"a bare CR hides a length in the status line", "HTTP/1.1 200 OK\rContent-Length: 4\r\n\r\nabcdefgh",
         "The server's answer has a CR that does not end its line: \"HTTP/1.1 200 OK\\x0dContent-Length: 4\".", "", "",
         -1, ""},
        // curl: one header "X-A", and the body read to the close.
        {"a bare CR inside a header line", "HTTP/1.1 200 OK\r\nX-A: a\rContent-Length: 4\r\n\r\nabcdefgh",
         "The server's answer has a CR that does not end its line: \"X-A: a\\x0dContent-Length: 4\".", "", "", -1, ""},
        // curl: takes the chunk and its extension: "abc".
        {"a bare CR inside a chunk line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=a\rb\r\nabc\r\n0\r\n\r\n",
         "The server's answer has a CR that does not end its line: \"3;x=a\\x0db\".", "", "B0,E", 200,
         "HTTP/1.1 200 OK"},
        // curl: "Nul byte in header".
        {"a NUL byte in a header line",
         std::string("HTTP/1.1 200 OK\r\nX-A: a") + '\0' + "b\r\nContent-Length: 4\r\n\r\nabcd",
         "The server's answer has a NUL byte in a line: \"X-A: a\\x00b\".", "", "", -1, ""},
        // Unfolded, the coding is "chunked abc", so chunked is not the last one: read to the close.
        // curl: drops the folded line and decodes the chunks: "abc".
        {"a folded Transfer-Encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n abc\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "", "3\r\nabc\r\n0\r\n\r\n", "B0,W13,E", 200, "HTTP/1.1 200 OK", true},
        // curl: "Invalid Content-Length: value".
        {"a folded Content-Length", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\t4\r\n\r\nabcdefgh", "", "abcd", "B4,W4,E",
         200, "HTTP/1.1 200 OK"},
        // curl: "A libcurl function was given a bad argument".
        {"a folded line with no header before it", "HTTP/1.1 200 OK\r\n Content-Length: 4\r\n\r\nabcdefgh",
         "The server's answer has a folded header line with no header line before it: \" Content-Length: 4\".", "", "",
         -1, ""},
        // The trailer's lines follow the header's rules. curl: ignores the trailer: "abc".
        {"white space before the colon in the trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-T : 1\r\n\r\n",
         "The server's answer has white space between a header name and its colon: \"X-T : 1\".", "abc", "B0,W3,E", 200,
         "HTTP/1.1 200 OK"},
        // curl: "Received HTTP/0.9 when not allowed".
        {"not HTTP", "HTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd",
         "The server's answer does not start with an HTTP/1.x status line; it starts with \"HTP/1.1 200 OK\".", "", "", -1,
         ""},
        // curl: "Unsupported HTTP version (5.6) in response".
        {"not HTTP/1.x", "HTTP/5.6 200 OK\r\nContent-Length: 4\r\n\r\nabcd",
         "The server's answer does not start with an HTTP/1.x status line; it starts with \"HTTP/5.6 200 OK\".", "", "",
         -1, ""},
        // curl: "Received HTTP/0.9 when not allowed".
        {"an empty line first", "\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         "The server's answer does not start with an HTTP/1.x status line; it starts with an empty line.", "", "", -1, ""},
        // curl: "Unsupported response code in HTTP response".
        {"a code of four digits", "HTTP/1.1 0200 OK\r\nContent-Length: 4\r\n\r\nabcd", "HTTP/1.1 0200 OK", "",
         "B4,W4,E", -1, "HTTP/1.1 0200 OK"},
        // curl: passes over both.
        {"103 and 102 passed over",
         "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         "", "ok", "B2,W2,E", 200, "HTTP/1.1 200 OK"},
    };
}

}  // namespace kal::test
