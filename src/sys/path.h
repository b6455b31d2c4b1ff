#pragma once
// The few words the installer has for paths: the separator, a name joined to a folder, the folder
// of a path, and a folder with or without its trailing separator. They work on the bytes of UTF-8
// paths (and on UTF-16 units), where a separator byte is never part of another character; a path
// in an ANSI code page is converted first, since a double-byte character can end in 0x5C.
#include <string>
#include <string_view>

namespace kal::sys {

// The separator that the installer puts between names.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Both separate names when read: Windows takes either, and zip archives hold names with both.
constexpr bool IsSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

// folder, then name, with one separator between them; name alone when folder is empty. Taken by
// value, so that a path built name by name grows in place.
std::string JoinPath(std::string folder, std::string_view name);

// The folder that holds path, up to and including its last separator ("C:\Data\" for
// "C:\Data\a.txt", "C:\" for "C:\a.txt"); empty when path has no separator.
std::string_view ParentFolder(std::string_view path);

// path ending with a separator; an empty path stays empty.
std::string WithTrailingSeparator(std::string path);

// path without the separators it ends with, except where they make a root: "/" and "C:\" stay as
// they are, so that the result still names the same folder.
std::string_view WithoutTrailingSeparator(std::string_view path);

}  // namespace kal::sys
