#include "ziplib/output_folders.h"

#include "sys/file.h"
#include "sys/path.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

OutputFolders::OutputFolders(std::string_view base) { known_.emplace(sys::WithoutTrailingSeparator(base), true); }

std::optional<bool> OutputFolders::Known(std::string_view folder) const {
    const auto it = known_.find(folder);
    if (it == known_.end()) return std::nullopt;
    return it->second;
}

// Written as the plan writes its folders: without a trailing separator, a root excepted.
std::optional<bool> OutputFolders::KnownParent(std::string_view folder) const {
    return Known(sys::WithoutTrailingSeparator(sys::ParentFolder(folder)));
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
