#pragma once
// The settings that a built Setup.exe will use, read back from its file.
#include <string>

namespace kal::release {

struct InstallerSettings {
    std::string downloadBaseUrl;
    std::string zipLibraryDigest;
    std::string archivePassword;
};

// Raises kal::Exception when the file cannot be read or holds no settings record, or more than one.
InstallerSettings ReadInstallerSettings(const std::string& setupPath);

}  // namespace kal::release
