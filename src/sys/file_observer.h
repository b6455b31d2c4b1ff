#pragma once
// A test's window on the file layer. Where a program defines kal_sys_file_changed (and exports it,
// so that the zip library's own copy of this layer finds it too), every call of the file layer
// that changes the disk reports itself there once it has succeeded, in the order of the calls,
// from whichever module made it. The crash tests build from these reports what a process kill or
// a power cut after each call would leave. Where it also defines kal_sys_file_call, each such
// call is bracketed by it on the thread that makes it (begins true before the call, false once the
// call has been reported or has failed), so that the test can hold the other threads' calls while
// it looks at the disk and see each of them whole or not at all. POSIX builds only; elsewhere
// nothing is reported.
#include <cstdint>

namespace kal::sys {

enum class FileChange : int32_t {
    Create,        // path: a new or emptied file, open as descriptor
    Write,         // path: bytes written through descriptor
    Flush,         // path: what descriptor's file holds is on the disk
    Move,          // path moved over second (durable: on the disk at once)
    Link,          // second: a new name for path
    Delete,        // path: a file's name removed
    CreateFolder,  // path
    RemoveFolder,  // path
    Attributes,    // path: its times or its read-only mark
};

// Plain data: it crosses from the zip library into the program that loaded it.
struct FileChangeReport {
    FileChange change;
    const char* path;
    const char* second;  // or null
    int descriptor;      // or -1
    bool durable;
};

}  // namespace kal::sys

#ifndef _WIN32
extern "C" __attribute__((weak, visibility("default"))) void kal_sys_file_changed(const kal::sys::FileChangeReport* report);
extern "C" __attribute__((weak, visibility("default"))) void kal_sys_file_call(bool begins);
#endif
