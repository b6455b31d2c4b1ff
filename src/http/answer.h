#pragma once
// Reading a server's answer: status line, header lines and the body's framing. Everything here
// is bounded, because the bytes come from the network.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kal::http {

inline constexpr size_t MaxLineBytes = 64 * 1024;
inline constexpr size_t MaxHeaderBytes = 1024 * 1024;

inline constexpr const char* CutShortMessage = "The connection was closed before the whole answer had arrived.";

// Where the answer's bytes come from; Read returns 0 once the peer has closed.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(void* buffer, size_t size) = 0;
};

class AnswerReader {
public:
    explicit AnswerReader(ByteSource& source);
    // One line without its line end (LF, or CR LF); false when the source ended before any
    // byte of it. Raises when the line is longer than limit, holds a CR that does not end it or
    // a NUL byte, or the source ends inside it.
    bool ReadLine(std::string& line, size_t limit);
    // Up to size bytes, from what is buffered first; 0 at the end of the source.
    size_t ReadSome(void* buffer, size_t size);
    // Bytes received and not yet read.
    size_t Buffered() const { return end_ - begin_; }

private:
    bool Fill();
    ByteSource& source_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
};

struct AnswerHead {
    std::string statusLine;  // exactly as received, without the line end
    int code = -1;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of a header (names compare without regard to case); nullptr if none.
    const std::string* Find(const std::string& name) const;
    std::vector<std::string> FindAll(const std::string& name) const;
};

// The three-digit code of an HTTP/1.x status line ("HTTP/1.", a digit, a space, three digits,
// then a space or the end); -1 when the line is not one.
int StatusCode(const std::string& statusLine);

// 1xx answers come before the final one and are passed over; 101 would change the protocol,
// which the client never asks for, so it is final.
inline bool IsInterim(int code) { return code >= 100 && code <= 199 && code != 101; }

// Reads one status line and its header lines; budget is what may still be spent on head bytes
// and shrinks by what this head used. Raises when the answer does not start with an HTTP/1.x
// status line or a header line is not a name, a colon and a value (a folded line is joined to
// the one before it).
AnswerHead ReadHead(AnswerReader& reader, size_t& budget);

struct Framing {
    enum Kind { None, Length, Chunked, UntilClose } kind = None;
    uint64_t length = 0;
};

// Raises on an invalid or ambiguous Content-Length.
Framing BodyFraming(const AnswerHead& head);

// Passes the body block by block to store, which returns false to stop reading early. Raises
// when the body is cut short or its chunk framing is broken.
void ReadBody(AnswerReader& reader, const Framing& framing, const std::function<bool(const char*, size_t)>& store);

}  // namespace kal::http
