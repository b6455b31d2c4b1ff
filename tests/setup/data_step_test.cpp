// The whole data step on the disk, in both builds: the zip component with the library built
// alongside, an archive made by Info-ZIP zip, and a shop whose OTHER folder is a volume of its own.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

// A data location of 3 MB whose BIG folder is a volume of its own: once the 2 MB archive is
// downloaded there, the location has 1 MB left; the archive's 2 MB file lands on BIG, and the
// shop's file that it replaces is copied to the location's volume. Each volume holds what lands on
// it, so the step goes through, for the backup as for the zip library.
TEST(DataStep, FilesAreCountedOnTheVolumeTheyLandOn) {
    const std::string location = test::FreshVolumeLocation("step/small", "BIG"), data = In(location, "DATA");
    Put(In(data, "BIG/ARCHIEF.DAT"), std::string(10000, 's'));
    const test::StepRun run = test::RunDataStep(location, test::RoomArchive());
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(Get(In(data, "BIG/ARCHIEF.DAT")).size(), 2000000u);
    const std::vector<std::string> backups = test::Backups(location);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(Get(In(backups[0], "BIG/ARCHIEF.DAT")), std::string(10000, 's'));
}

#ifdef _WIN32
bool ReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(sys::Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A read-only file of the shop's keeps its mark, in the backup after a re-install and in the
// data folder after a failed one: Windows replaces no read-only file, and the mark that comes off
// for the replacement belongs to the file that lives on in the backup.
TEST(DataStep, AReadOnlyFileKeepsItsMark) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the unpacking fails" : "the unpacking succeeds");
        const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
        const std::string data = MakeShop(location);
        for (const char* name : {"GLOBAL/WINKEL.DAT", "OTHER/FOTO.DAT"})
            ASSERT_TRUE(SetFileAttributesW(sys::Utf8ToWide(In(data, name)).c_str(), FILE_ATTRIBUTE_READONLY));
        const test::StepRun run = test::RunDataStep(location, fails ? test::DamagedArchive() : test::Archive());
        EXPECT_EQ(run.failure.empty(), !fails) << run.failure;
        const std::vector<std::string> backups = test::Backups(location);
        if (fails) {
            EXPECT_TRUE(backups.empty());
            EXPECT_EQ(Get(In(data, "GLOBAL/WINKEL.DAT")), "the shop's GLOBAL/WINKEL.DAT");
            EXPECT_TRUE(ReadOnly(In(data, "GLOBAL/WINKEL.DAT")));
            EXPECT_TRUE(ReadOnly(In(data, "OTHER/FOTO.DAT")));
        } else {
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_TRUE(ReadOnly(In(backups[0], "GLOBAL/WINKEL.DAT"))) << "the link lost the mark";
            EXPECT_TRUE(ReadOnly(In(backups[0], "OTHER/FOTO.DAT"))) << "the copy lost the mark";
            EXPECT_EQ(Get(In(data, "GLOBAL/WINKEL.DAT")), test::ArchiveFile("GLOBAL/WINKEL.DAT"));
        }
        for (const std::string& folder : backups)
            for (const char* name : {"GLOBAL/WINKEL.DAT", "OTHER/FOTO.DAT"})
                SetFileAttributesW(sys::Utf8ToWide(In(folder, name)).c_str(), FILE_ATTRIBUTE_NORMAL);
        for (const char* name : {"GLOBAL/WINKEL.DAT", "OTHER/FOTO.DAT"})
            SetFileAttributesW(sys::Utf8ToWide(In(data, name)).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The ordering program holds ORDERS.DAT, which the failed unpacking never reached, without letting
// any name of it be deleted: its link in the backup cannot go. The step says so, and the backup
// stays unfinished for the next run.
TEST(DataStep, AFileThatStaysInTheBackupIsNamedAfterAFailedUnpacking) {
    const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
    const std::string data = MakeShop(location);
    HANDLE program = CreateFileW(sys::Utf8ToWide(In(data, "ORDERS.DAT")).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(program, INVALID_HANDLE_VALUE);
    const test::StepRun run = test::RunDataStep(location, test::DamagedArchive());
    CloseHandle(program);
    EXPECT_EQ(run.failure.rfind("Unzip Error:", 0), 0u) << run.failure;
    const std::vector<std::string> backups = test::Backups(location);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(run.notBack, DataBackup::NotAllBackMessage(backups[0], {"ORDERS.DAT"}).Bytes());
    EXPECT_EQ(ReadBackupRecord(backups[0]).record.stage, BackupStage::Unfinished);
    EXPECT_EQ(Get(In(data, "GLOBAL/WINKEL.DAT")), "the shop's GLOBAL/WINKEL.DAT");
    EXPECT_EQ(Get(In(data, "ORDERS.DAT")), "the shop's ORDERS.DAT");

    const test::StepRun next = test::RunDataStep(location);
    EXPECT_EQ(next.failure, "");
    ExpectTheArchivesData(data);
}

// A virus scanner holds the record when the unpacking has ended: writing it is tried again for a
// while, and one that still cannot be written undoes nothing; the box names the folder all the same.
TEST(DataStep, AFinishedUnpackingIsNotUndoneForItsRecord) {
    for (const int heldMs : {800, 4000}) {
        SCOPED_TRACE("the record held for " + std::to_string(heldMs) + " ms");
        const std::string location = test::FreshVolumeLocation("step/shop", "OTHER");
        const std::string data = MakeShop(location);
        HANDLE scanner = INVALID_HANDLE_VALUE;
        std::thread release;
        const test::StepRun run = test::RunDataStep(location, test::Archive(), [&](zip::ZipMaster& zip) {
            zip.OnTotalProgress = [&](zip::ZipMaster&, int64_t, int32_t) {
                if (scanner != INVALID_HANDLE_VALUE) return;
                const std::vector<std::string> backups = test::Backups(location);
                if (backups.empty()) return;
                scanner = CreateFileW(sys::Utf8ToWide(In(backups[0], "~setup/state.txt")).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
                release = std::thread([&scanner, heldMs] {
                    Sleep(heldMs);
                    CloseHandle(scanner);
                });
            };
        });
        if (release.joinable()) release.join();
        ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
        EXPECT_EQ(run.failure, "");
        ExpectTheArchivesData(data);
        const std::vector<std::string> backups = test::Backups(location);
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(run.folders, kKept + backups[0]);
        EXPECT_EQ(ReadBackupRecord(backups[0]).record.stage, heldMs < 2000 ? BackupStage::Finished : BackupStage::Unfinished);
    }
}
#endif

}  // namespace
}  // namespace kal
