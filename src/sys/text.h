#pragma once
// Conversions between the text forms the installer meets: 16-bit message texts, 8-bit texts in
// the system's ANSI code page (what is shown and what paths are, sys/ansi_text.h), and UTF-8
// (catalogues, the zip library's boundary, and the system layer's paths). On the native build the
// ANSI code page is UTF-8.
#include <string>
#include <string_view>

#include "sys/ansi_text.h"
#include "sys/exception.h"

namespace kal::sys {

// Portable, strict about nothing: ill-formed input becomes U+FFFD, never an error.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Characters that the ANSI code page cannot hold become "?". Into ANSI the bytes come as a plain
// string, which an interface that takes AnsiText takes as it is; out of it only from AnsiText.
AnsiText Utf16ToAnsi(std::u16string_view text);
std::u16string AnsiToUtf16(const AnsiText& text);
std::string AnsiToUtf8(const AnsiText& text);
AnsiText Utf8ToAnsi(std::string_view text);

// A name in the OEM code page (DOS's, and that of zip archives made on DOS and Windows without the
// UTF-8 flag), in UTF-8. Windows reads it in this machine's OEM code page; the native build in code
// page 437, that of most such archives.
std::string OemToUtf8(std::string_view text);

// Text in a single-byte code page, in UTF-8: ASCII below 0x80, from there on the characters that
// upperHalf lists for 0x80 to 0xFF.
std::string SingleByteToUtf8(std::string_view text, const char16_t (&upperHalf)[128]);

// ASCII letters only, for what is compared without regard to case whatever the text's encoding
// (header and attribute names, URL schemes, entry names, hex digits): every other byte stays as it
// is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

#ifdef _WIN32
// Windows' own 16-bit strings, for the wide functions of the API.
std::wstring Utf8ToWide(std::string_view text);
#endif

// Raises a failure of the system layer again with its UTF-8 message in the ANSI code page: for
// the place where such a failure becomes one of the installer's.
[[noreturn]] void RaiseInAnsi(const Exception& utf8Failure);

}  // namespace kal::sys
