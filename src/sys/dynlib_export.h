/* How a function crosses the boundary of a dynamic library on this system: the calling convention
 * that both sides use, and how the library shows the function to its callers. Plain C, for the
 * headers of such a boundary and the libraries behind it. */
#pragma once

#ifdef _WIN32
#define KAL_LIBRARY_CALL __stdcall
#define KAL_LIBRARY_EXPORT __declspec(dllexport)
#else
#define KAL_LIBRARY_CALL
#define KAL_LIBRARY_EXPORT __attribute__((visibility("default")))
#endif
