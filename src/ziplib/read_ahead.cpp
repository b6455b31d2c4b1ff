/*
 * A worker thread fills a ring buffer with the items' bytes, decrypted in place where an item has
 * keys, and the consumer gets pointers straight into that ring. The totals produced_ and consumed_
 * tie the two together: their difference is what the ring holds, and each one's remainder by the
 * ring's size is a place in it. Next gives back the piece it handed out before, so its pointer
 * holds only until the following Next or NextItem. An error in the worker is kept and raised in
 * the consumer once the bytes before it are used up.
 */
#include "ziplib/read_ahead.h"

#include <algorithm>

#include "zipreader/zip_error.h"

namespace kal::ziplib {

namespace {

constexpr size_t kRing = 1024 * 1024;
constexpr size_t kStep = 256 * 1024;

}  // namespace

ReadAhead::ReadAhead(ByteSource& source, std::vector<Item> items)
    : source_(source), items_(std::move(items)), ring_(kRing) {
    left_ = items_.empty() ? 0 : items_.front().size;
    worker_ = std::thread([this] { Produce(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so that a worker about to wait cannot miss it. A worker that is
        // reading sees it before its next step, so the join waits for one step at most.
        stop_ = true;
    }
    roomFreed_.notify_one();
    worker_.join();
}

void ReadAhead::Produce() {
    std::exception_ptr error;
    try {
        for (Item& item : items_) {
            uint64_t position = item.position, left = item.size;
            while (left > 0) {
                size_t room;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    // A full ring is refilled once half of it is free, so that the two threads do
                    // not take turns at every small entry.
                    if (produced_ - consumed_ == kRing) {
                        producerWaits_ = true;
                        roomFreed_.wait(lock, [this] { return stop_ || produced_ - consumed_ <= kRing / 2; });
                        producerWaits_ = false;
                    }
                    if (stop_) return;
                    room = static_cast<size_t>(kRing - (produced_ - consumed_));
                }
                const size_t at = static_cast<size_t>(produced_ % kRing);
                // A step never wraps: at 900 KiB in the 1024 KiB ring it takes at most 124 KiB,
                // and the next one starts at 0.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, std::min({room, kRing - at, kStep})));
                // Done without the lock, since the consumer touches only bytes below produced_,
                // which moves on afterwards.
                source_.ReadAt(position, ring_.data() + at, n);
                if (item.keys) item.keys->Decrypt(ring_.data() + at, n);
                position += n;
                left -= n;
                std::lock_guard<std::mutex> lock(mutex_);
                produced_ += n;
                if (consumerWaits_) dataReady_.notify_one();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    finished_ = true;
    dataReady_.notify_one();
}

void ReadAhead::Release() {
    if (held_ == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    consumed_ += held_;
    left_ -= held_;
    held_ = 0;
    if (producerWaits_ && produced_ - consumed_ <= kRing / 2) roomFreed_.notify_one();
}

size_t ReadAhead::Next(const unsigned char*& data) {
    Release();
    if (left_ == 0) return 0;
    uint64_t available;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (produced_ == consumed_ && !finished_) {
            consumerWaits_ = true;
            dataReady_.wait(lock, [this] { return produced_ > consumed_ || finished_; });
            consumerWaits_ = false;
        }
        available = produced_ - consumed_;
        if (available == 0 && error_) std::rethrow_exception(error_);
        if (available == 0) throw zipreader::ZipError(DZ_ERR_CORRUPT, "The archive is truncated");
    }
    const size_t at = static_cast<size_t>(consumed_ % kRing);
    held_ = static_cast<size_t>(std::min<uint64_t>(std::min<uint64_t>(available, left_), kRing - at));
    data = ring_.data() + at;
    return held_;
}

void ReadAhead::NextItem() {
    // The rest must still pass through the ring, because the worker reads each item whole and in
    // order.
    const unsigned char* ignored;
    while (Next(ignored) > 0) {
    }
    if (++current_ < items_.size()) left_ = items_[current_].size;
}

}  // namespace kal::ziplib
