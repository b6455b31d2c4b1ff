#include "i18n/mo_catalogue.h"

#include <algorithm>
#include <cstring>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal::i18n {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kHeaderSize = 28;  // magic, revision, count, two table offsets, hash size and offset

uint32_t ReadU32(const std::string& bytes, size_t offset, bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    if (bigEndian)
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// gettext compares strings up to their first NUL: an entry with plural forms holds
// "singular\0plural", and its translation "form0\0form1...".
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

bool ContainsNoCase(std::string_view text, std::string_view part) {
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (sys::EqualsNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

}  // namespace

MoCatalogue::MoCatalogue(std::string bytes, std::string name) : bytes_(std::move(bytes)), name_(std::move(name)) {
    auto fail = [this](const std::string& why) {
        throw Exception("Invalid translation catalogue " + name_ + ": " + why);
    };
    const size_t size = bytes_.size();
    if (size < kHeaderSize) fail("file too short for an MO header");
    const uint32_t magic = ReadU32(bytes_, 0, false);
    if (magic == kMagic) {
        bigEndian_ = false;
    } else if (ReadU32(bytes_, 0, true) == kMagic) {
        bigEndian_ = true;
    } else {
        fail("not an MO file (wrong magic number)");
    }
    const uint32_t revision = ReadU32(bytes_, 4, bigEndian_);
    if ((revision >> 16) > 1) fail("unknown format revision");
    const uint32_t count = ReadU32(bytes_, 8, bigEndian_);
    originals_ = ReadU32(bytes_, 12, bigEndian_);
    translations_ = ReadU32(bytes_, 16, bigEndian_);

    // Each table holds count descriptors of 8 bytes; checked by division so that a huge count
    // can neither wrap nor make us allocate before the file has been found too short.
    for (uint32_t table : {originals_, translations_}) {
        if (table > size || count > (size - table) / 8) fail("string table out of range");
    }
    // The strings of a real catalogue do not overlap, so together they fit in the file. Holding a
    // planted file to that keeps sorting and lookups in proportion to its size, where strings
    // that all point at one long text would make them quadratic.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t table : {originals_, translations_}) {
            const size_t at = size_t(table) + size_t(i) * 8;
            const uint32_t length = ReadU32(bytes_, at, bigEndian_);
            const uint32_t offset = ReadU32(bytes_, at + 4, bigEndian_);
            // The string's terminating NUL belongs to the file too: offset + length < size,
            // written without the sum that could wrap at 2^32.
            if (offset >= size || length >= size - offset) fail("string " + std::to_string(i) + " out of range");
            if (bytes_[size_t(offset) + length] != '\0') fail("string " + std::to_string(i) + " lacks its NUL");
            total += uint64_t(length) + 1;
            if (total > size) fail("strings overlap");
        }
    }

    order_.resize(count);
    for (uint32_t i = 0; i < count; ++i) order_[i] = i;
    // stable: of two entries with the same msgid the first in the file wins
    std::stable_sort(order_.begin(), order_.end(),
                     [this](uint32_t a, uint32_t b) { return UpToNul(Original(a)) < UpToNul(Original(b)); });
}

MoCatalogue MoCatalogue::Load(const std::string& path) {
    sys::File file = sys::File::Open(path, sys::FileMode::OpenRead);
    const uint64_t size = file.Size();
    if (size > kMaxFileSize)
        throw Exception("Invalid translation catalogue " + path + ": file larger than " +
                        std::to_string(kMaxFileSize) + " bytes");
    std::string bytes(static_cast<size_t>(size), '\0');
    file.ReadExact(bytes.data(), bytes.size());
    return MoCatalogue(std::move(bytes), path);
}

std::string_view MoCatalogue::Original(uint32_t index) const {
    const size_t at = size_t(originals_) + size_t(index) * 8;
    return std::string_view(bytes_).substr(ReadU32(bytes_, at + 4, bigEndian_), ReadU32(bytes_, at, bigEndian_));
}

std::string_view MoCatalogue::Translation(uint32_t index) const {
    const size_t at = size_t(translations_) + size_t(index) * 8;
    return std::string_view(bytes_).substr(ReadU32(bytes_, at + 4, bigEndian_), ReadU32(bytes_, at, bigEndian_));
}

std::optional<std::string_view> MoCatalogue::Find(std::string_view msgid) const {
    // An empty msgid would find the header, which is no translation.
    if (msgid.empty()) return std::nullopt;
    const auto it = std::lower_bound(order_.begin(), order_.end(), msgid,
                                     [this](uint32_t entry, std::string_view key) { return UpToNul(Original(entry)) < key; });
    if (it == order_.end() || UpToNul(Original(*it)) != msgid) return std::nullopt;
    const std::string_view translation = UpToNul(Translation(*it));
    if (translation.empty()) return std::nullopt;
    return translation;
}

bool MoCatalogue::DeclaresUtf8() const {
    const auto it = std::lower_bound(order_.begin(), order_.end(), std::string_view(),
                                     [this](uint32_t entry, std::string_view key) { return UpToNul(Original(entry)) < key; });
    if (it == order_.end() || !UpToNul(Original(*it)).empty()) return false;
    std::string_view header = UpToNul(Translation(*it));
    while (!header.empty()) {
        const size_t end = header.find('\n');
        const std::string_view line = header.substr(0, end);
        constexpr std::string_view kContentType = "Content-Type:";
        if (sys::EqualsNoCase(line.substr(0, kContentType.size()), kContentType))
            return ContainsNoCase(line, "charset=utf-8");
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace kal::i18n
