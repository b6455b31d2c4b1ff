#pragma once
// The installer's three settings. They are fixed when the installer is built: each program links
// the definitions that the build generated for it (cmake/WriteSettings.cmake). Their values lie
// in one record behind this tag, each ended by a zero byte, so that the release check can read
// back what a built Setup.exe will use.
#define KAL_SETTINGS_TAG "kalvium-setup-settings/1"

namespace kal::settings {
extern const char* const DownloadBaseUrl;
extern const char* const ZipLibraryDigest;
extern const char* const ArchivePassword;
}  // namespace kal::settings
