#pragma once
// One entry's data: the password check, inflate and the cap at the declared size, and the CRC
// check that its reader makes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ziplib/zip_crypto.h"
#include "zipreader/byte_source.h"
#include "zipreader/zip_directory.h"
#include "zipreader/zip_error.h"

namespace kal::ziplib {

// The library reads archives with the shared reader's types.
using zipreader::ByteSource;
using zipreader::Entry;

// An entry's compressed bytes, decrypted, block by block.
class EntryInput {
public:
    virtual ~EntryInput() = default;
    // The next block, valid until the next call; 0 at the end of the entry.
    virtual size_t Next(const unsigned char*& data) = 0;
};

// Where an entry's plain bytes go, straight from inflate: room is asked for, filled and handed on.
class EntryOutput {
public:
    virtual ~EntryOutput() = default;
    // Room for up to want bytes (want > 0), at least one, valid until Commit.
    virtual size_t Reserve(unsigned char*& at, size_t want) = 0;
    // The first size bytes of the room are the entry's next bytes.
    virtual void Commit(size_t size) = 0;
};

// Keys after the entry's 12-byte encryption header when the password fits it, else nothing.
// Only one wrong password in 256 passes this check; decoding finds the rest.
std::optional<ZipDecrypter> TryPassword(ByteSource& source, const Entry& entry, uint64_t dataOffset,
                                        const std::string& password);

// A failure that shows in an entry's data (damage, a cut, a CRC or a size that does not match).
// Behind a wrong password that passed the check of the encryption header, as one in 256 do, any
// of them can show: for an encrypted entry the message says that the password may be the cause.
zipreader::ZipError DataFailure(bool encrypted, int code, const std::string& why);

// Checks an entry's plain bytes against its CRC as they pass, on the thread that reads them.
class CrcCheck {
public:
    void Add(const unsigned char* data, size_t size);
    // Raises the DataFailure of DZ_ERR_CRC when the bytes so far are not the entry's.
    void Check(const Entry& entry, bool encrypted) const;

private:
    uint32_t crc_ = 0;
};

// Decodes entries one after another, keeping its inflate state from one to the next.
class EntryDecoder {
public:
    EntryDecoder();
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // Writes the plain data of an entry that the extraction plan took (stored or deflated) to
    // out, never more than its declared size; their CRC is for out's reader to check. encrypted:
    // its data come decrypted from in. A deflated entry's input that follows the end of its
    // stream is left unread; the caller drops it. Raises ZipError: the DataFailure of
    // DZ_ERR_CORRUPT or DZ_ERR_SIZE, DZ_ERR_MEMORY, and whatever in and out raise.
    void Decode(const Entry& entry, bool encrypted, EntryInput& in, EntryOutput& out);

private:
    class Inflater;
    std::unique_ptr<Inflater> inflater_;
};

}  // namespace kal::ziplib
