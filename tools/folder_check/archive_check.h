#pragma once
// One archive of a download folder, checked as the installer would unpack it, without writing.
#include <cstdint>
#include <string>
#include <vector>

namespace kal::release {

struct ArchiveReport {
    uint64_t entries = 0;               // that the installer would write; 0 when it would refuse the archive
    uint64_t bytes = 0;                 // unpacked, as the directory declares them
    std::vector<std::string> problems;  // each a full reason; empty: the installer takes it
    std::vector<std::string> notes;     // what is no problem but worth knowing
};

// Runs the zip library's own extraction with the password, as the installer runs it on Windows,
// with an output that writes nothing: the installer's first refusal or failure is the problem
// (names, overlapping data, AES and other unsupported methods, a path too long for Windows, a
// wrong password, a CRC error, damaged data). Then each name stored as UTF-8 without being
// marked so is a problem too, and each other name that is not ASCII and not marked a note; both
// say how a Windows with OEM code page 850 reads it.
// base: the folder the installer unpacks it into, in Windows' form, for the path lengths.
ArchiveReport CheckArchive(const std::string& path, const std::string& password, const std::string& base);

}  // namespace kal::release
