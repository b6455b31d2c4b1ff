// The data backup: the files that the data archive would replace are kept beside the data folder
// before it is unpacked (as links, or as copies where no link reaches), recorded as unfinished until
// the unpacking has succeeded, and put back when it fails or when a run ended half-way; and the data
// step keeps its window painted meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scripted_server.h"
#include "setup/BackupState.h"
#include "setup/DataBackup.h"
#include "setup/ShellFolders.h"
#include "setup/ufrmMain.h"
#include "setup/ufrmMain_layout.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "ui/Application.h"
#include "ui/DialogWatcher.h"
#include "ui/MessageForm.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

std::string TempFolder(const char* name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + name + std::to_string(GetCurrentProcessId()) + "\\";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    sys::ForceDirectories(folder);
    return folder;
}

// Through the file layer, which takes paths of any length.
void Put(const std::string& path, const std::string& content) {
    ASSERT_TRUE(sys::ForceDirectories(path.substr(0, path.find_last_of('\\'))));
    sys::File::Open(path, sys::FileMode::CreateWrite).Write(content.data(), content.size());
}

std::string Get(const std::string& path) {
    if (!sys::FileExists(path)) return "(missing)";
    sys::File file = sys::File::Open(path, sys::FileMode::OpenRead);
    std::string content(file.Size(), '\0');
    file.ReadExact(content.data(), content.size());
    return content;
}

// The file system's own number for the file: the same for two links of it, another for a copy.
uint64_t FileId(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok ? (uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) : 0;
}

using Planned = std::vector<zip::ZipMaster::PlannedFile>;

// What a failed unpacking leaves: the zip library writes a replacing file beside the old one and
// moves it over, never into the old file, which a link in the backup shares.
void Replace(const std::string& path, const std::string& content) {
    Put(path + ".new", content);
    ASSERT_TRUE(sys::MoveReplacing(path + ".new", path));
}

std::optional<BackupStage> StageOf(const std::string& ansiFolder) { return ReadBackupState(ansiFolder); }

TEST(DataBackup, KeepsTheFilesThatEntriesWouldReplaceAsLinksWhileTheyStayInPlace) {
    const std::string data = TempFolder("kal_backup_a") + "DATA\\";
    Put(data + "KLANT.DAT", "klanten van de winkel");
    Put(data + "SUB\\ORDER.DAT", "bestellingen");
    Put(data + "EIGEN.TXT", "not in the archive");
    const uint64_t klantId = FileId(data + "KLANT.DAT");

    std::vector<std::pair<uint64_t, uint64_t>> progress;
    DataBackup backup;
    backup.Keep(data, {{"KLANT.DAT", 10}, {"SUB/ORDER.DAT", 10}, {"NIEUW.DAT", 10}},
                [&](uint64_t done, uint64_t total) { progress.emplace_back(done, total); });
    const std::string folder = backup.Folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(0u, folder.find(data.substr(0, data.size() - 1) + ".bak-"));
    EXPECT_EQ("klanten van de winkel", Get(folder + "\\KLANT.DAT"));
    EXPECT_EQ("bestellingen", Get(folder + "\\SUB\\ORDER.DAT"));
    EXPECT_EQ(klantId, FileId(folder + "\\KLANT.DAT")) << "copied, not linked: the backup takes room on the drive";
    EXPECT_EQ("klanten van de winkel", Get(data + "KLANT.DAT")) << "the shop's file is to stay until it is replaced";
    EXPECT_FALSE(sys::FileExists(folder + "\\EIGEN.TXT"));
    EXPECT_FALSE(sys::FileExists(folder + "\\NIEUW.DAT"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second);
    EXPECT_EQ(StageOf(folder), BackupStage::Unfinished);

    // The unpacking succeeds: the backup is the shop's previous data, left alone by a later run.
    Replace(data + "KLANT.DAT", "the archive's empty data");
    backup.Finish();
    EXPECT_EQ(StageOf(folder), BackupStage::Finished);
    DataBackup::RestoreUnfinished(data);
    EXPECT_EQ("the archive's empty data", Get(data + "KLANT.DAT"));
    EXPECT_EQ("klanten van de winkel", Get(folder + "\\KLANT.DAT"));

    // A second backup in the same second gets its own folder.
    DataBackup again;
    again.Keep(data, {{"KLANT.DAT", 10}});
    EXPECT_NE(folder, again.Folder());
    EXPECT_EQ("the archive's empty data", Get(again.Folder() + "\\KLANT.DAT"));
}

TEST(DataBackup, NothingToKeepMakesNoFolder) {
    const std::string data = TempFolder("kal_backup_b") + "DATA";
    sys::ForceDirectories(data);
    DataBackup backup;
    backup.Keep(data, {{"KLANT.DAT", 1}, {"SUB\\ORDER.DAT", 1}});
    backup.Finish();
    EXPECT_EQ("", backup.Folder());
    for (const auto& item : fs::directory_iterator(fs::path(data).parent_path()))
        EXPECT_EQ(item.path().filename(), "DATA") << "made " << item.path().string();
}

// Wherever the unpacking can write a file, the backup can keep it, and each file goes once.
TEST(DataBackup, EveryFileThatTheEntriesMeetIsKeptOnce) {
    const std::string deep = "Een map met een lange naam voor de winkelgegevens van vele jaren";
    const struct {
        std::string onDisk;
        std::vector<std::string> entries;
        const char* why;
    } cases[] = {
        {"GLOBAL\\WINKEL.DAT", {"GLOBAL/WINKEL.DAT", "GLOBAL/WINKEL.DAT"}, "the same name twice"},
        {"GLOBAL\\WINKEL.DAT", {"GLOBAL/WINKEL.DAT", "global/winkel.dat"}, "names equal but for their letters' case"},
        {"GLOBAL\\CAF\xC3\x89.DAT", {"GLOBAL/CAF\xC3\x89.DAT", "GLOBAL/caf\xC3\xA9.DAT"}, "accented names equal but for case"},
        {deep + "\\" + deep + "\\" + deep + "\\" + deep + "\\WINKEL.DAT",
         {deep + "/" + deep + "/" + deep + "/" + deep + "/WINKEL.DAT"}, "a path of more than 260 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string data = TempFolder("kal_backup_c") + "DATA\\";
        Put(data + c.onDisk, "the shop's own data");
        Planned planned;
        for (const std::string& e : c.entries) planned.push_back({e, 5});
        DataBackup backup;
        ASSERT_NO_THROW(backup.Keep(data, planned));
        ASSERT_FALSE(backup.Folder().empty());
        EXPECT_EQ("the shop's own data", Get(backup.Folder() + "\\" + c.onDisk));
        Replace(data + c.onDisk, "new");
        backup.PutBack();
        EXPECT_EQ("the shop's own data", Get(data + c.onDisk));
        EXPECT_EQ("", backup.Folder());
        EXPECT_TRUE(backup.NotBack().empty());
    }
}

TEST(DataBackup, PutBackRestoresWhatAFailedUnpackingReplacedAndNamesWhatItCannot) {
    const std::string data = TempFolder("kal_backup_d") + "DATA\\";
    Put(data + "KLANT.DAT", "klanten");
    Put(data + "SUB\\ORDER.DAT", "bestellingen");
    Put(data + "SUB\\DEEPER\\ARTIKEL.DAT", "artikels");
    Put(data + "SUB\\NOG.DAT", "nog");
    DataBackup backup;
    backup.Keep(data, {{"KLANT.DAT", 1}, {"SUB\\ORDER.DAT", 1}, {"SUB\\DEEPER\\ARTIKEL.DAT", 1}, {"SUB\\NOG.DAT", 1}});
    const std::string folder = backup.Folder();
    // What the unpacking did before it failed: a file replaced, a folder where a file was, and a
    // new file that a virus scanner holds open for a moment; NOG.DAT it never reached.
    Replace(data + "KLANT.DAT", "the archive's empty data");
    ASSERT_TRUE(DeleteFileA((data + "SUB\\DEEPER\\ARTIKEL.DAT").c_str()));
    ASSERT_TRUE(sys::ForceDirectories(data + "SUB\\DEEPER\\ARTIKEL.DAT"));
    Replace(data + "SUB\\ORDER.DAT", "new orders");
    HANDLE held = CreateFileA((data + "SUB\\ORDER.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::thread scanner([held] {
        Sleep(500);
        CloseHandle(held);
    });

    backup.PutBack();
    scanner.join();
    EXPECT_EQ("klanten", Get(data + "KLANT.DAT"));
    EXPECT_EQ("bestellingen", Get(data + "SUB\\ORDER.DAT")) << "a file held for a moment is not waited for";
    EXPECT_EQ("nog", Get(data + "SUB\\NOG.DAT"));
    // The one that cannot go back stays in the backup, which says so to the next run and the user.
    EXPECT_EQ(folder, backup.Folder());
    EXPECT_EQ(backup.NotBack(), std::vector<std::string>{"SUB\\DEEPER\\ARTIKEL.DAT"});
    EXPECT_EQ("artikels", Get(folder + "\\SUB\\DEEPER\\ARTIKEL.DAT"));
    EXPECT_EQ(StageOf(folder), BackupStage::Unfinished);
    EXPECT_FALSE(sys::FileExists(folder + "\\KLANT.DAT"));
    EXPECT_EQ(DataBackup::NotAllBackMessage(folder, backup.NotBack()),
              "De vorige gegevens konden niet allemaal worden teruggezet. De bestanden die niet terug zijn, staan nog in "
              "de map:\n" + folder + "\nNiet teruggezet:\nSUB\\DEEPER\\ARTIKEL.DAT");

    // The next run finds it and puts it back once the way is free.
    RemoveDirectoryA((data + "SUB\\DEEPER\\ARTIKEL.DAT").c_str());
    DataBackup::RestoreUnfinished(data);
    EXPECT_EQ("artikels", Get(data + "SUB\\DEEPER\\ARTIKEL.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(folder)) << "the emptied backup folder is left behind";
}

// A virus scanner that holds the new file past the wait: that file stays in the backup and is
// named; the others go back, also one whose second name in the backup is held (it is in place).
TEST(DataBackup, AFileHeldPastTheWaitStaysInTheBackup) {
    const std::string data = TempFolder("kal_backup_h") + "DATA\\";
    Put(data + "WINKEL.DAT", "the shop's own data");
    Put(data + "KLANT.DAT", "klanten");
    Put(data + "NOG.DAT", "nog");
    DataBackup backup;
    backup.Keep(data, {{"WINKEL.DAT", 1}, {"KLANT.DAT", 1}, {"NOG.DAT", 1}});
    Replace(data + "WINKEL.DAT", "the archive's empty data");
    Replace(data + "KLANT.DAT", "the archive's empty customers");
    HANDLE scanned = CreateFileA((data + "WINKEL.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE unreplaced = CreateFileA((data + "NOG.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, scanned);
    ASSERT_NE(INVALID_HANDLE_VALUE, unreplaced);
    const std::string folder = backup.Folder();
    const DWORD start = GetTickCount();
    backup.PutBack();
    const DWORD took = GetTickCount() - start;
    CloseHandle(scanned);
    CloseHandle(unreplaced);
    EXPECT_EQ(backup.NotBack(), std::vector<std::string>{"WINKEL.DAT"});
    EXPECT_EQ(backup.Folder(), folder);
    EXPECT_EQ("the shop's own data", Get(folder + "\\WINKEL.DAT"));
    EXPECT_EQ("klanten", Get(data + "KLANT.DAT"));
    EXPECT_EQ("nog", Get(data + "NOG.DAT"));
    EXPECT_GE(took, 1500u) << "given up without a wait";
    // The next run, with the scanner gone, puts the rest back and clears the backup.
    DataBackup::RestoreUnfinished(data);
    EXPECT_EQ("the shop's own data", Get(data + "WINKEL.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(folder));
}

TEST(DataBackup, TheMessageNamesTenFilesAndCountsTheRest) {
    std::vector<std::string> files;
    for (int i = 1; i <= 12; ++i) files.push_back("F" + std::to_string(i) + ".DAT");
    const std::string text = DataBackup::NotAllBackMessage("C:\\W\\DATA.bak-1", files).Bytes();
    EXPECT_NE(text.find("\nF10.DAT\nen nog 2 andere bestanden"), std::string::npos) << text;
    EXPECT_EQ(text.find("F11.DAT"), std::string::npos) << text;
}

// An unfinished backup is what a run left that ended half-way: the next run puts it back over
// whatever that run left, newest first, and leaves finished ones and other folders alone.
TEST(DataBackup, RestoreUnfinishedPutsBackWhatAKilledRunLeft) {
    const std::string location = TempFolder("kal_backup_f");
    const std::string data = location + "DATA\\";
    Put(data + "WINKEL.DAT", "the shop's own data");
    Put(data + "LATER.DAT", "later");
    DataBackup older;
    older.Keep(data, {{"WINKEL.DAT", 1}, {"LATER.DAT", 1}});
    Replace(data + "WINKEL.DAT", "the empty data of the killed run");
    // A second killed run before anyone looked: it kept what the first one left.
    DataBackup newer;
    newer.Keep(data, {{"WINKEL.DAT", 1}});
    Replace(data + "WINKEL.DAT", "the empty data of the second killed run");
    ASSERT_NE(older.Folder(), newer.Folder());
    // Not the installer's: another folder of that name, and an earlier installer's backup, which
    // kept no record.
    Put(location + "DATA.bak-foreign\\WINKEL.DAT", "kept by hand");
    Put(location + "DATA.bak-earlier\\WINKEL.DAT", "an earlier backup");
    // A record that says neither (written by hand, or damaged): the folder is left as it is.
    Put(location + "DATA.bak-garbled\\WINKEL.DAT", "kept with a strange record");
    Put(location + "DATA.bak-garbled\\~setup\\state.txt", "run=x\r\nstate=unfinished, or so\r\n");
    // What a run leaves that ends between making its folder and its record.
    ASSERT_TRUE(sys::CreateDir(location + "DATA.bak-20260101-000000"));

    DataBackup::RestoreUnfinished(data);
    EXPECT_EQ("the shop's own data", Get(data + "WINKEL.DAT"));
    EXPECT_EQ("later", Get(data + "LATER.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(older.Folder()));
    EXPECT_FALSE(sys::DirectoryExists(newer.Folder()));
    EXPECT_EQ("kept by hand", Get(location + "DATA.bak-foreign\\WINKEL.DAT"));
    EXPECT_EQ("an earlier backup", Get(location + "DATA.bak-earlier\\WINKEL.DAT"));
    EXPECT_EQ("kept with a strange record", Get(location + "DATA.bak-garbled\\WINKEL.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(location + "DATA.bak-20260101-000000")) << "an empty backup folder is left";
}

TEST(DataBackup, ARestoreThatCannotFinishSaysWhereTheFilesAre) {
    const std::string data = TempFolder("kal_backup_g") + "DATA\\";
    Put(data + "WINKEL.DAT", "the shop's own data");
    DataBackup killed;
    killed.Keep(data, {{"WINKEL.DAT", 1}});
    ASSERT_TRUE(DeleteFileA((data + "WINKEL.DAT").c_str()));
    ASSERT_TRUE(sys::ForceDirectories(data + "WINKEL.DAT"));
    std::string message;
    try {
        DataBackup::RestoreUnfinished(data);
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, DataBackup::NotAllBackMessage(killed.Folder(), {"WINKEL.DAT"}));
    EXPECT_EQ("the shop's own data", Get(killed.Folder() + "\\WINKEL.DAT"));
}

// Build paths are Linux paths; under wine the program sees the Linux root as drive Z:.
std::string HostPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

// The test run mounts small file systems for these (tools/test-volumes.sh): the shop's folder OTHER
// on a volume of its own, and a data location of 1 MB whose folder BIG is another volume.
const std::string kVolumes = HostPath(KAL_TEST_VOLUMES) + "\\backup\\";

// A data location of those, emptied but for the mount points: location\DATA\<volume> is one.
std::string FreshVolumeLocation(const std::string& name, const std::string& volume) {
    const std::string location = kVolumes + name + "\\";
    for (const auto& item : fs::directory_iterator(location))
        if (item.path().filename() != "DATA") fs::remove_all(item.path());
    for (const auto& item : fs::directory_iterator(location + "DATA"))
        if (item.path().filename() != volume) fs::remove_all(item.path());
    for (const auto& item : fs::directory_iterator(location + "DATA\\" + volume)) fs::remove_all(item.path());
    return location;
}

TEST(DataBackup, CopiesWhatNoLinkReachesAndPutsTheCopyBack) {
    const std::string location = FreshVolumeLocation("shop", "OTHER"), data = location + "DATA\\";
    Put(data + "OTHER\\FOTO.DAT", "the shop's photos, on a disk of their own");
    Put(data + "WINKEL.DAT", "the shop's own data");
    const uint64_t fotoId = FileId(data + "OTHER\\FOTO.DAT");

    DataBackup backup;
    ASSERT_NO_THROW(backup.Keep(data, {{"OTHER/FOTO.DAT", 100}, {"WINKEL.DAT", 100}}));
    const std::string folder = backup.Folder();
    EXPECT_EQ("the shop's photos, on a disk of their own", Get(folder + "\\OTHER\\FOTO.DAT"));
    EXPECT_NE(fotoId, FileId(folder + "\\OTHER\\FOTO.DAT"));
    EXPECT_EQ(FileId(data + "WINKEL.DAT"), FileId(folder + "\\WINKEL.DAT")) << "a link where one can be made";
    EXPECT_FALSE(sys::FileExists(BackupScratchFile(folder)));

    Replace(data + "OTHER\\FOTO.DAT", "the archive's empty photos");
    backup.PutBack();
    EXPECT_TRUE(backup.NotBack().empty());
    EXPECT_EQ("the shop's photos, on a disk of their own", Get(data + "OTHER\\FOTO.DAT"));
    EXPECT_EQ("the shop's own data", Get(data + "WINKEL.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(folder));
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(data + "OTHER")) left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"FOTO.DAT"}) << "the copy's way back left something behind";
}

// The backup's drive must hold the copies and the new files at once; where it does not, nothing of
// the shop's is touched and the user is told what was needed.
TEST(DataBackup, CopiesAndNewFilesMustFitBeforeAnythingIsCopied) {
    const std::string location = FreshVolumeLocation("small", "BIG"), data = location + "DATA\\";
    const uint64_t free = sys::FreeSpace(location);
    const std::string shop(static_cast<size_t>(free / 2), 's');
    Put(data + "BIG\\ARCHIEF.DAT", shop);
    const struct {
        uint64_t newFiles;
        bool fits;
        const char* why;
    } cases[] = {
        {1000, true, "the copy and the new files fit"},
        {free - shop.size() + 1, false, "the copy fits, the new files on top of it do not"},
        {free * 4, false, "the new files alone do not fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DataBackup backup;
        std::string message;
        try {
            backup.Keep(data, {{"BIG\\ARCHIEF.DAT", c.newFiles}});
        } catch (const Exception& e) {
            message = e.Message();
        }
        const std::string folder = backup.Folder();
        if (c.fits) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(Get(folder + "\\BIG\\ARCHIEF.DAT"), shop);
        } else {
            const std::string said = "Er is niet genoeg vrije ruimte voor de nieuwe gegevens en de reservekopie van de vorige "
                                     "op de schijf van " + location.substr(0, location.size() - 1) + ": nodig zijn " +
                                     std::to_string(c.newFiles + shop.size()) + " bytes, vrij zijn ";
            EXPECT_EQ(message.substr(0, said.size()), said);
            EXPECT_FALSE(sys::FileExists(folder + "\\BIG\\ARCHIEF.DAT"));
        }
        backup.PutBack();
        EXPECT_EQ(Get(data + "BIG\\ARCHIEF.DAT"), shop);
        EXPECT_EQ(backup.Folder(), "");
        for (const auto& item : fs::directory_iterator(location))
            EXPECT_EQ(item.path().filename(), "DATA") << "left " << item.path().string();
    }
}

TEST(DataBackup, AFileThatCanNeitherBeLinkedNorCopiedStopsTheBackupWithItsReason) {
    const std::string location = FreshVolumeLocation("shop", "OTHER"), data = location + "DATA\\";
    Put(data + "A.DAT", "a");
    Put(data + "OTHER\\KLANT.DAT", "klanten");
    // Held open by another program that shares nothing, on a volume that no link reaches.
    HANDLE h = CreateFileA((data + "OTHER\\KLANT.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DataBackup backup;
    std::string message;
    try {
        backup.Keep(data, {{"A.DAT", 1}, {"OTHER/KLANT.DAT", 1}});
    } catch (const Exception& e) {
        message = e.Message();
    }
    CloseHandle(h);
    const std::string expected = "Er kon geen reservekopie worden gemaakt van " + data + "OTHER\\KLANT.DAT. ";
    EXPECT_EQ(expected, message.substr(0, expected.size()));
    EXPECT_GT(message.size(), expected.size()) << "no reason given";
    EXPECT_EQ("klanten", Get(data + "OTHER\\KLANT.DAT"));
    backup.PutBack();
    EXPECT_EQ("a", Get(data + "A.DAT"));
    EXPECT_EQ("", backup.Folder());
}

// The data step over an existing data set, in-process, with the archive served by a proxy: while
// the files are moved aside the window paints and the bar moves as during an unpacking, and input
// that comes meanwhile is dropped, not acted on once the unpacking lets the window take input.
TEST(DataBackupStep, WindowPaintsAndTakesNoInputWhileTheDataAreMovedAside) {
    const std::string location = TempFolder("kal_backup_step");
    const std::string archive = HostPath(KAL_ZIPLIB_FIXTURES "/info-zip.zip");
    Put(location + "DATA\\readme.txt", "the shop's own readme");
    Put(location + "DATA\\sub\\words.txt", "the shop's own words");

    ui::Application app;
    app.SetTitle("Kalvium 07 Setup");
    TfrmMain frm;
    frm.Show();
    frm.ZipMaster.DLLDirectory = HostPath(KAL_LIBRARY_DIR);
    std::ifstream in(archive, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    test::ScriptedServer proxy(
        {{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.str().size()) + "\r\n\r\n" + body.str()}});
    frm.IdHTTP.ProxyParams.ProxyServer = "127.0.0.1";
    frm.IdHTTP.ProxyParams.ProxyPort = proxy.Port();

    // The download has ended: the window needs painting, and a click on Cancel comes.
    frm.IdHTTP.OnWorkEnd = [&](http::HttpClient& s, http::WorkMode m) {
        frm.IdHTTPWorkEnd(s, m);
        RedrawWindow(frm.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
        RECT r{};
        GetWindowRect(frm.btCANCEL.Handle(), &r);
        const LPARAM centre = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
        PostMessageW(frm.btCANCEL.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, centre);
        PostMessageW(frm.btCANCEL.Handle(), WM_LBUTTONUP, 0, centre);
    };
    // The unpacking begins: the backup is over.
    bool begun = false, painted = false;
    int bar = -1;
    frm.ZipMaster.OnTotalProgress = [&](zip::ZipMaster& s, int64_t total, int32_t perCent) {
        if (!begun) {
            begun = true;
            painted = !GetUpdateRect(frm.Handle(), nullptr, FALSE);
            bar = frm.ProgressBar.Position();
        }
        frm.ZipMasterTotalProgress(s, total, perCent);
    };
    frm.SetPageIndex(static_cast<int>(layout::Page::Data));
    frm.SetDataLocation(location);

    bool asked = false;
    test::DialogWatcher question(ui::kMessageFormClass, [&](HWND dialog) {
        asked = true;
        PostMessageW(GetDlgItem(dialog, IDNO), BM_CLICK, 0, 0);
    });
    test::MessageBoxSeen told;
    test::DialogWatcher box(L"#32770", [&](HWND found) {
        told = test::ReadMessageBox(found);
        PostMessageW(found, WM_COMMAND, IDOK, 0);
    });
    frm.btNEXTClick();
    box.Stop();
    question.Stop();

    EXPECT_TRUE(begun);
    EXPECT_TRUE(painted) << "the window was not painted while the data were moved aside";
    EXPECT_EQ(bar, 100) << "the bar did not follow the backup";
    EXPECT_FALSE(asked) << "a click that came during the backup was acted on";
    EXPECT_EQ(frm.PageIndex(), static_cast<int>(layout::Page::Einde));
    ASSERT_TRUE(box.Found());
    const std::wstring said =
        L"De bestaande gegevens werden vervangen door een lege gegevensset. De vorige bestanden werden bewaard in de map:\n";
    ASSERT_EQ(told.text.substr(0, said.size()), said);
    const std::wstring folder = told.text.substr(said.size());
    EXPECT_EQ(folder.rfind(fs::path(location + "DATA.bak-").wstring(), 0), 0u) << folder;
    EXPECT_EQ(told.icon, LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_ASTERISK)));
    EXPECT_EQ(told.caption, L"Kalvium 07 Setup");
    EXPECT_EQ(told.owner, frm.Handle());
    EXPECT_EQ("the shop's own words", Get(fs::path(folder + L"\\sub\\words.txt").string()));
    EXPECT_EQ(Get(location + "DATA\\sub\\words.txt"), Get(HostPath(KAL_ZIPLIB_FIXTURES "/tree/sub/words.txt")));

    if (const std::optional<sys::AnsiText> desktop = ReadDesktopFolder())
        DeleteFileA((desktop->Bytes() + "\\MORVANTE.lnk").c_str());
    std::error_code ignored;
    fs::remove_all(location, ignored);
}

}  // namespace
}  // namespace kal
