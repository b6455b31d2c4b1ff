#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kal {

// Keeps the files of an existing data set that the data archive is about to replace. They are
// moved, not copied, into a new folder beside the target folder, "<folder>.bak-YYYYMMDD-HHMMSS",
// under the same relative path: a move within the drive takes no room, so the unpacking's own
// free-space check still holds, and a large file takes no longer than a small one. When the
// unpacking fails they are put back.
class DataBackup {
public:
    // progress(done, total): after each of the total files named.
    using Progress = std::function<void(size_t done, size_t total)>;

    // folder: ANSI, with or without a trailing backslash; files: the paths below it that the
    // extraction will write, in UTF-8, as the zip component names them (ZipMaster::FilesWrittenBy).
    // Nothing is moved (and no folder made) when no entry meets an existing file; a file named
    // twice, in any letter case, is moved once. Raises kal::Exception when a file cannot be moved;
    // what was moved before stays moved until PutBack.
    void MoveAside(const std::string& folder, const std::vector<std::string>& files, const Progress& progress = {});

    // Moves every file back to its place, over whatever a failed unpacking left there, and
    // removes the backup folder. A file that cannot go back stays where it is, and so does the
    // folder. Raises nothing.
    void PutBack() noexcept;

    // The backup folder (ANSI), while it holds a file; else "".
    std::string Folder() const;

private:
    std::string base_;                // the target folder, UTF-8, no trailing separator
    std::string folder_;              // the backup folder, UTF-8
    std::vector<std::string> moved_;      // below both, with backslashes
    std::vector<std::string> attempted_;  // moved or tried: their folders may have been made
};

}  // namespace kal
