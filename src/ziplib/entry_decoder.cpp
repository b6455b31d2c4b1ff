#include "ziplib/entry_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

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

void CrcCheck::Add(const unsigned char* data, size_t size) {
    crc_ = static_cast<uint32_t>(crc32(crc_, data, static_cast<uInt>(size)));
}

void CrcCheck::Check(const Entry& e, bool encrypted) const {
    if (crc_ != e.crc) throw DataFailure(encrypted, DZ_ERR_CRC, "CRC mismatch in entry " + Quoted(e));
}

void EntryDecoder::Decode(const Entry& e, bool encrypted, EntryInput& in, EntryOutput& out) {
    auto bad = [&](int code, const std::string& why) { throw DataFailure(encrypted, code, why); };
    auto larger = [&] {
        bad(DZ_ERR_SIZE, "Entry " + Quoted(e) + " is larger than its declared size of " + std::to_string(e.size) + " bytes");
    };
    uint64_t written = 0;
    // Room for what is left of the declared size and one byte more, which shows a larger entry
    // without inflating more of it.
    auto room = [&](unsigned char*& at) {
        const uint64_t left = e.size - written;
        return out.Reserve(at, left < kChunk ? static_cast<size_t>(left) + 1 : kChunk);
    };

    const unsigned char* data = nullptr;
    if (e.method == kMethodStored) {
        while (size_t n = in.Next(data)) {
            if (n > e.size - written) larger();
            written += n;
            while (n > 0) {
                unsigned char* at;
                const size_t part = std::min(n, out.Reserve(at, n));
                std::memcpy(at, data, part);
                out.Commit(part);
                data += part;
                n -= part;
            }
        }
    } else {
        z_stream& z = inflater_->z_;
        if (inflateReset(&z) != Z_OK) throw ZipError(DZ_ERR_MEMORY, "Out of memory");
        // inflateReset keeps the input: what the last entry left unread (bytes that its size
        // counts past the end of its stream, or the rest of a block it failed in) is not ours.
        z.next_in = nullptr;
        z.avail_in = 0;
        // Input is asked for only once inflate has stopped for want of it: a call that fills its
        // room may have taken the last input and still hold output that needs none.
        bool wantsInput = true;
        bool ended = false;
        while (!ended) {
            if (wantsInput) {
                const size_t n = in.Next(data);
                if (n == 0) bad(DZ_ERR_CORRUPT, "The compressed data of entry " + Quoted(e) + " is truncated");
                z.next_in = const_cast<Bytef*>(data);
                z.avail_in = static_cast<uInt>(n);
            }
            unsigned char* at;
            const size_t size = room(at);
            z.next_out = at;
            z.avail_out = static_cast<uInt>(size);
            // Z_FINISH spares a small entry that ends within this call the copy into a window;
            // one that does not end goes on as with Z_NO_FLUSH.
            const int r = inflate(&z, Z_FINISH);
            const size_t produced = size - z.avail_out;
            if (produced > e.size - written) larger();
            written += produced;
            out.Commit(produced);
            if (r == Z_STREAM_END) {
                // Bytes that the compressed size counts past the stream's end (some writers pad)
                // are skipped: the plain data, their size and CRC, are what is checked.
                ended = true;
            } else if (r == Z_MEM_ERROR) {
                throw ZipError(DZ_ERR_MEMORY, "Out of memory while inflating entry " + Quoted(e));
            } else if (r != Z_OK && r != Z_BUF_ERROR) {
                bad(DZ_ERR_CORRUPT, "The compressed data of entry " + Quoted(e) + " is damaged");
            }
            // Room left means that inflate has taken all the input it was given.
            wantsInput = z.avail_out != 0;
        }
    }
    if (written != e.size)
        bad(DZ_ERR_CORRUPT, "Entry " + Quoted(e) + " holds " + std::to_string(written) + " bytes instead of its declared " +
                                std::to_string(e.size));
}

}  // namespace kal::ziplib
