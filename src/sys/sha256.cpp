#include "sys/sha256.h"

#include <vector>

#include "sys/file.h"
#include "sys/text.h"

namespace kal::sys {

std::string Sha256HexOfFile(const std::string& utf8Path) {
    File file = File::Open(utf8Path, FileMode::OpenRead);
    return Sha256HexOf(file);
}

std::string Sha256HexOf(File& file) {
    Sha256 hash;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const size_t n = file.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        hash.Update(buffer.data(), n);
    }
    return hash.FinalHex();
}

bool SameDigest(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

}  // namespace kal::sys
