#pragma once
// Reading an archive's central directory: the component reads it when it is handed an archive,
// so that a file that is no zip archive fails before any library is loaded.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kal::zip {

struct DirectoryInfo {
    int code = 0;        // 0, or one of the component's error codes (ErrNotZip, ErrDamaged)
    std::string reason;  // empty when code is 0
    uint64_t entries = 0;
    uint64_t totalSize = 0;  // sum of the entries' uncompressed sizes (saturating)
    // The entries' stored names, as stored (UTF-8 when the entry says so, else the OEM code
    // page); filled only when asked for.
    std::vector<std::string> names;
};

// readAt(offset, buffer, size) fills buffer with exactly size bytes at offset or raises
// kal::Exception. Every offset and length taken from the archive is checked against fileSize.
DirectoryInfo ReadDirectory(uint64_t fileSize, const std::function<void(uint64_t, void*, size_t)>& readAt,
                            bool withNames = false);

}  // namespace kal::zip
