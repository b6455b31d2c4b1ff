#pragma once
// Random access to the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// Small reads come from a block read ahead: an extraction reads each entry's local header, name,
// encryption header and data in the archive's order, so that one read of the file serves many
// small entries, where each would cost the system a call or two (under wine far more).
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path);  // raises ZipError(DZ_ERR_OPEN)
    uint64_t Size() const override { return size_; }
    void ReadAt(uint64_t position, void* buffer, size_t size) override;
    size_t ReadSome(uint64_t position, void* buffer, size_t size) override;

private:
    size_t ReadDirect(uint64_t position, unsigned char* buffer, size_t size);

    sys::File file_;
    uint64_t size_ = 0;
    std::vector<unsigned char> block_;
    uint64_t blockStart_ = 0;
    size_t blockSize_ = 0;  // bytes of block_ that hold the archive's from blockStart_
};

}  // namespace kal::zipreader
