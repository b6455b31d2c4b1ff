#include "ziplib/byte_pipe.h"

#include <algorithm>

namespace kal::ziplib {

BytePipe::BytePipe(size_t capacity) : ring_(capacity) {}

size_t BytePipe::Reserve(unsigned char*& at, size_t want) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!stopped_ && produced_ - consumed_ == ring_.size()) {
        producerWaits_ = true;
        changed_.wait(lock, [this] { return stopped_ || produced_ - consumed_ <= ring_.size() / 2; });
        producerWaits_ = false;
    }
    if (stopped_) throw Stopped{};
    const size_t offset = static_cast<size_t>(produced_ % ring_.size());
    at = ring_.data() + offset;
    return std::min({want, static_cast<size_t>(ring_.size() - (produced_ - consumed_)), ring_.size() - offset});
}

void BytePipe::Commit(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    produced_ += size;
    if (consumerWaits_) changed_.notify_all();
}

void BytePipe::EndItem(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    ends_.emplace_back(produced_, std::move(failure));
    if (consumerWaits_) changed_.notify_all();
}

void BytePipe::Close(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    closeFailure_ = std::move(failure);
    changed_.notify_all();
}

void BytePipe::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

void BytePipe::Release(uint64_t upTo) {
    consumed_ = upTo;
    if (producerWaits_ && produced_ - consumed_ <= ring_.size() / 2) changed_.notify_all();
}

void BytePipe::RaiseClosed() {
    if (closeFailure_) std::rethrow_exception(closeFailure_);
    throw Stopped{};
}

size_t BytePipe::Next(const unsigned char*& data) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_ > 0) {
        Release(consumed_ + held_);
        held_ = 0;
    }
    for (;;) {
        if (!ends_.empty() && consumed_ == ends_.front().first) {
            if (ends_.front().second) std::rethrow_exception(ends_.front().second);
            return 0;
        }
        const uint64_t limit = ends_.empty() ? produced_ : ends_.front().first;
        if (limit > consumed_) {
            const size_t offset = static_cast<size_t>(consumed_ % ring_.size());
            held_ = static_cast<size_t>(std::min<uint64_t>(limit - consumed_, ring_.size() - offset));
            data = ring_.data() + offset;
            return held_;
        }
        if (closed_) RaiseClosed();
        consumerWaits_ = true;
        changed_.wait(lock);
        consumerWaits_ = false;
    }
}

void BytePipe::NextItem() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = 0;
    // What the producer has of the item is dropped at once, so that it can go on with the rest.
    while (ends_.empty()) {
        if (produced_ > consumed_) Release(produced_);
        if (closed_) RaiseClosed();
        consumerWaits_ = true;
        changed_.wait(lock);
        consumerWaits_ = false;
    }
    Release(ends_.front().first);
    ends_.pop_front();
}

}  // namespace kal::ziplib
