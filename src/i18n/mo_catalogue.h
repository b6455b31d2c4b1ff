#pragma once
// A GNU MO catalogue (either byte order), read from bytes that may have been planted: every
// offset and length is checked once when the catalogue is made, so that lookups need no checks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal::i18n {

class MoCatalogue {
public:
    // Larger files are refused instead of read: a real catalogue of an installer is a few kB.
    static constexpr uint64_t kMaxFileSize = 16u * 1024u * 1024u;

    // Parses bytes; raises kal::Exception naming `name` when they are no valid MO catalogue.
    MoCatalogue(std::string bytes, std::string name);
    // Reads and parses the file at path (UTF-8); raises kal::Exception naming the file when it
    // cannot be read or is no valid MO catalogue.
    static MoCatalogue Load(const std::string& path);

    MoCatalogue(MoCatalogue&&) noexcept = default;
    MoCatalogue& operator=(MoCatalogue&&) noexcept = default;
    MoCatalogue(const MoCatalogue&) = delete;
    MoCatalogue& operator=(const MoCatalogue&) = delete;

    // The translation of the entry whose msgid is exactly msgid (the singular form for an entry
    // with plural forms, msgstr[0] as its translation); nullopt when there is none. The header
    // entry (empty msgid) and empty translations are never returned.
    std::optional<std::string_view> Find(std::string_view msgid) const;

    // Whether the header entry's Content-Type declares "charset=utf-8" (any letter case).
    bool DeclaresUtf8() const;

    size_t EntryCount() const { return order_.size(); }
    const std::string& Name() const { return name_; }

private:
    std::string_view Original(uint32_t index) const;
    std::string_view Translation(uint32_t index) const;

    std::string bytes_;
    std::string name_;
    bool bigEndian_ = false;
    uint32_t originals_ = 0;     // offset of the table of msgid descriptors
    uint32_t translations_ = 0;  // offset of the table of msgstr descriptors
    std::vector<uint32_t> order_;  // entry numbers sorted by msgid; at most half the file's size
};

}  // namespace kal::i18n
