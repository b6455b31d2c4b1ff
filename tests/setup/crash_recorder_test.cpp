// The recorder's points are states the disk could be left in: a call that another thread makes
// while a point is being taken is in it whole or not at all.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "setup/crash_recorder.h"
#include "sys/file.h"

namespace kal {
namespace {

bool Holds(const test::Tree& tree, const std::string& path) {
    for (const test::Tree::Item& item : tree.items)
        if (item.path == path) return true;
    return false;
}

TEST(CrashRecorderTest, AMoveOnAnotherThreadIsInAPointWholeOrNotAtAll) {
    char pattern[] = "/tmp/kal-recorder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_TRUE(sys::CreateDir(root + "/A") && sys::CreateDir(root + "/B"));
    // The moving file, and enough beside it that a point takes its time to take.
    for (int i = 0; i <= 200; ++i) {
        sys::File file = sys::File::Open(root + (i == 0 ? "/A/moving" : "/A/beside" + std::to_string(i)),
                                         sys::FileMode::CreateWrite);
        file.Write("some bytes", 10);
    }

    test::CrashRecorder recorder(root);
    recorder.Record([&] {
        // One file goes to and fro between the two folders while this thread writes another.
        std::atomic<bool> done{false};
        std::thread mover([&] {
            for (bool inA = true; !done; inA = !inA) {
                ASSERT_TRUE(sys::MoveReplacing(root + (inA ? "/A/moving" : "/B/moving"),
                                               root + (inA ? "/B/moving" : "/A/moving"), sys::Durability::Cached));
                // The next move at some moment of the point that the other thread is taking.
                std::this_thread::sleep_for(std::chrono::microseconds(100 + 37 * (inA ? 1 : 3)));
            }
        });
        sys::File written = sys::File::Open(root + "/written", sys::FileMode::CreateWrite);
        for (int i = 0; i < 500; ++i) written.Write("x", 1);
        done = true;
        mover.join();
    });

    ASSERT_GT(recorder.Points().size(), 500u);
    for (const test::CrashRecorder::Point& point : recorder.Points())
        ASSERT_NE(Holds(point.killed, "A/moving"), Holds(point.killed, "B/moving")) << "after " << point.call;
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kal
