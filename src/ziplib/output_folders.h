#pragma once
// The folders that an extraction's entries go into, as far as the run knows them.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zipreader/zip_directory.h"

namespace kal::ziplib {

// Each folder is asked about or made once per run. A folder inside a missing one is missing too,
// so that a fresh installation asks the system about its top-level folders only, and a folder
// whose parent the run has made is made with one call. The folders are views into the plan's
// paths, so that what is kept stays within the plan's size however deep the paths are.
class OutputFolders {
public:
    explicit OutputFolders(std::string_view base);  // the base folder, which exists
    bool Exists(std::string_view folder);
    // Makes the folder and its missing parents; raises ZipError(DZ_ERR_WRITE) naming the entry.
    void Make(std::string_view folder, const zipreader::Entry& entry);

private:
    std::optional<bool> Known(std::string_view folder) const;
    std::optional<bool> KnownParent(std::string_view folder) const;

    std::unordered_map<std::string_view, bool> known_;
};

}  // namespace kal::ziplib
