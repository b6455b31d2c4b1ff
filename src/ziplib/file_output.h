#pragma once
// The files of an extraction on the file system, below the job's base folder.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ziplib/committer.h"
#include "ziplib/extract_output.h"
#include "ziplib/output_folders.h"

namespace kal::ziplib {

class FileOutput : public ExtractOutput {
public:
    explicit FileOutput(const std::string& baseDir);  // kept by reference

    void CheckBase() override;
    std::string PathProblem(const std::string& path) override;
    // The declared sizes must fit the drive, less what the files that the run replaces take now;
    // each volume's, where folders of the archive's are volumes of their own.
    void CheckRoom(const std::vector<zipreader::PlannedEntry>& plan, bool replace) override;
    void MakeFolder(std::string_view folder, const zipreader::Entry& entry) override;
    std::unique_ptr<OutputFile> Create(const zipreader::PlannedEntry& entry, bool replace) override;
    void Finish() override;

private:
    std::string ExistingFolder(std::string_view folder);
    void CheckRoomOnEachVolume(const std::vector<zipreader::PlannedEntry>& plan, bool replace);

    const std::string& baseDir_;
    OutputFolders folders_;
    // The entries whose file was there when the room was checked: a re-install goes straight to
    // the unfinished file beside it.
    std::unordered_set<const zipreader::PlannedEntry*> existing_;
    // Last, so that it is gone, and every file it took in place, before what the files refer to.
    Committer committer_;
};

}  // namespace kal::ziplib
