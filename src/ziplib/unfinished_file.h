#pragma once
// An entry's file while it is written.
#include <string>

#include "sys/file.h"
#include "zipreader/extraction_plan.h"

namespace kal::ziplib {

// Always a new file, so that it never truncates a file of its name: under the entry's own name
// when that is free, else beside it under a name that nothing there has (not even the entry's
// own), moved over the existing file only on Commit, once the entry's CRC has been checked.
// Deleted unless committed. Commit may come on another thread, after the plan has gone.
class UnfinishedFile {
public:
    // With replace false an entry whose name is taken gets no file: IsOpen() tells. exists: the
    // name was taken a moment ago, so that the file beside it is tried first (a name taken
    // meanwhile is found either way). Raises ZipError(DZ_ERR_WRITE) naming the entry.
    UnfinishedFile(const zipreader::PlannedEntry& entry, bool replace, bool exists = false);
    ~UnfinishedFile();
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    sys::File& File() { return file_; }
    // Written under the entry's own name: Commit only closes it.
    bool InPlace() const { return path_ == target_; }
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& why) const;

    // Of the entry, kept: the file may go in place after the plan is gone.
    const std::string target_, name_;
    sys::File file_;
    std::string path_;       // where the data go: the entry's path or the unfinished name beside it; empty
                             // when no file was made
    bool committed_ = false;
};

// The longest name that an unfinished file beside its target takes.
extern const std::string kLongestUnfinishedName;

}  // namespace kal::ziplib
