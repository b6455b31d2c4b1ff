#pragma once
#include <string>
#include <vector>

namespace kal::zipreader {

// Splits an entry's name (UTF-8) on "/" and "\" into the folder and file names below the base
// folder. Refuses, with ZipError(DZ_ERR_BAD_NAME) naming the entry, any name that could leave the
// base folder, that Windows would read as something other than a plain file below it, or that
// Windows cannot hold (< > " | ? *). A folder entry's single trailing separator is allowed, and
// "." names are dropped: "./a.txt" is "a.txt", and "." or "./" alone give no names at all.
std::vector<std::string> SafeComponents(const std::string& name);

// The name in double quotes for a message; a very long name is cut in its middle, so that the
// message stays readable.
std::string QuotedName(const std::string& name);

// Entry name patterns: "*" and "?" wildcards, ASCII case ignored, "\" taken as "/".
bool MatchesSpec(const std::string& pattern, const std::string& name);

}  // namespace kal::zipreader
