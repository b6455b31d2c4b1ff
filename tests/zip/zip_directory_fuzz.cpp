/*
 * Hands arbitrary bytes to ReadDirectory as a whole archive, through a read callback that checks
 * its bounds, and traps when a kal::Exception comes out.
 */
#include <cstdint>
#include <cstring>

#include "sys/exception.h"
#include "zip/zip_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kal::zip::ReadDirectory(size, [&](uint64_t offset, void* buffer, size_t n) {
            // Compares with size - offset because offset + n could wrap around.
            if (offset > size || n > size - offset) throw kal::Exception("read beyond the end");
            std::memcpy(buffer, data + offset, n);
        });
    } catch (const kal::Exception&) {
        __builtin_trap();
    }
    return 0;
}
