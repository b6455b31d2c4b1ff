#pragma once
// Where an extraction puts the folders and files that it unpacks.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zipreader/extraction_plan.h"

namespace kal::ziplib {

// An entry's file while its data arrive. Destroyed without Commit, it leaves nothing behind and
// any file of its name as it was.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // Raises ZipError(DZ_ERR_WRITE) naming the entry.
    virtual void Write(const unsigned char* data, size_t size) = 0;
    // Once every byte has been written and has passed its checks. The file may go in place a
    // little later (ExtractOutput::Finish waits for it); a failure to put it there is raised by a
    // later Commit or Create, or by Finish.
    virtual void Commit() = 0;
};

// The extraction asks its output whether the run can go there at all (the checks) before it
// asks for the first folder or file, so that every refusal comes before anything is written.
class ExtractOutput {
public:
    virtual ~ExtractOutput() = default;

    // Raises ZipError(DZ_ERR_NO_BASE_DIR) when the base folder is missing.
    virtual void CheckBase() = 0;
    // Why the system could not take path, as words for a message ("its path is longer than
    // ..."); empty when it can.
    virtual std::string PathProblem(const std::string& path) = 0;
    // Raises ZipError(DZ_ERR_NO_SPACE) when the plan's files do not fit. replace: as for Create.
    virtual void CheckRoom(const std::vector<zipreader::PlannedEntry>& plan, bool replace) = 0;

    // The folder and its missing parents. Raises ZipError(DZ_ERR_WRITE) naming the entry.
    virtual void MakeFolder(std::string_view folder, const zipreader::Entry& entry) = 0;
    // The entry's file; nothing when replace is false and a file of its name exists. Raises
    // ZipError(DZ_ERR_WRITE) naming the entry.
    virtual std::unique_ptr<OutputFile> Create(const zipreader::PlannedEntry& entry, bool replace) = 0;
    // After the last entry: every committed file is in place when it returns. Raises
    // ZipError(DZ_ERR_WRITE) naming an entry whose file could not go in place.
    virtual void Finish() {}
};

}  // namespace kal::ziplib
