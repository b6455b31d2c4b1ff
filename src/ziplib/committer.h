#pragma once
// Moving the finished files of an extraction into place on a thread of its own, in the order they
// come, while the next entry is unpacked: replacing a file costs the system about as much as
// writing a small one (under wine, a round through its server each).
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "ziplib/unfinished_file.h"

namespace kal::ziplib {

class Committer {
public:
    Committer() = default;
    // Puts what was handed over in place first (each file has passed its checks), then ends its
    // thread. Raises nothing: a failure then is the extraction's own no longer.
    ~Committer();
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;

    // Takes a file whose every byte has passed its checks. Raises the ZipError of an earlier
    // commit that failed; files handed over after that one are dropped as if never written.
    void Commit(std::unique_ptr<UnfinishedFile> file);
    // Raises as Commit, at once: for a new file before its bytes are unpacked in vain.
    void Check();
    // Waits until every file handed over is in place. Raises as Commit.
    void Finish();

private:
    void Run();
    void RaiseFailure();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<UnfinishedFile>> pending_;
    bool committing_ = false, stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;  // from the first file on
};

}  // namespace kal::ziplib
