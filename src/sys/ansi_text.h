#pragma once
// Text in the system's ANSI code page, as the component interfaces hold it: the zip component's
// settings and messages, the shell link's properties, the dialogs' texts, the window kit's title,
// the HTTP client's proxy. A type of its own so that such a text leaves only by a conversion that
// names where it goes: to the file layer and the zip library (UTF-8) through AnsiToUtf8, to a
// window (UTF-16) through AnsiToUtf16 (sys/text.h), to an "A" function of Windows or as raw bytes
// through Bytes(). Made from any 8-bit string, whose bytes the caller vouches for, as the installer's
// own strings are ANSI; on the native build the ANSI code page is UTF-8.
#include <ostream>
#include <string>
#include <utility>

namespace kal::sys {

class AnsiText {
public:
    AnsiText() = default;
    AnsiText(std::string bytes) : bytes_(std::move(bytes)) {}
    AnsiText(const char* bytes) : bytes_(bytes) {}

    const std::string& Bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }

    AnsiText& operator+=(const AnsiText& more) {
        bytes_ += more.bytes_;
        return *this;
    }
    friend AnsiText operator+(AnsiText text, const AnsiText& more) { return text += more; }
    friend bool operator==(const AnsiText& a, const AnsiText& b) = default;
    friend std::ostream& operator<<(std::ostream& out, const AnsiText& text) { return out << text.bytes_; }

private:
    std::string bytes_;
};

}  // namespace kal::sys
