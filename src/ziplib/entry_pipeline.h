#pragma once
// The files' data on their way from the archive to the files.
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "ziplib/byte_pipe.h"
#include "ziplib/entry_decoder.h"
#include "ziplib/zip_crypto.h"

namespace kal::ziplib {

// One thread reads and decrypts the files' data, another inflates them and checks them, each
// ahead of the next; the caller gets each file's plain bytes in turn and does little else than
// write them. Making files is what costs most for small ones, under wine the more so, and this
// keeps decryption and inflating out of its way. While the pipeline runs, the source is its alone.
class EntryPipeline {
public:
    struct Item {
        const Entry* entry;
        uint64_t position;  // of its data, behind an encryption header
        uint64_t size;
        std::optional<ZipDecrypter> keys;  // for an encrypted entry
    };

    EntryPipeline(ByteSource& source, std::vector<Item> items);
    ~EntryPipeline();
    EntryPipeline(const EntryPipeline&) = delete;
    EntryPipeline& operator=(const EntryPipeline&) = delete;

    // The current file's plain bytes, and at their end 0, or the failure of their decoding
    // (the EntryDecoder's); valid until the next call.
    size_t Next(const unsigned char*& data) { return plain_.Next(data); }
    // Drops what is left of the current file, and how it ended, and goes on to the next one.
    void NextFile() { plain_.NextItem(); }

private:
    void Read();
    void Inflate();

    ByteSource& source_;
    std::vector<Item> items_;
    std::vector<bool> encrypted_;  // the inflating thread's view of items_, which the reading one changes
    BytePipe compressed_, plain_;
    std::thread reader_, inflater_;
};

}  // namespace kal::ziplib
