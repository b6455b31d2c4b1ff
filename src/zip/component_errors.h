#pragma once
// The component's own error codes, for failures it finds before or around the zip library. They lie
// apart from the library's codes (-1 .. -99), which the component passes on unchanged.
namespace kal::zip {

inline constexpr int ErrNoArchive = -1001;        // no archive set, or it cannot be opened
inline constexpr int ErrNotZip = -1002;           // no central directory found
inline constexpr int ErrDamaged = -1003;          // directory out of bounds or inconsistent
inline constexpr int ErrNoLibraryDir = -1010;     // DLLDirectory empty
inline constexpr int ErrLibraryMissing = -1011;   // no file DelZip179.dll in DLLDirectory
inline constexpr int ErrLibraryDigest = -1012;    // file differs from LibraryDigest, or none given
inline constexpr int ErrLibraryLoad = -1013;      // the system refuses to load it
inline constexpr int ErrLibraryExport = -1014;    // one of the six entry points missing
inline constexpr int ErrLibraryVersion = -1015;   // DZ_Version outside 179..300
inline constexpr int ErrNoBaseDir = -1020;        // ExtrBaseDir missing
inline constexpr int ErrBusy = -1030;             // Extract called from a handler during an extraction

}  // namespace kal::zip
