#pragma once
// Bytes handed from one thread to another through a bounded ring, item after item.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "ziplib/entry_decoder.h"

namespace kal::ziplib {

// The producer reserves room, fills it and commits it, and ends each item with how it ended; the
// consumer reads an item's bytes and, at its end, gets the failure that ended it. A full ring is
// refilled only once half of it is free, so that the threads do not take turns at every small item.
class BytePipe : public EntryInput, public EntryOutput {
public:
    // Raised on the producer's side once the consumer has stopped.
    struct Stopped {};

    explicit BytePipe(size_t capacity);
    BytePipe(const BytePipe&) = delete;
    BytePipe& operator=(const BytePipe&) = delete;

    // The producer's side. Reserve waits for room and gives at most want bytes of it.
    size_t Reserve(unsigned char*& at, size_t want) override;
    void Commit(size_t size) override;
    void EndItem(std::exception_ptr failure);  // null when the item is whole
    // No more items; the consumer, reading on, gets the failure (or Stopped when there is none).
    void Close(std::exception_ptr failure);

    // The consumer's side. Next gives the current item's bytes, and at its end 0, or raises the
    // failure that ended it; NextItem drops what is left of the current item and goes on.
    size_t Next(const unsigned char*& data) override;
    void NextItem();
    void Stop();

private:
    void Release(uint64_t upTo);  // under the lock
    [[noreturn]] void RaiseClosed();

    std::vector<unsigned char> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t produced_ = 0, consumed_ = 0;                    // bytes through the ring so far
    std::deque<std::pair<uint64_t, std::exception_ptr>> ends_;  // where ended items end, and how
    bool producerWaits_ = false, consumerWaits_ = false, stopped_ = false, closed_ = false;
    std::exception_ptr closeFailure_;
    size_t held_ = 0;  // handed out by the last Next
};

}  // namespace kal::ziplib
