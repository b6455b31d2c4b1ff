// The data backup on files made by hand, in both builds: the files that the data archive would
// replace are kept beside the data folder before it is unpacked, recorded with what the archive
// writes over each; a put-back puts a kept file back only where the data folder still holds what
// the run wrote there, so that what the shop did since stays; and what ended runs left beside the
// data folder is recognised for what it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "setup/BackupState.h"
#include "setup/DataBackup.h"
#include "setup/DataStep.h"
#include "setup/data_step_support.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"

namespace kal {
namespace {

using test::Get;
using test::In;
using test::Planned;
using test::Put;

namespace fs = std::filesystem;

// What a run's unpacking does to a file it replaces: the zip library writes the new file beside the
// old one and moves it over, never into the old file, which a link in the backup shares.
void Replace(const std::string& path, const std::string& content) {
    Put(path + ".new", content);
    ASSERT_TRUE(sys::MoveReplacing(path + ".new", path));
}

// How many programs save: a new file, renamed over the old one.
void SaveByRename(const std::string& path, const std::string& content) { Replace(path, content); }

// How others save: into the file itself, which a link in the backup shares while it is not replaced.
void RewriteInPlace(const std::string& path, const std::string& content) {
    sys::File file = sys::File::Open(path, sys::FileMode::CreateWrite);
    file.Write(content.data(), content.size());
}

ReadRecord RecordOf(const std::string& folder) { return ReadBackupRecord(folder); }

BackupRecord Finished(const std::string& folder, bool told) {
    BackupRecord record;
    record.folder = folder;
    record.run = "r";
    record.stage = BackupStage::Finished;
    record.told = told;
    return record;
}

TEST(DataBackup, KeepsTheFilesThatEntriesWouldReplaceAsLinksWithWhatTheArchiveWritesOverThem) {
    const std::string data = In(test::FreshFolder("kal_keep"), "DATA");
    Put(In(data, "KLANT.DAT"), "klanten van de winkel");
    Put(In(data, "SUB/ORDER.DAT"), "bestellingen");
    Put(In(data, "EIGEN.TXT"), "not in the archive");

    std::vector<std::pair<uint64_t, uint64_t>> progress;
    DataBackup backup;
    backup.Keep(data, {Planned("KLANT.DAT", "new customers"), Planned("SUB/ORDER.DAT", "new orders"), Planned("NIEUW.DAT", "n")},
                [&](uint64_t done, uint64_t total) { progress.emplace_back(done, total); });
    const std::string folder = backup.Folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(0u, folder.find(data + ".bak-"));
    EXPECT_EQ("klanten van de winkel", Get(In(folder, "KLANT.DAT")));
    EXPECT_EQ("bestellingen", Get(In(folder, "SUB/ORDER.DAT")));
    EXPECT_TRUE(sys::SameFile(In(data, "KLANT.DAT"), In(folder, "KLANT.DAT"))) << "copied, not linked";
    EXPECT_EQ("klanten van de winkel", Get(In(data, "KLANT.DAT"))) << "the shop's file is to stay until it is replaced";
    EXPECT_FALSE(sys::FileExists(In(folder, "EIGEN.TXT")));
    EXPECT_FALSE(sys::FileExists(In(folder, "NIEUW.DAT")));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);

    const ReadRecord record = RecordOf(folder);
    ASSERT_EQ(record.found, RecordFound::Good);
    EXPECT_EQ(record.record.stage, BackupStage::Unfinished);
    EXPECT_EQ(record.record.folder, fs::path(folder).filename().string());
    EXPECT_FALSE(record.record.told);
    const auto klant = Planned("KLANT.DAT", "new customers");
    ASSERT_EQ(record.record.written.count(WrittenKey("klant.dat")), 1u);
    EXPECT_EQ(record.record.written.at(WrittenKey("KLANT.DAT")), (std::vector<WrittenFile>{{klant.size, klant.crc}}));
    EXPECT_EQ(record.record.written.count(WrittenKey("NIEUW.DAT")), 0u) << "only what meets a kept file";

    Replace(In(data, "KLANT.DAT"), "new customers");
    backup.Finish();
    EXPECT_EQ(RecordOf(folder).record.stage, BackupStage::Finished);
    EXPECT_FALSE(RecordOf(folder).record.told);
    backup.Told();
    EXPECT_TRUE(RecordOf(folder).record.told);

    // A second backup in the same second gets its own folder.
    DataBackup again;
    again.Keep(data, {Planned("KLANT.DAT", "x")});
    EXPECT_NE(folder, again.Folder());
    EXPECT_EQ("new customers", Get(In(again.Folder(), "KLANT.DAT")));
}

TEST(DataBackup, NothingToKeepMakesNoFolder) {
    const std::string location = test::FreshFolder("kal_nothing");
    sys::ForceDirectories(In(location, "DATA"));
    DataBackup backup;
    backup.Keep(In(location, "DATA"), {Planned("KLANT.DAT", "k"), Planned("SUB/ORDER.DAT", "o")});
    backup.Finish();
    EXPECT_EQ("", backup.Folder());
    EXPECT_TRUE(test::Backups(location).empty());
}

// The backup of a run that ended half-way, and then the shop at work before the next run: a put-back
// puts a kept file back only where the data folder still holds what the run wrote there, or drops
// it where the data folder holds that very file; anything else the shop may have made since, and
// it stays, with the kept version set aside in the backup.
TEST(DataBackup, APutBackNeverReplacesWhatTheShopDidSince) {
    const struct {
        const char* name;
        void (*since)(const std::string& path);  // what happened to the file in the data folder
        const char* inData;                       // what the data folder holds afterwards
        bool setAside;                            // the kept version stays in the backup
        const char* why;
    } cases[] = {
        {"A.DAT", [](const std::string& p) { Replace(p, "new A"); }, "shop A", false, "the run replaced it"},
        {"B.DAT", [](const std::string& p) { Replace(p, "new B"), RewriteInPlace(p, "work on the new B"); }, "work on the new B",
         true, "the run replaced it, the shop then wrote into it"},
        {"C.DAT", [](const std::string& p) { RewriteInPlace(p, "work on C"); }, "work on C", false,
         "never replaced; the shop wrote into it, and so into the kept link"},
        {"D.DAT", [](const std::string& p) { SaveByRename(p, "D saved anew"); }, "D saved anew", true,
         "never replaced; the shop saved it as a new file"},
        {"E.DAT", [](const std::string& p) { Replace(p, "new E"), SaveByRename(p, "E saved anew"); }, "E saved anew", true,
         "the run replaced it, the shop saved it anew"},
        {"F.DAT", [](const std::string& p) { Replace(p, "new F"), sys::DeleteFileAt(p); }, "shop F", false,
         "the run replaced it, the shop removed it: the kept version goes over nothing"},
        {"G.DAT", [](const std::string&) {}, "shop G", false, "nothing happened to it"},
    };
    for (const bool nextRun : {false, true}) {
        SCOPED_TRACE(nextRun ? "put back by the next run" : "put back after the failed unpacking");
        const std::string location = test::FreshFolder("kal_since");
        const std::string data = In(location, "DATA");
        std::vector<zip::ZipMaster::PlannedFile> plan;
        for (const auto& c : cases) {
            Put(In(data, c.name), std::string("shop ") + c.name[0]);
            plan.push_back(Planned(c.name, std::string("new ") + c.name[0]));
        }
        DataBackup backup;
        backup.Keep(data, plan);
        const std::string folder = backup.Folder();
        for (const auto& c : cases) c.since(In(data, c.name));

        std::vector<std::string> setAside, expectedAside;
        if (nextRun) {
            DataStep step(data);
            ASSERT_NO_THROW(step.Recover());
            EXPECT_NE(step.FoldersMessage().Bytes().find(folder + "\n"), std::string::npos) << "the box does not name the folder";
        } else {
            backup.PutBack();
            setAside = backup.LastPutBack().setAside;
            EXPECT_TRUE(backup.LastPutBack().notBack.empty());
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why);
            EXPECT_EQ(Get(In(data, c.name)), c.inData);
            EXPECT_EQ(Get(In(folder, c.name)), c.setAside ? std::string("shop ") + c.name[0] : "(missing)")
                << (c.setAside ? "the kept version is lost" : "the kept version is still kept");
            if (c.setAside) expectedAside.push_back(c.name);
        }
        if (!nextRun) {
            EXPECT_EQ(setAside, expectedAside);
        }
        const ReadRecord record = RecordOf(folder);
        ASSERT_EQ(record.found, RecordFound::Good);
        EXPECT_EQ(record.record.stage, BackupStage::SetAside) << "a later run could still put the old versions back";
        EXPECT_FALSE(record.record.told);
    }
}

TEST(DataBackup, AnEmptiedBackupIsRemovedAndOneThatCannotGoBackStaysUnfinished) {
    const std::string location = test::FreshFolder("kal_stuck");
    const std::string data = In(location, "DATA");
    Put(In(data, "KLANT.DAT"), "klanten");
    Put(In(data, "SUB/DEEPER/ARTIKEL.DAT"), "artikels");
    DataBackup backup;
    backup.Keep(data, {Planned("KLANT.DAT", "new"), Planned("SUB/DEEPER/ARTIKEL.DAT", "new")});
    const std::string folder = backup.Folder();
    Replace(In(data, "KLANT.DAT"), "new");
    // A folder where a file was: nothing goes back through that.
    ASSERT_TRUE(sys::DeleteFileAt(In(data, "SUB/DEEPER/ARTIKEL.DAT")));
    ASSERT_TRUE(sys::ForceDirectories(In(data, "SUB/DEEPER/ARTIKEL.DAT")));

    backup.PutBack();
    EXPECT_EQ("klanten", Get(In(data, "KLANT.DAT")));
    EXPECT_EQ(backup.LastPutBack().notBack, std::vector<std::string>{In("SUB", "DEEPER/ARTIKEL.DAT")});
    EXPECT_FALSE(backup.AllBack());
    EXPECT_EQ(folder, backup.Folder());
    EXPECT_EQ(RecordOf(folder).record.stage, BackupStage::Unfinished);
    EXPECT_EQ(DataBackup::NotAllBackMessage(folder, backup.LastPutBack().notBack),
              "De vorige gegevens konden niet allemaal worden teruggezet. De bestanden die niet terug zijn, staan nog in "
              "de map:\n" + folder + "\nNiet teruggezet:\n" + In("SUB", "DEEPER/ARTIKEL.DAT"));

    // The next run stops there too, with the same words, until the way is free.
    DataStep blocked(data);
    try {
        blocked.Recover();
        ADD_FAILURE() << "carried on as if all were back";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), DataBackup::NotAllBackMessage(folder, {In("SUB", "DEEPER/ARTIKEL.DAT")}).Bytes());
    }
    ASSERT_TRUE(sys::RemoveDir(In(data, "SUB/DEEPER/ARTIKEL.DAT")));
    DataStep freed(data);
    ASSERT_NO_THROW(freed.Recover());
    EXPECT_EQ("artikels", Get(In(data, "SUB/DEEPER/ARTIKEL.DAT")));
    EXPECT_FALSE(sys::DirectoryExists(folder)) << "the emptied backup folder is left behind";
    EXPECT_EQ(freed.FoldersMessage().Bytes(), "");
}

TEST(DataBackup, TheMessageNamesTenFilesAndCountsTheRest) {
    std::vector<std::string> files;
    for (int i = 1; i <= 12; ++i) files.push_back("F" + std::to_string(i) + ".DAT");
    const std::string text = DataBackup::NotAllBackMessage("C:\\W\\DATA.bak-1", files).Bytes();
    EXPECT_NE(text.find("\nF10.DAT\nen nog 2 andere bestanden"), std::string::npos) << text;
    EXPECT_EQ(text.find("F11.DAT"), std::string::npos) << text;
}

TEST(DataBackup, OnlyTheInstallersOwnFoldersAreTaken) {
    const struct {
        const char* name;
        bool ours;
    } names[] = {
        {"DATA.bak-20260101-101010", true},     {"DATA.bak-20260101-101010-2", true}, {"data.BAK-20260101-101010", true},
        {"DATA.bak-20260101-101010 - Kopie", false}, {"DATA.bak-20260101-101010-02", false}, {"DATA.bak-foreign", false},
        {"DATA.bak-2026010-1010100", false},    {"DATA2.bak-20260101-101010", false},
    };
    for (const auto& n : names) EXPECT_EQ(IsBackupFolderName(n.name, "DATA"), n.ours) << n.name;
}

// What runs left beside the data folder: the next run puts back what is unfinished and names every
// folder that holds data of the shop's and that no box named; what is someone else's it leaves.
TEST(DataStep, RecoverTakesWhatEndedRunsLeftForWhatItIs) {
    const std::string location = test::FreshFolder("kal_recover");
    const std::string data = In(location, "DATA");
    Put(In(data, "WINKEL.DAT"), "the shop's own data");
    Put(In(data, "KLANT.DAT"), "klanten");
    DataBackup killed;
    killed.Keep(data, {Planned("WINKEL.DAT", "the empty data"), Planned("KLANT.DAT", "the empty customers")});
    Replace(In(data, "WINKEL.DAT"), "the empty data");
    Replace(In(data, "KLANT.DAT"), "the empty customers");
    const std::string unfinished = killed.Folder();

    // A copy of that backup, made in Explorer before anyone ran the installer again, is the user's;
    // so is the same copy under a name of the installer's, whose record names another folder.
    const std::string copy = unfinished + " - Kopie", renamedCopy = In(location, "DATA.bak-20200101-000000");
    fs::copy(unfinished, copy, fs::copy_options::recursive);
    fs::copy(unfinished, renamedCopy, fs::copy_options::recursive);

    // A finished backup whose box was never closed (the run ended while it was shown), and one
    // whose box was.
    const std::string untold = In(location, "DATA.bak-20200202-000000"), told = In(location, "DATA.bak-20200303-000000");
    Put(In(untold, "WINKEL.DAT"), "the shop's data of before");
    WriteBackupRecord(untold, Finished("DATA.bak-20200202-000000", false));
    Put(In(told, "WINKEL.DAT"), "the shop's data of long before");
    WriteBackupRecord(told, Finished("DATA.bak-20200303-000000", true));
    // A record cut off by a power cut: the folder's contents are not known.
    const std::string damaged = In(location, "DATA.bak-20200404-000000");
    Put(In(damaged, "KLANT.DAT"), "customers of a run whose record was lost");
    Put(In(damaged, "~setup/state.txt"), "Reservekopie van de gegevens, gemaakt door Setup.exe.\r\nfolder=DATA.bak-2020");
    // The installer's first version with a put-back wrote no end to its records.
    const std::string first = In(location, "DATA.bak-20200505-000000");
    Put(In(first, "ORDERS.DAT"), "orders kept by the first version");
    Put(In(first, "~setup/state.txt"), "Reservekopie van de gegevens, gemaakt door Setup.exe.\r\nrun=x\r\nstate=finished\r\n");
    // No record: an earlier installer's backup, or one made by hand; and what runs ended before
    // their record or after their last file went back leave.
    const std::string noRecord = In(location, "DATA.bak-20200606-000000");
    Put(In(noRecord, "WINKEL.DAT"), "an earlier backup");
    const std::string empty = In(location, "DATA.bak-20200707-000000"), ownOnly = In(location, "DATA.bak-20200708-000000");
    ASSERT_TRUE(sys::CreateDir(empty));
    Put(In(ownOnly, "~setup/state.new"), "Reservekopie");

    DataStep step(data);
    ASSERT_NO_THROW(step.Recover());
    EXPECT_EQ("the shop's own data", Get(In(data, "WINKEL.DAT")));
    EXPECT_EQ("klanten", Get(In(data, "KLANT.DAT")));
    EXPECT_FALSE(sys::DirectoryExists(unfinished));
    for (const std::string& left : {copy, renamedCopy}) {
        EXPECT_EQ("the shop's own data", Get(In(left, "WINKEL.DAT"))) << left;
        EXPECT_EQ(RecordOf(left).record.stage, BackupStage::Unfinished) << "a copy was used up: " << left;
    }
    EXPECT_EQ("an earlier backup", Get(In(noRecord, "WINKEL.DAT")));
    EXPECT_FALSE(sys::DirectoryExists(empty));
    EXPECT_FALSE(sys::DirectoryExists(ownOnly));
    EXPECT_EQ("customers of a run whose record was lost", Get(In(damaged, "KLANT.DAT")));
    EXPECT_EQ(RecordOf(damaged).found, RecordFound::Good) << "the damaged record was not made whole";
    EXPECT_EQ(RecordOf(damaged).record.stage, BackupStage::SetAside);

    const std::string box = step.FoldersMessage().Bytes();
    EXPECT_NE(box.find("Bij een eerdere installatie werden de vorige gegevens bewaard in de map:\n" + untold), std::string::npos) << box;
    EXPECT_NE(box.find("Een eerdere installatie werd onderbroken. Van deze bestanden staat de versie van voor die installatie in "
                       "de map:\n" + damaged + "\nKLANT.DAT\nHun latere versie staat in de map:\n" + data),
              std::string::npos)
        << box;
    for (const std::string& named : {told, first, noRecord, copy, renamedCopy})
        EXPECT_EQ(box.find(named + "\n"), std::string::npos) << "named " << named << ":\n" << box;

    // Once the user closed the box, a later run names none of them again.
    step.Told();
    DataStep later(data);
    ASSERT_NO_THROW(later.Recover());
    EXPECT_EQ(later.FoldersMessage().Bytes(), "");
}

// A record is outside input: one edited by hand whose read-only names lead out of the backup
// reads as damaged, and nothing outside the backup is touched.
TEST(DataStep, ARecordWhoseNamesLeadElsewhereIsDamaged) {
    const std::string location = test::FreshFolder("kal_crafted");
    const std::string data = In(location, "DATA");
    Put(In(data, "WINKEL.DAT"), "the shop's own data");
    Put(In(location, "OUTSIDE.DAT"), "a file beside the data");
    const std::string crafted = In(location, "DATA.bak-20200101-000000");
    Put(In(crafted, "WINKEL.DAT"), "an older version");
    // The last one stays for the run: it leads out of the backup on every system.
    for (const char* name : {"..\\OUTSIDE.DAT", "/etc/OUTSIDE.DAT", "C:OUTSIDE.DAT", "../OUTSIDE.DAT"}) {
        SCOPED_TRACE(name);
        Put(In(crafted, "~setup/state.txt"), std::string("Reservekopie van de gegevens, gemaakt door Setup.exe.\r\n"
                                                         "folder=DATA.bak-20200101-000000\r\nrun=r\r\nstate=unfinished\r\n"
                                                         "told=no\r\nreadonly=") + name + "\r\nend\r\n");
        EXPECT_EQ(RecordOf(crafted).found, RecordFound::Damaged);
    }
    DataStep step(data);
    ASSERT_NO_THROW(step.Recover());
    EXPECT_FALSE(sys::FileFactsAt(In(location, "OUTSIDE.DAT"))->readOnly) << "marked through the record";
    EXPECT_EQ(Get(In(location, "OUTSIDE.DAT")), "a file beside the data");
    EXPECT_EQ(Get(In(data, "WINKEL.DAT")), "the shop's own data");
    EXPECT_EQ(Get(In(crafted, "WINKEL.DAT")), "an older version");
    EXPECT_NE(step.FoldersMessage().Bytes().find(crafted + "\nWINKEL.DAT"), std::string::npos) << step.FoldersMessage();
}

#ifndef _WIN32
// Links are never followed: the put-back neither takes files from where a link in the backup
// points nor writes through a link in the data folder, and the backup keeps nothing behind one.
TEST(DataBackup, LinksAreNeverFollowed) {
    const std::string location = test::FreshFolder("kal_links");
    const std::string data = In(location, "DATA"), elsewhere = In(location, "ELSEWHERE");
    Put(In(elsewhere, "SUB/WINKEL.DAT"), "a file elsewhere");
    Put(In(data, "KLANT.DAT"), "klanten");
    DataBackup killed;
    killed.Keep(data, {Planned("KLANT.DAT", "new")});
    Replace(In(data, "KLANT.DAT"), "new");
    const std::string folder = killed.Folder();
    // A link inside the backup, to a folder whose files have names of the data folder's; and a link
    // in the data folder whose name a kept file has below it.
    ASSERT_EQ(::symlink(In(elsewhere, "SUB").c_str(), In(folder, "SUB").c_str()), 0);
    Put(In(folder, "LINKED/ORDERS.DAT"), "kept orders");
    ASSERT_EQ(::symlink(In(elsewhere, "SUB").c_str(), In(data, "LINKED").c_str()), 0);

    DataStep step(data);
    std::string message;
    try {
        step.Recover();
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ("(missing)", Get(In(data, "SUB/WINKEL.DAT"))) << "taken from where a link points";
    EXPECT_EQ("a file elsewhere", Get(In(elsewhere, "SUB/WINKEL.DAT")));
    EXPECT_EQ("(missing)", Get(In(elsewhere, "SUB/ORDERS.DAT"))) << "written through a link";
    EXPECT_EQ("kept orders", Get(In(folder, "LINKED/ORDERS.DAT")));
    EXPECT_EQ(message, DataBackup::NotAllBackMessage(folder, {"LINKED/ORDERS.DAT"}).Bytes());
    EXPECT_EQ("klanten", Get(In(data, "KLANT.DAT")));

    // A file of the data behind a link is not kept, and so not replaced: the step stops first.
    ASSERT_EQ(::unlink(In(data, "LINKED").c_str()), 0);
    ASSERT_EQ(::symlink(In(elsewhere, "SUB").c_str(), In(data, "SUB").c_str()), 0);
    DataBackup backup;
    try {
        backup.Keep(data, {Planned("SUB/WINKEL.DAT", "new")});
        ADD_FAILURE() << "kept through a link";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Er kon geen reservekopie worden gemaakt van " + In(data, "SUB/WINKEL.DAT") +
                                   ". Op de weg ernaartoe staat een koppeling naar een andere plaats: " + In(data, "SUB"));
    }
}
#endif

// Each volume holds what lands on it: the backup's copies on the backup's volume, each new file on
// the volume of its folder (DATA/BIG is a volume of its own, on a data location of 1 MB).
TEST(DataBackup, RoomIsCountedOnTheVolumeWhereEachFileLands) {
    const std::string location = test::FreshVolumeLocation("step/small", "BIG"), data = In(location, "DATA");
    const uint64_t small = sys::FreeSpace(location), big = sys::FreeSpace(In(data, "BIG"));
    const std::string shop(static_cast<size_t>(small / 2), 's');
    Put(In(data, "BIG/ARCHIEF.DAT"), shop);
    const struct {
        uint64_t onBig, onSmall;
        const char* refusedOn;  // nullptr where it fits
        const char* why;
    } cases[] = {
        {1000, 1000, nullptr, "both fit"},
        {small * 2, 1000, nullptr, "the new files on BIG take more than the location's volume has"},
        {big * 2, 1000, "BIG", "the new files do not fit on BIG"},
        {1000, small - shop.size() + 1, "", "the copy of ARCHIEF.DAT and the new files on the location do not fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DataBackup backup;
        std::string message;
        try {
            backup.Keep(data, {{"BIG/ARCHIEF.DAT", c.onBig, 0}, {"NIEUW.DAT", c.onSmall, 0}});
        } catch (const Exception& e) {
            message = e.Message();
        }
        if (!c.refusedOn) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(Get(In(backup.Folder(), "BIG/ARCHIEF.DAT")), shop);
        } else {
            const std::string drive = *c.refusedOn ? In(data, c.refusedOn) : location;
            const uint64_t needed = *c.refusedOn ? c.onBig : c.onSmall + shop.size();
            const std::string said = "Er is niet genoeg vrije ruimte voor de nieuwe gegevens en de reservekopie van de vorige "
                                     "op de schijf van " + std::string(sys::WithoutTrailingSeparator(drive)) +
                                     ": nodig zijn " + std::to_string(needed) + " bytes, vrij zijn ";
            EXPECT_EQ(message.substr(0, said.size()), said);
        }
        backup.PutBack();
        EXPECT_EQ(Get(In(data, "BIG/ARCHIEF.DAT")), shop);
        EXPECT_EQ(backup.Folder(), "");
        EXPECT_EQ(test::Backups(location), std::vector<std::string>{});
    }
}

// A file on another volume is kept as a copy, on the disk with its read-only mark and its times,
// and goes back as one.
TEST(DataBackup, CopiesWhatNoLinkReachesAndPutsTheCopyBack) {
    const std::string location = test::FreshVolumeLocation("step/shop", "OTHER"), data = In(location, "DATA");
    Put(In(data, "OTHER/FOTO.DAT"), "the shop's photos, on a disk of their own");
    Put(In(data, "WINKEL.DAT"), "the shop's own data");
    DataBackup backup;
    ASSERT_NO_THROW(backup.Keep(data, {Planned("OTHER/FOTO.DAT", "new photos"), Planned("WINKEL.DAT", "new")}));
    const std::string folder = backup.Folder();
    EXPECT_EQ("the shop's photos, on a disk of their own", Get(In(folder, "OTHER/FOTO.DAT")));
    EXPECT_FALSE(sys::SameFile(In(data, "OTHER/FOTO.DAT"), In(folder, "OTHER/FOTO.DAT")));
    EXPECT_TRUE(sys::SameFile(In(data, "WINKEL.DAT"), In(folder, "WINKEL.DAT"))) << "a link where one can be made";
    EXPECT_FALSE(sys::FileExists(BackupScratchFile(folder)));

    Replace(In(data, "OTHER/FOTO.DAT"), "new photos");
    // A copy back that an ended put-back left half-made beside it.
    Put(In(data, "OTHER/FOTO.DAT.~1"), "the shop's ph");
    backup.PutBack();
    EXPECT_TRUE(backup.AllBack());
    EXPECT_EQ("the shop's photos, on a disk of their own", Get(In(data, "OTHER/FOTO.DAT")));
    EXPECT_EQ("the shop's own data", Get(In(data, "WINKEL.DAT")));
    EXPECT_FALSE(sys::DirectoryExists(folder));
    std::vector<std::string> left;
    for (const sys::FolderItem& item : sys::ListFolder(In(data, "OTHER"))) left.push_back(item.name);
    EXPECT_EQ(left, std::vector<std::string>{"FOTO.DAT"}) << "the copy's way back left something behind";
}

}  // namespace
}  // namespace kal
