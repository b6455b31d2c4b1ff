/*
 * Renames a file over its target, replacing one that exists, and returns false on failure, which
 * includes a target on another volume, since neither system call copies data here.
 */
#include <string>

#include "ziplib/extractor.h"

#ifdef _WIN32
#include <windows.h>

#include "sys/text.h"
#else
#include <cstdio>
#endif

namespace kal::ziplib {

bool ReplaceFileWith(const std::string& source, const std::string& target) {
#ifdef _WIN32
    const std::u16string from = sys::Utf8ToUtf16(source), to = sys::Utf8ToUtf16(target);
    return MoveFileExW(reinterpret_cast<const wchar_t*>(from.c_str()), reinterpret_cast<const wchar_t*>(to.c_str()),
                       MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(source.c_str(), target.c_str()) == 0;
#endif
}

}  // namespace kal::ziplib
