// The data backup: the files that the data archive would replace are moved aside before it is
// unpacked and put back when the unpacking fails; and the data step keeps its window painted while
// they are moved.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scripted_server.h"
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

// The file system's own number for the file: the same after a move, another for a copy.
uint64_t FileId(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return ok ? (uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) : 0;
}

TEST(DataBackup, MovesAsideOnlyTheFilesThatEntriesWouldReplace) {
    const std::string data = TempFolder("kal_backup_a") + "DATA\\";
    Put(data + "KLANT.DAT", "klanten van de winkel");
    Put(data + "SUB\\ORDER.DAT", "bestellingen");
    Put(data + "EIGEN.TXT", "not in the archive");
    const uint64_t klantId = FileId(data + "KLANT.DAT");

    std::vector<std::pair<size_t, size_t>> progress;
    DataBackup backup;
    backup.MoveAside(data, {"KLANT.DAT", "SUB/ORDER.DAT", "NIEUW.DAT"},
                     [&](size_t done, size_t total) { progress.emplace_back(done, total); });
    const std::string folder = backup.Folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(0u, folder.find(data.substr(0, data.size() - 1) + ".bak-"));
    EXPECT_EQ("klanten van de winkel", Get(folder + "\\KLANT.DAT"));
    EXPECT_EQ("bestellingen", Get(folder + "\\SUB\\ORDER.DAT"));
    EXPECT_EQ(klantId, FileId(folder + "\\KLANT.DAT")) << "copied, not moved: the backup takes room on the drive";
    EXPECT_FALSE(sys::FileExists(data + "KLANT.DAT"));
    EXPECT_FALSE(sys::FileExists(folder + "\\EIGEN.TXT"));
    EXPECT_FALSE(sys::FileExists(folder + "\\NIEUW.DAT"));
    EXPECT_EQ("not in the archive", Get(data + "EIGEN.TXT"));
    EXPECT_EQ(progress, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    // A second backup in the same second gets its own folder.
    Put(data + "KLANT.DAT", "de klanten van vandaag");
    DataBackup again;
    again.MoveAside(data, {"KLANT.DAT"});
    EXPECT_NE(folder, again.Folder());
    EXPECT_EQ("de klanten van vandaag", Get(again.Folder() + "\\KLANT.DAT"));
}

TEST(DataBackup, NothingToSaveMakesNoFolder) {
    const std::string data = TempFolder("kal_backup_b") + "DATA";
    sys::ForceDirectories(data);
    DataBackup backup;
    backup.MoveAside(data, {"KLANT.DAT", "SUB\\ORDER.DAT"});
    EXPECT_EQ("", backup.Folder());
    EXPECT_FALSE(sys::DirectoryExists(data + ".bak-"));
    for (const auto& item : fs::directory_iterator(fs::path(data).parent_path()))
        EXPECT_EQ(item.path().filename(), "DATA") << "made " << item.path().string();
}

// Wherever the unpacking can write a file, the backup can move it, and each file goes once.
TEST(DataBackup, EveryFileThatTheEntriesMeetGoesOnce) {
    const std::string deep = "Een map met een lange naam voor de winkelgegevens van vele jaren";
    const struct {
        std::string onDisk;
        std::vector<std::string> entries;
        const char* why;
    } cases[] = {
        {"GLOBAL\\WINKEL.DAT", {"GLOBAL/WINKEL.DAT", "GLOBAL/WINKEL.DAT"}, "the same name twice"},
        {"GLOBAL\\WINKEL.DAT", {"GLOBAL/WINKEL.DAT", "global/winkel.dat"}, "names equal but for their letters' case"},
        {deep + "\\" + deep + "\\" + deep + "\\" + deep + "\\WINKEL.DAT",
         {deep + "/" + deep + "/" + deep + "/" + deep + "/WINKEL.DAT"}, "a path of more than 260 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string data = TempFolder("kal_backup_c") + "DATA\\";
        Put(data + c.onDisk, "the shop's own data");
        DataBackup backup;
        ASSERT_NO_THROW(backup.MoveAside(data, c.entries));
        ASSERT_FALSE(backup.Folder().empty());
        EXPECT_EQ("the shop's own data", Get(backup.Folder() + "\\" + c.onDisk));
        EXPECT_FALSE(sys::FileExists(data + c.onDisk));
        backup.PutBack();
        EXPECT_EQ("the shop's own data", Get(data + c.onDisk));
        EXPECT_EQ("", backup.Folder());
    }
}

TEST(DataBackup, PutBackRestoresWhatAFailedUnpackingReplaced) {
    const std::string data = TempFolder("kal_backup_d") + "DATA\\";
    Put(data + "KLANT.DAT", "klanten");
    Put(data + "SUB\\ORDER.DAT", "bestellingen");
    Put(data + "SUB\\DEEPER\\ARTIKEL.DAT", "artikels");
    DataBackup backup;
    backup.MoveAside(data, {"KLANT.DAT", "SUB\\ORDER.DAT", "SUB\\DEEPER\\ARTIKEL.DAT"});
    const std::string folder = backup.Folder();
    // What the unpacking wrote before it failed: a new file, and a folder where a file was.
    Put(data + "KLANT.DAT", "the archive's empty data");
    ASSERT_TRUE(sys::ForceDirectories(data + "SUB\\DEEPER\\ARTIKEL.DAT"));

    backup.PutBack();
    EXPECT_EQ("klanten", Get(data + "KLANT.DAT"));
    EXPECT_EQ("bestellingen", Get(data + "SUB\\ORDER.DAT"));
    // The one that cannot go back stays in the backup, which the user is then told about.
    EXPECT_EQ(folder, backup.Folder());
    EXPECT_EQ("artikels", Get(folder + "\\SUB\\DEEPER\\ARTIKEL.DAT"));
    EXPECT_FALSE(sys::DirectoryExists(folder + "\\KLANT.DAT"));

    RemoveDirectoryA((data + "SUB\\DEEPER\\ARTIKEL.DAT").c_str());
    backup.PutBack();
    EXPECT_EQ("artikels", Get(data + "SUB\\DEEPER\\ARTIKEL.DAT"));
    EXPECT_EQ("", backup.Folder());
    EXPECT_FALSE(sys::DirectoryExists(folder)) << "the emptied backup folder is left behind";
}

TEST(DataBackup, AFileThatCannotBeMovedStopsTheBackupWithItsReason) {
    const std::string data = TempFolder("kal_backup_e") + "DATA\\";
    Put(data + "A.DAT", "a");
    Put(data + "KLANT.DAT", "klanten");
    // Held open by another program that shares nothing.
    HANDLE h = CreateFileA((data + "KLANT.DAT").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DataBackup backup;
    std::string message;
    try {
        backup.MoveAside(data, {"A.DAT", "KLANT.DAT"});
    } catch (const Exception& e) {
        message = e.Message();
    }
    CloseHandle(h);
    const std::string expected = "Er kon geen reservekopie worden gemaakt van " + data + "KLANT.DAT. ";
    EXPECT_EQ(expected, message.substr(0, expected.size()));
    EXPECT_GT(message.size(), expected.size()) << "no reason given";
    EXPECT_EQ("klanten", Get(data + "KLANT.DAT"));
    backup.PutBack();
    EXPECT_EQ("a", Get(data + "A.DAT"));
    EXPECT_EQ("", backup.Folder());
}

// Build paths are Linux paths; under wine the program sees the Linux root as drive Z:.
std::string HostPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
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

    if (const std::optional<std::string> desktop = ReadDesktopFolder()) DeleteFileA((*desktop + "\\MORVANTE.lnk").c_str());
    std::error_code ignored;
    fs::remove_all(location, ignored);
}

}  // namespace
}  // namespace kal
