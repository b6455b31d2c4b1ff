#include "ziplib/committer.h"

namespace kal::ziplib {

Committer::~Committer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Committer::RaiseFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void Committer::Commit(std::unique_ptr<UnfinishedFile> file) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        RaiseFailure();
        pending_.push_back(std::move(file));
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    changed_.notify_all();
}

void Committer::Check() {
    std::lock_guard<std::mutex> lock(mutex_);
    RaiseFailure();
}

void Committer::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return (pending_.empty() && !committing_) || failure_; });
    RaiseFailure();
}

void Committer::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !pending_.empty() || stopping_; });
        if (pending_.empty()) return;
        std::unique_ptr<UnfinishedFile> file = std::move(pending_.front());
        pending_.pop_front();
        if (failure_) continue;  // dropped: destroyed, it leaves nothing behind
        committing_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            file->Commit();
        } catch (...) {
            failure = std::current_exception();
        }
        file.reset();
        lock.lock();
        committing_ = false;
        if (failure && !failure_) failure_ = failure;
        changed_.notify_all();
    }
}

}  // namespace kal::ziplib
