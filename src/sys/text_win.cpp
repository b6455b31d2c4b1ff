#include "sys/text.h"

#include <windows.h>

namespace kal::sys {

namespace {

std::u16string ToWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<wchar_t*>(out.data()), n);
    return out;
}

// What the code page cannot hold becomes "?". Windows' best fit would rather pick a look-alike,
// and some of those change what a path means (a full-width backslash becomes a separator).
std::string ToAnsi(std::u16string_view text) {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, size, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

AnsiText Utf16ToAnsi(std::u16string_view text) { return ToAnsi(text); }
std::u16string AnsiToUtf16(const AnsiText& text) { return ToWide(CP_ACP, text.Bytes()); }
std::string AnsiToUtf8(const AnsiText& text) { return Utf16ToUtf8(ToWide(CP_ACP, text.Bytes())); }
AnsiText Utf8ToAnsi(std::string_view text) { return ToAnsi(Utf8ToUtf16(text)); }

// The best guess for a name without the UTF-8 flag is this machine's OEM code page.
std::string OemToUtf8(std::string_view text) { return Utf16ToUtf8(ToWide(CP_OEMCP, text)); }

std::wstring Utf8ToWide(std::string_view text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace kal::sys
