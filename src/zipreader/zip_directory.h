#pragma once
// The archive's central directory and the local headers it points to.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zipreader/byte_source.h"

namespace kal::zipreader {

enum : uint16_t {
    kMethodStored = 0,
    kMethodDeflated = 8,
    kMethodAes = 99,
};

enum : uint16_t {
    kFlagEncrypted = 0x0001,
    kFlagDataDescriptor = 0x0008,
    kFlagStrongEncryption = 0x0040,
    kFlagUtf8 = 0x0800,
    kFlagMaskedDirectory = 0x2000,
};

struct Entry {
    std::string rawName;     // as stored
    std::string unicodeName; // from an Info-ZIP Unicode path field that matches rawName, else empty
    uint16_t madeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;
    uint32_t externalAttributes = 0;
    bool aes = false;

    bool Encrypted() const { return (flags & kFlagEncrypted) != 0; }
    bool IsFolder() const;
    bool IsSymlink() const;
    // The entry's name in UTF-8: flag bit 11, the Unicode path field, or the OEM code page.
    std::string Name() const;
};

struct Directory {
    std::vector<Entry> entries;
    uint64_t directoryOffset = 0;  // entries' data lies below this
};

// Raises ZipError: DZ_ERR_NOT_ZIP when no end record is found, DZ_ERR_CORRUPT when the directory
// is truncated or inconsistent, DZ_ERR_UNSUPPORTED for split archives.
Directory ReadDirectory(ByteSource& source);

// Checks the entry's local header against the directory and returns the offset of its data.
// Raises ZipError(DZ_ERR_CORRUPT) naming the entry when they disagree or the data leaves the archive.
uint64_t LocateData(ByteSource& source, const Entry& entry, uint64_t limit);

// Whether the bytes are well-formed UTF-8 (pure ASCII is).
bool IsUtf8(std::string_view bytes);

}  // namespace kal::zipreader
