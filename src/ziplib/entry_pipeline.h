#pragma once
// The files' data on their way from the archive to the files.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ziplib/byte_pipe.h"
#include "ziplib/entry_decoder.h"
#include "ziplib/zip_crypto.h"

namespace kal::ziplib {

// Two threads read and decrypt the files' data, file by file in turn, another inflates them,
// straight into the ring that the caller reads from, each ahead of the next; the caller gets each
// file's plain bytes in turn, checks their CRC and writes them. Making files and decrypting them
// are what cost most for small ones (a file's decryption cannot be shared out, each byte's key
// comes from the bytes before it, but two files' can), and this keeps both out of each other's
// way and out of inflating's. While the pipeline runs, the source is its alone.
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

    // The current file's plain bytes, and at their end 0, or the failure of their decoding (the
    // EntryDecoder's, or the CRC's once all of them have been read); valid until the next call.
    size_t Next(const unsigned char*& data);
    // Drops what is left of the current file, and how it ended, and goes on to the next one.
    void NextFile();

private:
    static constexpr size_t kReaders = 2;

    void Read(size_t reader);  // the files reader, reader + kReaders, ...
    void Inflate();
    void Stop();

    ByteSource& source_;
    std::mutex sourceMutex_;
    std::vector<Item> items_;
    std::vector<bool> encrypted_;  // the other threads' view of items_, whose keys the reading ones change
    std::array<std::unique_ptr<BytePipe>, kReaders> compressed_;  // each reader's files
    BytePipe plain_;
    std::array<std::thread, kReaders> readers_;
    std::thread inflater_;
    size_t current_ = 0;  // the file that the caller reads
    CrcCheck crc_;
};

}  // namespace kal::ziplib
