/*
 * Serves reads at any position of a file: those of 64 KiB or more go straight into the caller's
 * buffer, smaller ones through a block kept from the last small read that missed it. ReadSome cuts
 * a request at the file's end, and ReadAt turns a short result into an error. The block is shared
 * by all small reads without a lock, so calls must not overlap.
 */
#include "zipreader/byte_source.h"

#include <algorithm>
#include <cstring>

#include "zipreader/zip_error.h"

namespace kal::zipreader {

namespace {
constexpr size_t kBlock = 64 * 1024;
[[noreturn]] void Truncated() { throw ZipError(DZ_ERR_CORRUPT, "The archive is truncated"); }
}  // namespace

FileSource::FileSource(const std::string& path) {
    try {
        file_ = sys::File::Open(path, sys::FileMode::OpenRead);
        size_ = file_.Size();
    } catch (const ZipError&) {
        throw;
    } catch (const Exception& e) {
        throw ZipError(DZ_ERR_OPEN, e.Message());
    }
}

size_t FileSource::ReadDirect(uint64_t position, unsigned char* buffer, size_t size) {
    try {
        size_t done = 0;
        while (done < size) {
            const size_t n = file_.ReadAt(position + done, buffer + done, size - done);
            if (n == 0) break;
            done += n;
        }
        return done;
    } catch (const Exception& e) {
        throw ZipError(DZ_ERR_OPEN, e.Message());
    }
}

size_t FileSource::ReadSome(uint64_t position, void* buffer, size_t size) {
    if (position >= size_ || size == 0) return 0;
    if (size > size_ - position) size = static_cast<size_t>(size_ - position);
    auto* out = static_cast<unsigned char*>(buffer);
    if (size >= kBlock) return ReadDirect(position, out, size);
    // With a full block from 1000, 100 bytes at 66500 find only 36 there, so a new block is read
    // from 66500.
    if (position < blockStart_ || position - blockStart_ > blockSize_ || size > blockSize_ - (position - blockStart_)) {
        block_.resize(kBlock);
        // Emptied first, so that a read that raises does not leave old bytes passing for the new
        // position's.
        blockSize_ = 0;
        blockStart_ = position;
        blockSize_ = ReadDirect(position, block_.data(), static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - position)));
        size = std::min(size, blockSize_);
    }
    std::memcpy(out, block_.data() + (position - blockStart_), size);
    return size;
}

void FileSource::ReadAt(uint64_t position, void* buffer, size_t size) {
    if (ReadSome(position, buffer, size) != size) Truncated();
}

}  // namespace kal::zipreader
