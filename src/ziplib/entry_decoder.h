#pragma once
// One entry's data: decryption, inflate, CRC and the cap at the declared size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ziplib/zip_crypto.h"
#include "zipreader/byte_source.h"
#include "zipreader/zip_directory.h"

namespace kal::ziplib {

// The library reads archives with the shared reader's types.
using zipreader::ByteSource;
using zipreader::Entry;

class EntryOutput {
public:
    virtual ~EntryOutput() = default;
    // Called on the decoding caller's thread, block by block.
    virtual void Write(const unsigned char* data, size_t size) = 0;
};

// Keys after the entry's 12-byte encryption header when the password fits it, else nothing.
// Only one wrong password in 256 passes this check; DecodeEntry finds the rest.
std::optional<ZipDecrypter> TryPassword(ByteSource& source, const Entry& entry, uint64_t dataOffset,
                                        const std::string& password);

// Writes the plain data of an entry that the extraction plan took (stored or deflated) to out.
// keys: from TryPassword for an encrypted entry.
// With pipelined set, reading and decryption of large entries run on a second thread.
// Raises ZipError: DZ_ERR_CORRUPT, DZ_ERR_CRC, DZ_ERR_SIZE, DZ_ERR_PASSWORD, and whatever out
// raises.
void DecodeEntry(ByteSource& source, const Entry& entry, uint64_t dataOffset, std::optional<ZipDecrypter> keys,
                 EntryOutput& out, bool pipelined);

}  // namespace kal::ziplib
