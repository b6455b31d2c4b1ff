#include "ziplib/unfinished_file.h"

#include <optional>

#include "sys/exception.h"
#include "sys/path.h"
#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

namespace {

// Named "~<n>.dz-partial" with the first n not taken in the folder.
constexpr int kUnfinishedNames = 1000;

}  // namespace

const std::string kLongestUnfinishedName = "~" + std::to_string(kUnfinishedNames) + ".dz-partial";

UnfinishedFile::UnfinishedFile(const zipreader::PlannedEntry& entry, bool replace, bool exists)
    : target_(entry.path), name_(entry.entry->Name()) {
    auto create = [this](const std::string& path) {
        try {
            std::optional<sys::File> made = sys::File::CreateNew(path);
            if (!made) return false;
            file_ = std::move(*made);
            path_ = path;
            return true;
        } catch (const Exception& e) {
            Fail(e.Message());
        }
    };
    if (!(exists && replace) && (create(entry.path) || !replace)) return;
    for (int n = 1; n <= kUnfinishedNames; ++n) {
        const std::string beside = sys::JoinPath(std::string(entry.Folder()), "~" + std::to_string(n) + ".dz-partial");
        if (beside != entry.path && create(beside)) return;
    }
    Fail("no free name for its unfinished file");
}

UnfinishedFile::~UnfinishedFile() {
    if (committed_ || path_.empty()) return;
    file_.Close();
    try {
        sys::DeleteFileAt(path_);
    } catch (...) {
    }
}

void UnfinishedFile::Commit() {
    // Moved while still open where the system allows it; a read-only file in the way needs the
    // file layer's move, which takes its mark off first.
    if (path_ != target_ && !file_.MoveOver(target_)) {
        file_.Close();
        if (!sys::MoveReplacing(path_, target_)) Fail(sys::LastErrorText());
    }
    file_.Close();
    committed_ = true;
}

void UnfinishedFile::Fail(const std::string& why) const {
    throw zipreader::ZipError(DZ_ERR_WRITE, "Cannot write entry " + zipreader::QuotedName(name_) + ": " + why);
}

}  // namespace kal::ziplib
