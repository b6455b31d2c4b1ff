#pragma once
// The installer's three settings. They are fixed when the installer is built: each program links
// the definitions that the build generated for it (cmake/WriteSettings.cmake).
namespace kal::settings {
extern const char DownloadBaseUrl[];
extern const char ZipLibraryDigest[];
extern const char ArchivePassword[];
}  // namespace kal::settings
