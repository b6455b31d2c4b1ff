#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>

#include <utility>

#include "sys/dynlib.h"
#include "sys/exception.h"

namespace kal::sys {

DynamicLibrary DynamicLibrary::Load(const std::string& utf8Path) {
    // dlopen searches LD_LIBRARY_PATH and the cache for a name without a slash.
    char full[PATH_MAX];
    if (realpath(utf8Path.c_str(), full) == nullptr) throw Exception("Cannot load " + utf8Path + ". " + std::string(strerror(errno)));
    dlerror();
    void* h = dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* why = dlerror();
        throw Exception("Cannot load " + utf8Path + ". " + (why != nullptr ? why : "unknown error"));
    }
    DynamicLibrary lib;
    lib.handle_ = h;
    return lib;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name);
}

void DynamicLibrary::Release() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace kal::sys
