#pragma once
// Which entries an extraction writes and where: the one mapping from an archive's directory to
// paths below the base folder. The library extracts by it, and the zip component reads by it what
// an extraction will replace, so that both see the same entries under the same names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zipreader/byte_source.h"
#include "zipreader/zip_directory.h"

namespace kal::zipreader {

struct PlannedEntry {
    const Entry* entry;        // in the plan's directory
    std::string path;          // the plan's base folder and the entry's names, joined by sys::JoinPath
                               // (below the base when the plan has none); empty for a folder entry
                               // when folder names are not kept
    uint64_t dataOffset = 0;   // files: where the data start, behind the local header
    size_t folderSize = 0;     // files: how much of path names the folder they go into, which ends
                               // without a separator like every folder of the plan, a root excepted

    std::string_view Folder() const { return std::string_view(path).substr(0, folderSize); }
};

// The entries matching one of the patterns (every entry when there are none), in the archive's
// order; an entry that names the base folder itself ("./") makes nothing and is left out. Reads
// every chosen file's local header. Raises ZipError: the directory's failures, DZ_ERR_BAD_NAME
// for a name that SafeComponents refuses or that is both a file and a folder of the archive
// (when folder names are kept), DZ_ERR_UNSUPPORTED for an entry that the library cannot decode
// (AES or strong encryption, a compression method other than stored and deflated), DZ_ERR_CORRUPT
// for a local header that disagrees with the directory and for two files whose data overlap or
// coincide (which would make a small archive write the same data again and again).
class ExtractionPlan {
public:
    ExtractionPlan(ByteSource& source, bool dirNames, const std::vector<std::string>& specs,
                   const std::string& baseDir = std::string());
    ExtractionPlan(const ExtractionPlan&) = delete;
    ExtractionPlan& operator=(const ExtractionPlan&) = delete;

    const std::vector<PlannedEntry>& Entries() const { return entries_; }

private:
    Directory directory_;
    std::vector<PlannedEntry> entries_;
};

}  // namespace kal::zipreader
