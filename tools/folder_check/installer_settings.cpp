/*
 * Recovers the installer's settings by searching the raw bytes of a built Setup.exe for a tag,
 * then reading the zero-terminated strings that follow it.
 */
#include "installer_settings.h"

#include <fstream>
#include <iterator>
#include <string_view>

#include "setup/Settings.h"
#include "sys/exception.h"

namespace kal::release {

InstallerSettings ReadInstallerSettings(const std::string& setupPath) {
    std::ifstream in(setupPath, std::ios::binary);
    if (!in) throw Exception("Cannot read " + setupPath);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string_view tag(KAL_SETTINGS_TAG, sizeof KAL_SETTINGS_TAG);  // with its zero byte
    const size_t at = bytes.find(tag);
    if (at == std::string::npos) throw Exception(setupPath + " holds no installer settings: is it a Setup.exe of this project?");
    if (bytes.find(tag, at + 1) != std::string::npos) throw Exception(setupPath + " holds more than one settings record");

    size_t next = at + tag.size();
    // Each call moves next past the zero byte it stopped at: text "abc" at 100 ends at 103, and
    // the next value starts at 104. An empty value still uses up its zero byte.
    auto value = [&]() {
        const size_t end = bytes.find('\0', next);
        if (end == std::string::npos) throw Exception("The settings record of " + setupPath + " is cut short");
        std::string text = bytes.substr(next, end - next);
        next = end + 1;
        return text;
    };
    InstallerSettings s;
    // These calls must keep the record's order; swapping two would fill the wrong fields without
    // an error.
    s.downloadBaseUrl = value();
    s.zipLibraryDigest = value();
    s.archivePassword = value();
    return s;
}

}  // namespace kal::release
