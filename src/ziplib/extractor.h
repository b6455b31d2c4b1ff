#pragma once
// An extraction run: the archive's entries below the base folder.
#include <cstdint>
#include <string>
#include <vector>

#include "ziplib/extract_output.h"

namespace kal::ziplib {

struct ExtractJob {
    std::string archivePath;  // UTF-8
    std::string baseDir;      // UTF-8; must exist
    bool dirNames = true;     // entries under their stored folder path, else all in the base folder
    bool overwrite = true;    // else existing files are kept and the entry skipped
    std::string password;
    int passwordRetries = 0;
    std::vector<std::string> specs;  // empty: every entry
};

class ExtractEvents {
public:
    virtual ~ExtractEvents() = default;
    // A true result from these asks the run to stop.
    virtual bool Total(uint64_t bytes) = 0;
    virtual bool Progress(uint64_t bytes) = 0;
    virtual bool Information(const std::string& text) = 0;
    // Another password to try for the entry, or false.
    virtual bool AskPassword(const std::string& entry, std::string& password) = 0;
};

// Runs the job, reporting on the calling thread; returns the number of entries written.
// Raises ZipError for every failure. Nothing is written outside job.baseDir, and a failed entry
// leaves any file of its name as it was. Every refusal comes before the first byte is written:
// a refused name, an entry the library cannot decode, overlapping data, a path too long for the
// system, more data than the drive can take, a wrong password. Only what shows in an entry's data
// (damage, a CRC that does not match) stops a run midway.
int Extract(const ExtractJob& job, ExtractEvents& events);
// The same run with its folders and files going to output instead of below job.baseDir.
int Extract(const ExtractJob& job, ExtractEvents& events, ExtractOutput& output);

// Stops a running Extract (from any thread) at its next block.
void RequestAbort();
void ClearAbort();

}  // namespace kal::ziplib
