#include "zipreader/entry_name.h"

#include <string_view>

#include "sys/path.h"
#include "sys/text.h"
#include "zipreader/zip_error.h"

namespace kal::zipreader {

namespace {

// Windows opens a device for these whatever extension follows, and ignores trailing spaces before it.
bool IsDeviceName(const std::string& component) {
    std::string stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const char* const kFixed[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
    for (const char* d : kFixed)
        if (sys::EqualsNoCase(stem, d)) return true;
    if (stem.size() >= 4 && (sys::EqualsNoCase(stem.substr(0, 3), "com") || sys::EqualsNoCase(stem.substr(0, 3), "lpt"))) {
        const std::string digit = stem.substr(3);
        if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
        // Superscript one, two and three count as digits here.
        if (digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3") return true;
    }
    return false;
}

// Moves back to the start of a UTF-8 sequence.
size_t CharStart(const std::string& s, size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

}  // namespace

std::string QuotedName(const std::string& name) {
    constexpr size_t kLongest = 200, kHead = 120, kTail = 60;
    if (name.size() <= kLongest) return "\"" + name + "\"";
    return "\"" + name.substr(0, CharStart(name, kHead)) + "..." + name.substr(CharStart(name, name.size() - kTail)) +
           "\" (" + std::to_string(name.size()) + " bytes)";
}

std::vector<std::string> SafeComponents(const std::string& name) {
    auto refuse = [&](const std::string& why) {
        throw ZipError(DZ_ERR_BAD_NAME, "Entry " + QuotedName(name) + " refused: " + why);
    };
    if (name.empty()) refuse("the name is empty");
    if (sys::IsSeparator(name[0])) refuse("it starts with a separator");
    if (name.size() >= 2 && name[1] == ':' && ((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z'))
        refuse("it names a drive");
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) refuse("it contains a control character");
        if (c == ':') refuse("it contains a colon");
        // Refused here rather than when its file is made, after the entries before it.
        if (std::string_view("<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            refuse(std::string("it contains a character that Windows does not allow in a name: ") + static_cast<char>(c));
    }
    std::string body = name;
    if (sys::IsSeparator(body.back())) body.pop_back();
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < body.size() && !sys::IsSeparator(body[end])) ++end;
        std::string part = body.substr(start, end - start);
        if (part.empty()) refuse("it has an empty folder name");
        if (part == "..") refuse("it refers to a parent folder");
        // "." is the folder that it is in: tar-like tools store "./" and "./FOTO/a.jpg".
        if (part != ".") {
            if (part.back() == '.' || part.back() == ' ') refuse("a name in it ends with a dot or a space");
            if (IsDeviceName(part)) refuse("\"" + part + "\" is a device name");
            parts.push_back(std::move(part));
        }
        if (end >= body.size()) break;
        start = end + 1;
    }
    return parts;
}

bool MatchesSpec(const std::string& pattern, const std::string& name) {
    auto norm = [](char c) { return c == '\\' ? '/' : sys::AsciiLower(c); };
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || norm(pattern[p]) == norm(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace kal::zipreader
