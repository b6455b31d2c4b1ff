#pragma once
#include <string>
#include <vector>

namespace kal {

// Before the data archive is unpacked over an existing data set, every file that one of its
// entries would replace is copied into a new folder beside the target folder,
// "<folder>.bak-YYYYMMDD-HHMMSS", under the same relative path. Nothing is copied (and no folder
// made) when no entry meets an existing file. Returns the backup folder, or "" when none was
// needed. Raises kal::Exception when a copy fails, before anything has been overwritten.
// folder: ANSI, with or without a trailing backslash; files: the paths below it that the
// extraction will write, in UTF-8, as the zip component names them (ZipMaster::FilesWrittenBy).
std::string BackUpFilesToBeReplaced(const std::string& folder, const std::vector<std::string>& files);

}  // namespace kal
