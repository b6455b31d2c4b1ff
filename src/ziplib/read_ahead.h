#pragma once
// The compressed data of a run's files, read and decrypted ahead of the caller.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ziplib/entry_decoder.h"
#include "ziplib/zip_crypto.h"

namespace kal::ziplib {

// A thread of its own reads and decrypts the files' data in order into a ring, so that
// decryption, which takes a third of the time of small files, overlaps inflating and writing.
// While it runs, the source is its alone.
class ReadAhead : public EntryInput {
public:
    struct Item {
        uint64_t position;  // behind the encryption header
        uint64_t size;
        std::optional<ZipDecrypter> keys;
    };

    ReadAhead(ByteSource& source, std::vector<Item> items);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The current item's data, from the first item on; raises what reading raised.
    size_t Next(const unsigned char*& data) override;
    // Drops what is left of the current item and goes on to the next one.
    void NextItem();

private:
    void Produce();
    void Release();

    ByteSource& source_;
    std::vector<Item> items_;
    std::vector<unsigned char> ring_;
    std::mutex mutex_;
    std::condition_variable dataReady_, roomFreed_;
    uint64_t produced_ = 0, consumed_ = 0;  // bytes through the ring so far
    bool producerWaits_ = false, consumerWaits_ = false, finished_ = false, stop_ = false;
    std::exception_ptr error_;
    // The consumer's own.
    size_t current_ = 0;
    uint64_t left_ = 0;  // of the current item
    size_t held_ = 0;    // handed out by the last Next
    std::thread worker_;
};

}  // namespace kal::ziplib
