#include "sys/file.h"

#include "sys/exception.h"

namespace kal::sys {

void File::ReadExact(void* buffer, size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const size_t n = Read(p, size);
        if (n == 0) throw Exception("Read beyond end of file " + path_);
        p += n;
        size -= n;
    }
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string dir = path;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    if (DirectoryExists(dir)) return true;
    const size_t cut = dir.find_last_of("\\/");
    if (cut != std::string::npos && cut > 0) {
        const std::string parent = dir.substr(0, cut + 1);
        // "C:\" and "/" exist or cannot be made; anything above them is made first.
        if (!DirectoryExists(parent) && !ForceDirectories(parent)) return false;
    }
    return CreateDir(dir) || DirectoryExists(dir);
}

}  // namespace kal::sys
