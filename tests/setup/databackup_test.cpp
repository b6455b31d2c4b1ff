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
#include "setup/DataStep.h"
#include "setup/data_step_support.h"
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

using test::Get;
using test::HostPath;
using test::Put;

using Planned = std::vector<zip::ZipMaster::PlannedFile>;

// What a failed unpacking leaves: the zip library writes a replacing file beside the old one and
// moves it over, never into the old file, which a link in the backup shares.
void Replace(const std::string& path, const std::string& content) {
    Put(path + ".new", content);
    ASSERT_TRUE(sys::MoveReplacing(path + ".new", path));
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
        for (const std::string& e : c.entries) planned.push_back(test::Planned(e, "new"));
        DataBackup backup;
        ASSERT_NO_THROW(backup.Keep(data, planned));
        ASSERT_FALSE(backup.Folder().empty());
        EXPECT_EQ("the shop's own data", Get(backup.Folder() + "\\" + c.onDisk));
        Replace(data + c.onDisk, "new");
        backup.PutBack();
        EXPECT_EQ("the shop's own data", Get(data + c.onDisk));
        EXPECT_EQ("", backup.Folder());
        EXPECT_TRUE(backup.AllBack());
    }
}

TEST(DataBackup, PutBackWaitsForAFileHeldForAMomentAndNamesWhatCannotGoBack) {
    const std::string data = TempFolder("kal_backup_d") + "DATA\\";
    Put(data + "KLANT.DAT", "klanten");
    Put(data + "SUB\\ORDER.DAT", "bestellingen");
    Put(data + "SUB\\DEEPER\\ARTIKEL.DAT", "artikels");
    Put(data + "SUB\\NOG.DAT", "nog");
    DataBackup backup;
    backup.Keep(data, {test::Planned("KLANT.DAT", "the archive's empty data"), test::Planned("SUB\\ORDER.DAT", "new orders"),
                       test::Planned("SUB\\DEEPER\\ARTIKEL.DAT", "a"), test::Planned("SUB\\NOG.DAT", "n")});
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
    EXPECT_EQ(backup.LastPutBack().notBack, std::vector<std::string>{"SUB\\DEEPER\\ARTIKEL.DAT"});
    EXPECT_EQ("artikels", Get(folder + "\\SUB\\DEEPER\\ARTIKEL.DAT"));
    EXPECT_EQ(ReadBackupRecord(folder).record.stage, BackupStage::Unfinished);
    EXPECT_FALSE(sys::FileExists(folder + "\\KLANT.DAT"));

    // The next run finds it and puts it back once the way is free.
    RemoveDirectoryA((data + "SUB\\DEEPER\\ARTIKEL.DAT").c_str());
    DataStep next(data);
    ASSERT_NO_THROW(next.Recover());
    EXPECT_EQ("artikels", Get(data + "SUB\\DEEPER\\ARTIKEL.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(folder)) << "the emptied backup folder is left behind";
}

// A virus scanner that holds the new file past the wait, and the ordering program that holds a
// file that was never replaced, without letting anyone delete any name of it: the backup's link of
// it cannot go, and so it is not back either. Both stay in the backup, which stays unfinished, and
// are named; the others go back.
TEST(DataBackup, AFileHeldPastTheWaitIsNotBack) {
    const std::string data = TempFolder("kal_backup_h") + "DATA\\";
    Put(data + "WINKEL.DAT", "the shop's own data");
    Put(data + "KLANT.DAT", "klanten");
    Put(data + "NOG.DAT", "nog");
    DataBackup backup;
    backup.Keep(data, {test::Planned("WINKEL.DAT", "the archive's empty data"),
                       test::Planned("KLANT.DAT", "the archive's empty customers"), test::Planned("NOG.DAT", "n")});
    Replace(data + "WINKEL.DAT", "the archive's empty data");
    Replace(data + "KLANT.DAT", "the archive's empty customers");
    HANDLE scanned = CreateFileA((data + "WINKEL.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE program = CreateFileA((data + "NOG.DAT").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, scanned);
    ASSERT_NE(INVALID_HANDLE_VALUE, program);
    const std::string folder = backup.Folder();
    const DWORD start = GetTickCount();
    backup.PutBack();
    const DWORD took = GetTickCount() - start;
    CloseHandle(scanned);
    EXPECT_EQ(backup.LastPutBack().notBack, (std::vector<std::string>{"NOG.DAT", "WINKEL.DAT"}));
    EXPECT_FALSE(backup.AllBack());
    EXPECT_EQ(backup.Folder(), folder);
    EXPECT_EQ(ReadBackupRecord(folder).record.stage, BackupStage::Unfinished);
    EXPECT_EQ("the shop's own data", Get(folder + "\\WINKEL.DAT"));
    EXPECT_EQ("klanten", Get(data + "KLANT.DAT"));
    EXPECT_EQ("nog", Get(data + "NOG.DAT"));
    EXPECT_GE(took, 1500u) << "given up without a wait";
    // While the program still holds NOG.DAT, the next run stops with the same words.
    DataStep held(data);
    std::string message;
    try {
        held.Recover();
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, DataBackup::NotAllBackMessage(folder, {"NOG.DAT"}).Bytes());
    EXPECT_EQ("the shop's own data", Get(data + "WINKEL.DAT"));
    // Once it lets go, the next run clears the backup.
    CloseHandle(program);
    DataStep freed(data);
    ASSERT_NO_THROW(freed.Recover());
    EXPECT_FALSE(sys::DirectoryExists(folder));
}

// A data location on the test volumes (tools/test-volumes.sh), emptied but for the mount points:
// location\DATA\<volume> is one, with a trailing separator as the tests write folders here.
std::string FreshVolumeLocation(const std::string& name, const std::string& volume) {
    return test::FreshVolumeLocation("backup/" + name, volume) + "\\";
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
