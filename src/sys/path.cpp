#include "sys/path.h"

#include <utility>

namespace kal::sys {

std::string JoinPath(std::string folder, std::string_view name) {
    std::string joined = WithTrailingSeparator(std::move(folder));
    joined += name;
    return joined;
}

std::string_view ParentFolder(std::string_view path) {
    size_t end = path.size();
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

std::string WithTrailingSeparator(std::string path) {
    if (!path.empty() && !IsSeparator(path.back())) path += kPathSeparator;
    return path;
}

std::string_view WithoutTrailingSeparator(std::string_view path) {
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    if (end == 0) return path.substr(0, 1);  // "/" or empty
    // A drive's root, also in the long form "\\?\C:\": without its separator "C:" would name the
    // current folder on that drive.
    if (path[end - 1] == ':' && end < path.size()) ++end;
    return path.substr(0, end);
}

}  // namespace kal::sys
