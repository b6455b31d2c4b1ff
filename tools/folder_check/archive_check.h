#pragma once
// One archive of a download folder, checked as the installer would unpack it, without writing.
#include <cstdint>
#include <string>
#include <vector>

namespace kal::release {

struct ArchiveReport {
    uint64_t entries = 0;
    uint64_t bytes = 0;                 // unpacked, as the directory declares them
    std::vector<std::string> problems;  // each a full reason; empty: the installer takes it
};

// Reads the archive with the zip library's own reader and extraction plan, and decodes every
// file entry with its decoder and the password. A problem is whatever the plan refuses (names,
// overlapping data, AES and other unsupported methods), a path too long for Windows, a wrong
// password, a CRC error or damaged data.
// base: the folder the installer unpacks it into, in Windows' form, for the path lengths.
ArchiveReport CheckArchive(const std::string& path, const std::string& password, const std::string& base);

}  // namespace kal::release
