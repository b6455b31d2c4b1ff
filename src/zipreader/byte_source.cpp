#include "zipreader/byte_source.h"


#include "zipreader/zip_error.h"

namespace kal::zipreader {

namespace {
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

size_t FileSource::ReadSome(uint64_t position, void* buffer, size_t size) {
    if (position >= size_) return 0;
    if (size > size_ - position) size = static_cast<size_t>(size_ - position);
    try {
        if (position != position_) {
            file_.Seek(position);
            position_ = position;
        }
        size_t done = 0;
        while (done < size) {
            const size_t n = file_.Read(static_cast<unsigned char*>(buffer) + done, size - done);
            if (n == 0) break;
            done += n;
        }
        position_ += done;
        return done;
    } catch (const Exception& e) {
        position_ = UINT64_MAX;
        throw ZipError(DZ_ERR_OPEN, e.Message());
    }
}

void FileSource::ReadAt(uint64_t position, void* buffer, size_t size) {
    if (ReadSome(position, buffer, size) != size) Truncated();
}

}  // namespace kal::zipreader
