#include "sys/file.h"

#include <vector>

#include "sys/exception.h"
#include "sys/path.h"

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

namespace {

// Skips one name and the separators after it.
size_t SkipName(const std::string& path, size_t at) {
    while (at < path.size() && !IsSeparator(path[at])) ++at;
    while (at < path.size() && IsSeparator(path[at])) ++at;
    return at;
}

// Length of the start of path that names a root rather than a folder that could be made:
// "\\server\share\" (a server is no folder, its share is), "\\?\C:\", "\\?\UNC\server\share\".
// A drive needs no care: "C:" exists whenever the drive does.
size_t RootLength(const std::string& path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return SkipName(path, SkipName(path, 8));
    if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return SkipName(path, 4);
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return SkipName(path, SkipName(path, 2));
    return 0;
}

}  // namespace

// Each level is the path up to the end of one of its names. Levels that exist form an unbroken
// run from the top, so the deepest existing one is found by halving, in a few calls even for a
// path thousands of levels deep; the missing ones are then made in order. Only one level's copy
// of the path is held at a time.
bool ForceDirectories(const std::string& path) {
    const std::string dir(WithoutTrailingSeparator(path));
    const size_t size = dir.size();
    if (size == 0) return false;
    if (DirectoryExists(dir)) return true;

    std::vector<size_t> levels;  // where each level ends
    for (size_t at = RootLength(dir); at < size;) {
        size_t end = at;
        while (end < size && !IsSeparator(dir[end])) ++end;
        if (end > at) levels.push_back(end);
        at = end + 1;
    }
    if (levels.empty()) return false;  // a root that is not there
    // The first `existing` levels exist, the first `missing` do not all exist.
    size_t existing = 0, missing = levels.size();
    while (missing - existing > 1) {
        const size_t mid = existing + (missing - existing) / 2;
        if (DirectoryExists(dir.substr(0, levels[mid - 1])))
            existing = mid;
        else
            missing = mid;
    }
    for (size_t i = existing; i < levels.size(); ++i) {
        const std::string level = dir.substr(0, levels[i]);
        if (!CreateDir(level) && !DirectoryExists(level)) return false;
    }
    return true;
}

}  // namespace kal::sys
