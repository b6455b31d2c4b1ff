#include "ziplib/output_folders.h"

#include "sys/file.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

OutputFolders::OutputFolders(std::string_view base) { known_.emplace(base, true); }

std::optional<bool> OutputFolders::Known(std::string_view folder) const {
    const auto it = known_.find(folder);
    if (it == known_.end()) return std::nullopt;
    return it->second;
}

// The base folder may be known with its trailing separator, the plan's folders never have one.
std::optional<bool> OutputFolders::KnownParent(std::string_view folder) const {
    const size_t cut = folder.find_last_of("/\\");
    if (cut == std::string_view::npos) return std::nullopt;
    if (std::optional<bool> parent = Known(folder.substr(0, cut))) return parent;
    return Known(folder.substr(0, cut + 1));
}

bool OutputFolders::Exists(std::string_view folder) {
    if (std::optional<bool> known = Known(folder)) return *known;
    const bool exists = KnownParent(folder) != false && sys::DirectoryExists(std::string(folder));
    known_.emplace(folder, exists);
    return exists;
}

void OutputFolders::Make(std::string_view folder, const zipreader::Entry& entry) {
    if (Known(folder) == true) return;
    const std::string path(folder);
    bool made = KnownParent(folder) == true ? sys::CreateDir(path) : sys::ForceDirectories(path);
    std::string why;
    if (!made) {
        why = sys::LastErrorText();
        made = sys::DirectoryExists(path);  // made meanwhile, or known missing from an earlier look
    }
    if (!made)
        throw zipreader::ZipError(DZ_ERR_WRITE, "Cannot create the folder for entry " + zipreader::QuotedName(entry.Name()) +
                                                    ": " + why);
    known_[folder] = true;
}

}  // namespace kal::ziplib
