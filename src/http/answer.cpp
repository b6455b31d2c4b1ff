#include "http/answer.h"

#include <cstring>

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
    const size_t start = statusLine.find(' ');
    if (start == std::string::npos) return -1;
    const size_t end = statusLine.find(' ', start + 1);
    const std::string field = statusLine.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    size_t i = 0;
    const bool negative = !field.empty() && field[0] == '-';
    if (negative) ++i;
    if (i == field.size() || field.size() - i > 9) return -1;
    int value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return -1;
        value = value * 10 + (field[i] - '0');
    }
    return negative ? -value : value;
}

AnswerHead ReadHead(AnswerReader& reader, size_t& budget) {
    AnswerHead head;
    std::string line;
    auto spend = [&budget](const std::string& l) {
        const size_t cost = l.size() + 2;
        if (cost > budget) throw Exception("The server's answer has more than 1 MiB of headers.");
        budget -= cost;
    };
    if (!reader.ReadLine(line, MaxLineBytes)) throw Exception("The server closed the connection without an answer.");
    spend(line);
    head.statusLine = line;
    head.code = StatusCode(line);
    for (;;) {
        if (!reader.ReadLine(line, MaxLineBytes)) throw Exception(CutShortMessage);
        spend(line);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        // Lines without a name, and folded continuation lines, carry nothing we use.
        if (colon == std::string::npos || colon == 0 || line[0] == ' ' || line[0] == '\t') continue;
        head.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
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
    for (;;) {
        if (!reader.ReadLine(line, MaxLineBytes)) throw Exception(CutShortMessage);
        if (line.empty()) return;
        if (line.size() + 2 > budget) throw Exception("The server's answer has more than 1 MiB of headers.");
        budget -= line.size() + 2;
    }
}

}  // namespace kal::http
