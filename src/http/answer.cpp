#include "http/answer.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "sys/exception.h"
#include "sys/text.h"

namespace kal::http {

namespace {

constexpr size_t BufferBytes = 64 * 1024;

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Digits only, at most 18 of them, so that the value always fits.
bool ParseLength(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// A line of the answer in a message: printable ASCII as it came, any other byte as \xHH, and
// no more than the start of a long line.
std::string Shown(const std::string& line) {
    constexpr size_t MaxShown = 60;
    std::string shown = "\"";
    for (size_t i = 0; i < line.size() && i < MaxShown; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    if (line.size() > MaxShown) shown += "...";
    return shown + "\"";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "HTTP/1.", a digit and a space: the start of every status line the client takes.
bool HasHttp1Version(const std::string& line) {
    return line.size() >= 9 && line.compare(0, 7, "HTTP/1.") == 0 && IsDigit(line[7]) && line[8] == ' ';
}

bool IsToken(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !IsDigit(c) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

void Spend(const std::string& line, size_t& budget) {
    const size_t cost = line.size() + 2;
    if (cost > budget) throw Exception("The server's answer has more than 1 MiB of headers.");
    budget -= cost;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// The field lines up to the empty line that ends them: a head's, or the trailer after a chunked
// body, by the same rules. A line that starts with white space continues the field before it
// (obs-fold), which RFC 9112 has a client read as one space. A name with white space before its
// colon is refused rather than guessed at: lenient readers disagree on what it means.
void ReadFields(AnswerReader& reader, size_t& budget, Fields& fields) {
    std::string line;
    for (;;) {
        if (!reader.ReadLine(line, MaxLineBytes)) throw Exception(CutShortMessage);
        Spend(line, budget);
        if (line.empty()) return;
        if (line[0] == ' ' || line[0] == '\t') {
            if (fields.empty())
                throw Exception("The server's answer has a folded header line with no header line before it: " + Shown(line) +
                                ".");
            const std::string more = Trim(line);
            std::string& value = fields.back().second;
            if (!more.empty()) value += value.empty() ? more : " " + more;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            throw Exception("The server's answer has a header line without a colon: " + Shown(line) + ".");
        if (colon > 0 && (line[colon - 1] == ' ' || line[colon - 1] == '\t'))
            throw Exception("The server's answer has white space between a header name and its colon: " + Shown(line) + ".");
        std::string name = line.substr(0, colon);
        if (!IsToken(name)) throw Exception("The server's answer has a header name that is not valid: " + Shown(line) + ".");
        fields.emplace_back(std::move(name), Trim(line.substr(colon + 1)));
    }
}

uint64_t ChunkSize(const std::string& line) {
    const std::string size = Trim(line.substr(0, line.find(';')));
    size_t first = 0;
    while (first < size.size() && size[first] == '0') ++first;
    // 15 significant hex digits and no more: the count can never overflow.
    if (size.empty() || size.size() - first > 15) throw Exception("The server's answer has an invalid chunk size.");
    uint64_t value = 0;
    for (const char c : size) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else throw Exception("The server's answer has an invalid chunk size.");
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

}  // namespace

AnswerReader::AnswerReader(ByteSource& source) : source_(source), buffer_(BufferBytes) {}

bool AnswerReader::Fill() {
    if (begin_ == end_) begin_ = end_ = 0;
    if (end_ == buffer_.size()) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const size_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
    end_ += n;
    return n > 0;
}

bool AnswerReader::ReadLine(std::string& line, size_t limit) {
    line.clear();
    bool any = false;
    for (;;) {
        if (begin_ == end_ && !Fill()) {
            if (!any) return false;
            throw Exception(CutShortMessage);
        }
        any = true;
        const char* start = buffer_.data() + begin_;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        const size_t take = lf != nullptr ? static_cast<size_t>(lf - start) : end_ - begin_;
        if (take > limit + 1 - line.size()) throw Exception("The server's answer has a line longer than 64 KiB.");
        line.append(start, take);
        begin_ += take;
        if (lf != nullptr) {
            ++begin_;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > limit) throw Exception("The server's answer has a line longer than 64 KiB.");
            // A CR that ends nothing is read as a line end by some peers and not by others.
            if (line.find('\r') != std::string::npos)
                throw Exception("The server's answer has a CR that does not end its line: " + Shown(line) + ".");
            if (line.find('\0') != std::string::npos)
                throw Exception("The server's answer has a NUL byte in a line: " + Shown(line) + ".");
            return true;
        }
    }
}

size_t AnswerReader::ReadSome(void* buffer, size_t size) {
    if (begin_ == end_) {
        if (size >= buffer_.size()) return source_.Read(buffer, size);
        if (!Fill()) return 0;
    }
    const size_t n = end_ - begin_ < size ? end_ - begin_ : size;
    std::memcpy(buffer, buffer_.data() + begin_, n);
    begin_ += n;
    return n;
}

const std::string* AnswerHead::Find(const std::string& name) const {
    for (const auto& h : headers)
        if (sys::EqualsNoCase(h.first, name)) return &h.second;
    return nullptr;
}

std::vector<std::string> AnswerHead::FindAll(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& h : headers)
        if (sys::EqualsNoCase(h.first, name)) values.push_back(h.second);
    return values;
}

int StatusCode(const std::string& statusLine) {
    if (!HasHttp1Version(statusLine) || statusLine.size() < 12 || (statusLine.size() > 12 && statusLine[12] != ' '))
        return -1;
    int value = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (!IsDigit(statusLine[i])) return -1;
        value = value * 10 + (statusLine[i] - '0');
    }
    return value;
}

AnswerHead ReadHead(AnswerReader& reader, size_t& budget) {
    AnswerHead head;
    if (!reader.ReadLine(head.statusLine, MaxLineBytes)) throw Exception("The server closed the connection without an answer.");
    Spend(head.statusLine, budget);
    if (!HasHttp1Version(head.statusLine))
        throw Exception("The server's answer does not start with an HTTP/1.x status line; it starts with " +
                        (head.statusLine.empty() ? std::string("an empty line") : Shown(head.statusLine)) + ".");
    head.code = StatusCode(head.statusLine);
    ReadFields(reader, budget, head.headers);
    return head;
}

Framing BodyFraming(const AnswerHead& head) {
    Framing f;
    if (head.code == 204 || head.code == 304 || (head.code >= 100 && head.code < 200)) return f;
    const std::vector<std::string> codings = head.FindAll("Transfer-Encoding");
    if (!codings.empty()) {
        // Only the last coding frames the body; anything else runs to the close.
        std::string last = Trim(codings.back());
        const size_t comma = last.rfind(',');
        if (comma != std::string::npos) last = Trim(last.substr(comma + 1));
        f.kind = sys::EqualsNoCase(last, "chunked") ? Framing::Chunked : Framing::UntilClose;
        return f;
    }
    bool seen = false;
    for (const std::string& header : head.FindAll("Content-Length")) {
        size_t from = 0;
        for (;;) {
            const size_t comma = header.find(',', from);
            uint64_t value;
            if (!ParseLength(Trim(header.substr(from, comma == std::string::npos ? std::string::npos : comma - from)), value))
                throw Exception("The server's answer has an invalid Content-Length.");
            if (seen && value != f.length)
                throw Exception("The server's answer has conflicting Content-Length values.");
            seen = true;
            f.length = value;
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
    }
    if (!seen) f.kind = Framing::UntilClose;
    else f.kind = f.length == 0 ? Framing::None : Framing::Length;
    return f;
}

void ReadBody(AnswerReader& reader, const Framing& framing, const std::function<bool(const char*, size_t)>& store) {
    std::vector<char> block(BufferBytes);
    // Reads exactly count bytes (or to the close when unbounded); false when store said stop.
    auto copy = [&](uint64_t count, bool bounded) {
        while (!bounded || count > 0) {
            const size_t want = bounded && count < block.size() ? static_cast<size_t>(count) : block.size();
            const size_t n = reader.ReadSome(block.data(), want);
            if (n == 0) {
                if (bounded) throw Exception(CutShortMessage);
                return true;
            }
            count -= n;
            if (!store(block.data(), n)) return false;
        }
        return true;
    };
    switch (framing.kind) {
    case Framing::None:
        return;
    case Framing::Length:
        copy(framing.length, true);
        return;
    case Framing::UntilClose:
        copy(0, false);
        return;
    case Framing::Chunked:
        break;
    }
    std::string line;
    for (;;) {
        if (!reader.ReadLine(line, MaxLineBytes)) throw Exception(CutShortMessage);
        const uint64_t size = ChunkSize(line);
        if (size == 0) break;
        if (!copy(size, true)) return;
        if (!reader.ReadLine(line, MaxLineBytes)) throw Exception(CutShortMessage);
        if (!line.empty()) throw Exception("The server's answer has an invalid chunk size.");
    }
    size_t budget = MaxHeaderBytes;
    Fields trailer;
    ReadFields(reader, budget, trailer);
}

}  // namespace kal::http
