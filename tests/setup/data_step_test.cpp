// The whole data step on the disk, in both builds: the zip component with the library built
// alongside, an archive made by Info-ZIP zip, and a shop whose OTHER folder is a volume of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/BackupState.h"
#include "setup/DataStep.h"
#include "setup/data_step_support.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal {
namespace {

using test::Get;
using test::In;
using test::Put;

const std::string kKept =
    "De bestaande gegevens werden vervangen door een lege gegevensset. De vorige bestanden werden bewaard in de map:\n";
const std::string kKeptBefore = "Bij een eerdere installatie werden de vorige gegevens bewaard in de map:\n";

// The shop: a file of its own for each of the archive's but NIEUW.DAT, and one the archive does
// not name.
std::string MakeShop(const std::string& location) {
    const std::string data = In(location, "DATA");
    for (const std::string& name : test::kArchiveFiles)
        if (name != "NIEUW.DAT") Put(In(data, name), "the shop's " + name);
    Put(In(data, "EIGEN.DAT"), "orders, in no archive");
    return data;
}

void ExpectTheArchivesData(const std::string& data) {
    for (const std::string& name : test::kArchiveFiles) EXPECT_EQ(Get(In(data, name)), test::ArchiveFile(name)) << name;
    EXPECT_EQ(Get(In(data, "EIGEN.DAT")), "orders, in no archive");
    EXPECT_FALSE(sys::FileExists(In(data, "data.zip")));
}

TEST(DataStep, AFirstInstallKeepsNothingAndSaysNothing) {
    const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
    const test::StepRun run = test::RunDataStep(location);
    EXPECT_EQ(run.failure, "");
    for (const std::string& name : test::kArchiveFiles)
        EXPECT_EQ(Get(In(location, "DATA/" + name)), test::ArchiveFile(name)) << name;
    EXPECT_EQ(run.folders, "");
    EXPECT_EQ(test::Backups(location), std::vector<std::string>{});
}

TEST(DataStep, AReinstallKeepsTheShopsDataWhereItsBoxSays) {
    const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
    const std::string data = MakeShop(location);
    const test::StepRun run = test::RunDataStep(location);
    EXPECT_EQ(run.failure, "");
    ExpectTheArchivesData(data);
    const std::vector<std::string> backups = test::Backups(location);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(run.folders, kKept + backups[0]);
    for (const std::string& name : test::kArchiveFiles)
        if (name != "NIEUW.DAT") {
            EXPECT_EQ(Get(In(backups[0], name)), "the shop's " + name) << name;
        }
    const ReadRecord record = ReadBackupRecord(backups[0]);
    EXPECT_EQ(record.record.stage, BackupStage::Finished);
    EXPECT_TRUE(record.record.told);
}

// A run that ended while its box was shown: the user never read the folder's name, and the next
// run names it beside its own.
TEST(DataStep, AFolderThatNoClosedBoxNamedIsNamedByTheNextRun) {
    const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
    const std::string data = MakeShop(location);
    {
        DataStep ended(data);
        zip::ZipMaster zip;
        test::SetUpZip(zip);
        ended.Recover();
        ASSERT_TRUE(sys::CopyToNew(test::Archive(), In(data, "data.zip")));
        ended.Install(zip, sys::Utf8ToAnsi(In(data, "data.zip")));
        ASSERT_EQ(ended.FoldersMessage().Bytes().rfind(kKept, 0), 0u);
    }
    const std::vector<std::string> first = test::Backups(location);
    ASSERT_EQ(first.size(), 1u);

    const test::StepRun next = test::RunDataStep(location);
    EXPECT_EQ(next.failure, "");
    const std::vector<std::string> both = test::Backups(location);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(next.folders, kKept + both[1] + "\n\n" + kKeptBefore + first[0]);
    EXPECT_EQ(Get(In(first[0], "GLOBAL/WINKEL.DAT")), "the shop's GLOBAL/WINKEL.DAT");

    const test::StepRun third = test::RunDataStep(location);
    const std::vector<std::string> all = test::Backups(location);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(third.folders, kKept + all[2]) << "named again once a box that the user closed named it";
}

// What an ended run of the zip library left of its own beside the files it was writing goes.
TEST(DataStep, TheLibrarysUnfinishedFilesOfAnEndedRunGo) {
    const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
    const std::string data = MakeShop(location);
    Put(In(data, "~1.dz-partial"), "the first 100 KB of GROOT.DAT");
    Put(In(data, "GLOBAL/~12.dz-partial"), "half of WINKEL.DAT");
    Put(In(data, "~setup.dz-partial"), "a file of the shop's whose name only looks like one");
    const test::StepRun run = test::RunDataStep(location);
    EXPECT_EQ(run.failure, "");
    ExpectTheArchivesData(data);
    EXPECT_FALSE(sys::FileExists(In(data, "~1.dz-partial")));
    EXPECT_FALSE(sys::FileExists(In(data, "GLOBAL/~12.dz-partial")));
    EXPECT_EQ(Get(In(data, "~setup.dz-partial")), "a file of the shop's whose name only looks like one");
}

}  // namespace
}  // namespace kal
