// A re-install over a working shop, ended at every moment: the whole data step (the file layer,
// the backup, the zip component and the library built alongside) runs on the real file system,
// its calls are recorded, and for each call the state that a process kill or a power cut right
// after it leaves is laid down again; sometimes the shop works on it for a day; then the next run
// goes. Every version of a file that the shop had is then in DATA or in a folder that a box
// named, DATA holds the archive's files whole, and every backup's record reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "setup/BackupState.h"
#include "setup/DataBackup.h"
#include "setup/crash_recorder.h"
#include "setup/data_step_support.h"
#include "sys/file.h"

namespace kal {
namespace {

using test::CrashRecorder;
using test::Get;
using test::In;
using test::Put;
using test::Tree;

// A version of a file that must not be lost: the file's name below DATA, and its bytes.
using Version = std::pair<std::string, std::string>;

// The shop at location (its OTHER folder a volume of its own): a file for each of the archive's
// but NIEUW.DAT, and one the archive does not name.
std::vector<Version> MakeShop(const std::string& location) {
    std::vector<Version> shop;
    for (const std::string& name : test::kArchiveFiles)
        if (name != "NIEUW.DAT") shop.emplace_back(name, "the shop's " + name);
    shop.emplace_back("EIGEN.DAT", "orders, in no archive");
    for (const auto& [name, content] : shop) Put(In(location, "DATA/" + name), content);
    return shop;
}

std::vector<std::string> BackupsOf(const std::string& location) { return test::Backups(location); }

// The folders that a box the user closed has named: their records say so.
std::set<std::string> ToldFolders(const std::string& location) {
    std::set<std::string> told;
    for (const std::string& folder : BackupsOf(location)) {
        const ReadRecord read = ReadBackupRecord(folder);
        if (read.found == RecordFound::Good && read.record.told) told.insert(folder);
    }
    return told;
}

// The shop's day between the ended run and the next: it writes into GLOBAL/WINKEL.DAT and into
// OTHER/FOTO.DAT (the copied one), and saves ORDERS.DAT as many programs save, a new file renamed
// over the old. Returns the versions that must stay: the work, and each earlier version that the
// shop did not overwrite itself (writing into a file that is still its own replaces its bytes;
// saving over one whose only name was in DATA drops it).
std::vector<Version> ShopWorks(const std::string& location, const std::vector<Version>& shop) {
    const std::string data = In(location, "DATA");
    std::vector<Version> keep;
    for (const auto& [name, content] : shop) {
        const std::string path = In(data, name);
        bool overwritten = false;
        if (name == "GLOBAL/WINKEL.DAT" || name == "OTHER/FOTO.DAT") {
            overwritten = Get(path) == content;
            if (sys::FileExists(path)) {
                sys::File file = sys::File::Open(path, sys::FileMode::CreateWrite);
                const std::string work = "a day's work in " + name;
                file.Write(work.data(), work.size());
            } else {
                Put(path, "a day's work in " + name);
            }
            keep.emplace_back(name, "a day's work in " + name);
        } else if (name == "ORDERS.DAT") {
            bool elsewhere = false;
            for (const std::string& folder : BackupsOf(location)) elsewhere = elsewhere || Get(In(folder, name)) == content;
            overwritten = Get(path) == content && !elsewhere;
            Put(path + ".tmp", "orders saved the next day");
            EXPECT_TRUE(sys::MoveReplacing(path + ".tmp", path));
            keep.emplace_back(name, "orders saved the next day");
        }
        if (!overwritten) keep.emplace_back(name, content);
    }
    return keep;
}

// In the state that a crash left: each backup folder has a record that reads, or holds nothing of
// the shop's yet.
std::string CheckState(const std::string& location) {
    std::string problems;
    for (const std::string& folder : BackupsOf(location)) {
        const ReadRecord read = ReadBackupRecord(folder);
        if (read.found == RecordFound::Damaged) problems += "  " + folder + ": its record does not read after the crash\n";
        if (read.found == RecordFound::None && !HoldsNothingOfTheShops(folder))
            problems += "  " + folder + " holds files but no record\n";
    }
    return problems;
}

// After the next run: every version in DATA or in a folder that a box named; DATA holds the
// archive's files whole and nothing of the installer's own; each backup's record reads; and where
// the shop did nothing, nothing was set aside: each kept file went back or was dropped.
std::string Check(const std::string& location, const std::vector<Version>& versions, const std::set<std::string>& toldBefore,
                  const test::StepRun& run, bool shopWorked) {
    std::string problems;
    const auto problem = [&problems](const std::string& what) { problems += "  " + what + "\n"; };
    if (!run.failure.empty()) problem("the next run ended on Abort: " + run.failure);
    std::set<std::string> named = toldBefore;
    for (const std::string& folder : run.Named()) named.insert(folder);
    const std::string data = In(location, "DATA");
    for (const auto& [name, content] : versions) {
        bool found = Get(In(data, name)) == content;
        for (const std::string& folder : named) found = found || Get(In(folder, name)) == content;
        if (!found) problem(name + ": \"" + content.substr(0, 40) + "\" is in no folder that a box named");
    }
    for (const std::string& name : test::kArchiveFiles)
        if (Get(In(data, name)) != test::ArchiveFile(name)) problem(name + " in DATA is not the archive's");
    for (const std::string& folder : BackupsOf(location)) {
        const ReadRecord read = ReadBackupRecord(folder);
        if (read.found != RecordFound::Good) problem(folder + ": its record does not read");
        else if (read.record.stage == BackupStage::Unfinished) problem(folder + " is still unfinished");
        else if (!read.record.told) problem(folder + " was never named");
        else if (read.record.stage == BackupStage::SetAside && !shopWorked) problem(folder + ": files were set aside");
    }
    for (const Tree::Item& item : test::ReadTree(data).items)
        if (item.path.find(".dz-partial") != std::string::npos || item.path.find(".~") != std::string::npos)
            problem("left in DATA: " + item.path);
    return problems;
}

class CrashStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        location_ = test::FreshVolumeLocation("crash", "OTHER");
        shop_ = MakeShop(location_);
    }

    // The recorded re-install; then its points.
    const std::vector<CrashRecorder::Point>& RecordReinstall() {
        recorder_.Record([this] {
            const test::StepRun run = test::RunDataStep(location_);
            ASSERT_EQ(run.failure, "");
        });
        return recorder_.Points();
    }

    // Lays down state, lets the shop work on it when asked, runs the next run, and says what is
    // wrong.
    std::string RunAfter(const Tree& state, bool shopWorks) {
        test::LayDown(state, location_);
        const std::string crashed = CheckState(location_);
        const std::set<std::string> told = ToldFolders(location_);
        const std::vector<Version> versions = shopWorks ? ShopWorks(location_, shop_) : shop_;
        const test::StepRun run = test::RunDataStep(location_);
        return crashed + Check(location_, versions, told, run, shopWorks);
    }

    std::string location_;
    std::vector<Version> shop_;
    CrashRecorder recorder_{In(test::HostPath(KAL_TEST_VOLUMES), "crash")};
};

// The point right after the zip library moved its file over target, which it wrote beside it.
size_t PointAfterReplacing(const std::vector<CrashRecorder::Point>& points, const std::string& target) {
    const std::string ending = " -> " + target;
    for (size_t k = 0; k < points.size(); ++k) {
        const std::string& call = points[k].call;
        if (call.rfind("move ", 0) == 0 && call.size() > ending.size() && call.compare(call.size() - ending.size(), ending.size(), ending) == 0)
            return k;
    }
    ADD_FAILURE() << "nothing moved over " << target;
    return 0;
}

TEST_F(CrashStateTest, TheShopsWorkAfterAKilledRunIsKept) {
    const auto& points = RecordReinstall();
    // Ended as the library has replaced KLANT.DAT, half of the archive: GLOBAL/WINKEL.DAT is the
    // archive's, ORDERS.DAT and OTHER/FOTO.DAT (kept as a copy) are still the shop's.
    const size_t half = PointAfterReplacing(points, In(location_, "DATA/KLANT.DAT"));
    const Tree& killed = points[half].killed;
    const std::string problems = RunAfter(killed, true);
    EXPECT_EQ(problems, "") << "after " << points[half].call;
}

TEST_F(CrashStateTest, AFolderWhoseBoxWasShownButNotClosedIsNamed) {
    const auto& points = RecordReinstall();
    // The record says finished; the box is up, and the run is ended before the user closes it.
    size_t shown = 0;
    for (size_t k = 0; k < points.size(); ++k)
        if (points[k].call.find("state.txt") != std::string::npos) shown = k;  // the last record is the told one
    ASSERT_GT(shown, 0u);
    EXPECT_EQ(RunAfter(points[shown - 1].killed, false), "") << "after " << points[shown - 1].call;
}

TEST_F(CrashStateTest, EveryCrashStateKeepsTheShopsData) {
    const auto& points = RecordReinstall();
    ASSERT_GT(points.size(), 20u);
    if (std::getenv("KAL_PRINT_CALLS"))
        for (size_t k = 0; k < points.size(); ++k) std::printf("%zu %s\n", k + 1, points[k].call.c_str());
    std::set<std::string> seen;
    size_t kills = 0, powerCuts = 0, failures = 0;
    for (const bool power : {false, true}) {
        for (size_t k = 0; k < points.size(); ++k) {
            const Tree& state = power ? points[k].powerCut : points[k].killed;
            if (!seen.insert(std::to_string(power) + state.Fingerprint()).second) continue;
            (power ? powerCuts : kills) += 1;
            for (const bool shopWorks : {false, true}) {
                const std::string problems = RunAfter(state, shopWorks);
                if (!problems.empty() && ++failures <= 8)
                    ADD_FAILURE() << (power ? "power cut" : "killed") << " after call " << k + 1 << " (" << points[k].call << ")"
                                  << (shopWorks ? ", the shop worked" : "") << ":\n" << problems;
            }
        }
    }
    EXPECT_EQ(failures, 0u);
    std::printf("crash states: %zu kill, %zu power failure, %s\n", kills, powerCuts, failures == 0 ? "all hold" : "NOT ALL HOLD");
}

// The next run ended in its turn, at every moment of its put-back and of its own re-install: the run
// after it still finds every version. From a few states of the first run: the first file replaced,
// half of them, all of them, each as a kill and as a power cut, with and without the shop's work.
TEST_F(CrashStateTest, ANextRunEndedAtAnyPointIsFinishedByTheRunAfter) {
    const std::vector<CrashRecorder::Point> first = RecordReinstall();
    const std::string data = In(location_, "DATA");
    const size_t replaced[] = {
        PointAfterReplacing(first, In(data, "GLOBAL/WINKEL.DAT")),
        PointAfterReplacing(first, In(data, "ORDERS.DAT")),
        PointAfterReplacing(first, In(data, "GROOT.DAT")),
    };
    size_t kills = 0, powerCuts = 0, failures = 0;
    for (const size_t k : replaced) {
        for (const bool power : {false, true}) {
            for (const bool shopWorks : {false, true}) {
                test::LayDown(power ? first[k].powerCut : first[k].killed, location_);
                const std::set<std::string> toldFirst = ToldFolders(location_);
                const std::vector<Version> versions = shopWorks ? ShopWorks(location_, shop_) : shop_;
                CrashRecorder next(In(test::HostPath(KAL_TEST_VOLUMES), "crash"));
                next.Record([this] { test::RunDataStep(location_); });
                std::set<std::string> seen;
                for (const bool nextPower : {false, true}) {
                    for (size_t j = 0; j < next.Points().size(); ++j) {
                        const Tree& state = nextPower ? next.Points()[j].powerCut : next.Points()[j].killed;
                        if (!seen.insert(std::to_string(nextPower) + state.Fingerprint()).second) continue;
                        (nextPower ? powerCuts : kills) += 1;
                        test::LayDown(state, location_);
                        const std::string crashed = CheckState(location_);
                        std::set<std::string> told = ToldFolders(location_);
                        told.insert(toldFirst.begin(), toldFirst.end());
                        const std::string problems =
                            crashed + Check(location_, versions, told, test::RunDataStep(location_), shopWorks);
                        if (!problems.empty() && ++failures <= 8)
                            ADD_FAILURE() << "first run " << (power ? "cut" : "killed") << " after " << first[k].call
                                          << (shopWorks ? ", the shop worked" : "") << "; next run "
                                          << (nextPower ? "cut" : "killed") << " after " << next.Points()[j].call << ":\n"
                                          << problems;
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0u);
    std::printf("crash states of the next run: %zu kill, %zu power failure, %s\n", kills, powerCuts,
                failures == 0 ? "all hold" : "NOT ALL HOLD");
}

}  // namespace
}  // namespace kal
