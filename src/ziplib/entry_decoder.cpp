#include "ziplib/entry_decoder.h"

#include <zlib.h>

#include <algorithm>

#include "zipreader/entry_name.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

using zipreader::ZipError;
using zipreader::QuotedName;
using zipreader::kFlagDataDescriptor;
using zipreader::kMethodDeflated;
using zipreader::kMethodStored;

namespace {

constexpr size_t kChunk = 256 * 1024;

std::string Quoted(const Entry& e) { return QuotedName(e.Name()); }

}  // namespace

std::optional<ZipDecrypter> TryPassword(ByteSource& source, const Entry& e, uint64_t dataOffset,
                                        const std::string& password) {
    if (e.compressedSize < 12) throw ZipError(DZ_ERR_CORRUPT, "The encryption header of entry " + Quoted(e) + " is truncated");
    unsigned char header[12];
    source.ReadAt(dataOffset, header, sizeof header);
    ZipDecrypter keys(password);
    // With a data descriptor the CRC was not known when the header was made; the time stands in.
    const uint8_t expected = (e.flags & kFlagDataDescriptor) ? static_cast<uint8_t>(e.dosTime >> 8)
                                                             : static_cast<uint8_t>(e.crc >> 24);
    if (!keys.CheckHeader(header, expected)) return std::nullopt;
    return keys;
}

ZipError DataFailure(bool encrypted, int code, const std::string& why) {
    if (!encrypted) return ZipError(code, why);
    return ZipError(code, why + " (or the password is wrong: the check of its encryption header lets one wrong password"
                                " in 256 through)");
}

class EntryDecoder::Inflater {
public:
    Inflater() {
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw ZipError(DZ_ERR_MEMORY, "Out of memory");
    }
    ~Inflater() { inflateEnd(&z_); }
    z_stream z_{};
};

EntryDecoder::EntryDecoder() : inflater_(std::make_unique<Inflater>()) {}

EntryDecoder::~EntryDecoder() = default;

void EntryDecoder::Decode(const Entry& e, bool encrypted, EntryInput& in, EntryOutput& out) {
    auto bad = [&](int code, const std::string& why) { throw DataFailure(encrypted, code, why); };
    uint64_t written = 0;
    uLong crc = crc32(0, nullptr, 0);
    auto emit = [&](const unsigned char* p, size_t n) {
        if (n > e.size - written)
            bad(DZ_ERR_SIZE, "Entry " + Quoted(e) + " is larger than its declared size of " + std::to_string(e.size) + " bytes");
        crc = crc32(crc, p, static_cast<uInt>(n));
        written += n;
        out.Write(p, n);
    };

    const unsigned char* data = nullptr;
    if (e.method == kMethodStored) {
        while (size_t n = in.Next(data)) emit(data, n);
    } else {
        z_stream& z = inflater_->z_;
        if (inflateReset(&z) != Z_OK) throw ZipError(DZ_ERR_MEMORY, "Out of memory");
        // inflateReset keeps the input: what the last entry left unread (bytes that its size
        // counts past the end of its stream, or the rest of a block it failed in) is not ours.
        z.next_in = nullptr;
        z.avail_in = 0;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, std::max<uint64_t>(e.size, 1024)));
        if (buffer_.size() < want) buffer_.resize(want);
        // Input is asked for only once inflate has stopped for want of it: a call that fills the
        // buffer may have taken the last input and still hold output that needs none.
        bool wantsInput = true;
        bool ended = false;
        while (!ended) {
            if (wantsInput) {
                const size_t n = in.Next(data);
                if (n == 0) bad(DZ_ERR_CORRUPT, "The compressed data of entry " + Quoted(e) + " is truncated");
                z.next_in = const_cast<Bytef*>(data);
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = buffer_.data();
            z.avail_out = static_cast<uInt>(buffer_.size());
            // Z_FINISH spares a small entry that ends within this call the copy into a window;
            // one that does not end goes on as with Z_NO_FLUSH.
            const int r = inflate(&z, Z_FINISH);
            const size_t produced = buffer_.size() - z.avail_out;
            if (produced > 0) emit(buffer_.data(), produced);
            if (r == Z_STREAM_END) {
                // Bytes that the compressed size counts past the stream's end (some writers pad)
                // are skipped: the plain data, their size and CRC, are what is checked.
                ended = true;
            } else if (r == Z_MEM_ERROR) {
                throw ZipError(DZ_ERR_MEMORY, "Out of memory while inflating entry " + Quoted(e));
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                bad(DZ_ERR_CORRUPT, "The compressed data of entry " + Quoted(e) + " is damaged");
            }
            // Room left in the buffer means that inflate has taken all the input it was given.
            wantsInput = z.avail_out != 0;
        }
    }
    if (written != e.size)
        bad(DZ_ERR_CORRUPT, "Entry " + Quoted(e) + " holds " + std::to_string(written) + " bytes instead of its declared " +
                                std::to_string(e.size));
    if (static_cast<uint32_t>(crc) != e.crc) bad(DZ_ERR_CRC, "CRC mismatch in entry " + Quoted(e));
}

}  // namespace kal::ziplib
