#pragma once
// Random access to the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sys/file.h"

namespace kal::zipreader {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly size bytes at position or raises ZipError(DZ_ERR_CORRUPT).
    virtual void ReadAt(uint64_t position, void* buffer, size_t size) = 0;
    // Reads up to size bytes at position; fewer only at the end.
    virtual size_t ReadSome(uint64_t position, void* buffer, size_t size) = 0;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path);  // raises ZipError(DZ_ERR_OPEN)
    uint64_t Size() const override { return size_; }
    void ReadAt(uint64_t position, void* buffer, size_t size) override;
    size_t ReadSome(uint64_t position, void* buffer, size_t size) override;

private:
    sys::File file_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

}  // namespace kal::zipreader
