// The work steps of the main window: the component installation behind Next on ProxySettings,
// the data installation and desktop shortcut behind Next on Data, the frame around both, and the
// progress handlers of the HTTP client and the zip component.
#include "i18n/translate.h"
#include "setup/DataStep.h"
#include "setup/Dialogs.h"
#include "setup/DownloadFile.h"
#include "setup/Settings.h"
#include "setup/ShellFolders.h"
#include "setup/UnzipFile.h"
#include "setup/messages.h"
#include "setup/ufrmMain.h"
#include "setup/ufrmMain_layout.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

namespace {

bool DirExists(const sys::AnsiText& path) { return sys::DirectoryExists(sys::AnsiToUtf8(path)); }

// A folder as the installer names it: with a separator at its end, also when it is empty, which
// makes the root of the current drive.
std::string WithSeparator(std::string folder) {
    return folder.empty() ? std::string(1, sys::kPathSeparator) : sys::WithTrailingSeparator(std::move(folder));
}

// While a download blocks the thread the window must still paint (and so not be taken for
// hung), but it takes no input: clicks and keys that arrive meanwhile are dropped, not queued.
void PaintWithoutInput() {
    if (ui::Application* app = ui::Application::Current()) app->PaintOnly();
}

}  // namespace

void TfrmMain::SetUpComponents() {
    IdHTTP.OnWorkBegin = [this](http::HttpClient& s, http::WorkMode m, int32_t max) { IdHTTPWorkBegin(s, m, max); };
    IdHTTP.OnWork = [this](http::HttpClient& s, http::WorkMode m, int32_t count) { IdHTTPWork(s, m, count); };
    IdHTTP.OnWorkEnd = [this](http::HttpClient& s, http::WorkMode m) { IdHTTPWorkEnd(s, m); };

    ZipMaster.Password = settings::ArchivePassword;
    ZipMaster.LibraryDigest = settings::ZipLibraryDigest;
    ZipMaster.OnTotalProgress = [this](zip::ZipMaster& s, int64_t total, int32_t perCent) {
        ZipMasterTotalProgress(s, total, perCent);
    };
    ZipMaster.ProcessMessages = [] {
        if (ui::Application* app = ui::Application::Current()) app->ProcessMessages();
    };
}

void TfrmMain::IdHTTPWorkBegin(http::HttpClient&, http::WorkMode, int32_t AWorkCountMax) {
    if (AWorkCountMax > 0) ProgressBar.SetRange(ProgressBar.Min(), AWorkCountMax);
    ProgressBar.Repaint();
    if (busy_) PaintWithoutInput();
}

void TfrmMain::IdHTTPWork(http::HttpClient&, http::WorkMode, int32_t AWorkCount) {
    ProgressBar.SetPosition(AWorkCount);
    ProgressBar.Repaint();
    if (busy_) PaintWithoutInput();
}

void TfrmMain::IdHTTPWorkEnd(http::HttpClient&, http::WorkMode) {
    ProgressBar.SetPosition(0);
    ProgressBar.Repaint();
}

// Keeping the data, or putting them back, takes no input either, and the bar follows it.
void TfrmMain::DataBackupProgress(uint64_t done, uint64_t total) {
    const int32_t perCent = zip::ZipMaster::PerCent(static_cast<int64_t>(done), static_cast<int64_t>(total));
    // Painting for each of thousands of small files would take longer than keeping them.
    if (perCent == ProgressBar.Position()) return;
    ProgressBar.SetPosition(perCent);
    ProgressBar.Repaint();
    PaintWithoutInput();
}

void TfrmMain::ZipMasterTotalProgress(zip::ZipMaster&, int64_t, int32_t PerCent) {
    ProgressBar.SetPosition(PerCent);
    ProgressBar.Repaint();
}

void TfrmMain::RunComponentStep() { RunWorkStep(&TfrmMain::ComponentStepBody); }

void TfrmMain::RunDataStep() { RunWorkStep(&TfrmMain::DataStepBody); }

void TfrmMain::RunWorkStep(bool (TfrmMain::*body)()) {
    btNEXT.SetEnabled(false);
    Notebook1.SetPageIndex(Notebook1.PageIndex() + 1);
    FocusShownPage();
    SetScreenCursor(ui::Cursor::HourGlass);
    if (ui::Application* app = ui::Application::Current()) app->ProcessMessages();

    bool normalEnd = false;
    try {
        busy_ = true;
        if (PROXY_USE.Checked()) {
            IdHTTP.ProxyParams.ProxyServer = ProxyServer();
            IdHTTP.ProxyParams.ProxyPort = PROXY_POORT.Value();
        }
        normalEnd = (this->*body)();
    } catch (...) {
        busy_ = false;
        SetScreenCursor(ui::Cursor::Default);
        btNEXT.SetEnabled(true);
        FocusAfterStep();
        throw;
    }
    busy_ = false;
    SetScreenCursor(ui::Cursor::Default);
    btNEXT.SetEnabled(true);
    if (normalEnd) Notebook1.SetPageIndex(Notebook1.PageIndex() + 1);
    FocusAfterStep();
}

sys::AnsiText TfrmMain::InstallDir() const { return std::string(1, InstallDrive.Drive()) + ":\\MORVANTE\\"; }

void TfrmMain::Unzip(const sys::AnsiText& archivePath) {
    // Unpacking reports percentages: against a byte count left by the download the bar would
    // hardly move.
    ProgressBar.SetRange(ProgressBar.Min(), 100);
    UnzipFile(ZipMaster, archivePath);
}

bool TfrmMain::ComponentStepBody() {
    const sys::AnsiText installDir = InstallDir();
    SetDataLocation(installDir);
    if (!DirExists(installDir)) sys::ForceDirectories(sys::AnsiToUtf8(installDir));
    try {
        DownloadFile(IdHTTP, "DelZip179.dll", installDir + "DelZip179.dll", settings::ZipLibraryDigest);
        ZipMaster.DLLDirectory = installDir;
        DownloadFile(IdHTTP, "main.zip", installDir + "main.zip");
        Unzip(installDir + "main.zip");
        DownloadFile(IdHTTP, "upgrade.zip", installDir + "upgrade.zip");
        Unzip(installDir + "upgrade.zip");
    } catch (...) {
        // Every failure, also one that is no kal::Exception (out of memory on a huge archive).
        AbortPath(ui::FailureMessage(std::current_exception()));
    }
    // True after an abort as well: the frame's move to the next page then starts from the Abort
    // page, the last one, and Notebook::SetPageIndex ignores an index past the last page.
    return true;
}

bool TfrmMain::DataStepBody() {
    // The data tree is made and checked through the file layer, in UTF-8; the download, the
    // unpacking and the shortcut take their paths in ANSI, as the components do.
    const std::string dataDir = WithSeparator(sys::AnsiToUtf8(DataLocation()));
    const sys::AnsiText installDir = InstallDir();

    if (rbSERVER.Checked()) {
        // The empty data set must not wipe out a shop's data: what it would replace is kept aside
        // first, and put back when the step fails. What runs that ended half-way left goes back
        // before anything else, and the user is led to every folder that holds the shop's data.
        const auto progress = [this](uint64_t done, uint64_t total) { DataBackupProgress(done, total); };
        const std::string data = sys::WithTrailingSeparator(sys::JoinPath(dataDir, "DATA"));
        DataStep step(data);
        try {
            if (!sys::DirectoryExists(dataDir)) sys::ForceDirectories(dataDir);
            for (const char* folder : {"DATA", "ARTIKELS", "ARTIKELS\\FOTO"})
                if (!sys::DirectoryExists(sys::JoinPath(dataDir, folder))) sys::CreateDir(sys::JoinPath(dataDir, folder));
            ProgressBar.SetRange(ProgressBar.Min(), 100);
            step.Recover(progress);
            const sys::AnsiText archive = sys::Utf8ToAnsi(data + "data.zip");
            DownloadFile(IdHTTP, "data.zip", archive);
            ProgressBar.SetRange(ProgressBar.Min(), 100);
            step.Install(ZipMaster, archive, progress);
        } catch (...) {
            AbortPath(ui::FailureMessage(std::current_exception()));
        }
        if (const sys::AnsiText notBack = step.NotBackMessage(); !notBack.empty()) ShowErrorBox(notBack);
        if (const sys::AnsiText folders = step.FoldersMessage(); !folders.empty()) ShowInformationBox(folders);
        step.Told();
    } else if (!sys::FileExists(sys::JoinPath(dataDir, "GLOBAL\\WINKEL.DAT"))) {
        ShowErrorBox(TranslateAnsi(msg::GEEN_GELDIGE_GEGEVENS));
        // Back to the page whose location field is to be corrected.
        Notebook1.SetPageIndex(static_cast<int>(layout::Page::Data));
        return false;
    }

    btFINISH.BringToFront();
    if (const std::optional<sys::AnsiText> desktop = ReadDesktopFolder()) {
        ShellLink.Description = "MORVANTE";
        ShellLink.ProgramFile = installDir + "Morvante.EXE";
        ShellLink.LinkFile = sys::Utf8ToAnsi(WithSeparator(sys::AnsiToUtf8(*desktop)) + "MORVANTE.lnk");
        try {
            ShellLink.Write();
        } catch (const EShellLinkError& e) {
            // Program and data are in place: the step still ends normally, and the user learns
            // which shortcut is missing and why.
            ShowErrorBox(sys::Utf16ToAnsi(Translate(msg::SNELKOPPELING_NIET_OPGESLAGEN) +
                                          sys::AnsiToUtf16(ShellLink.LinkFile + ". " + e.Message())));
        }
    }
    return true;
}

}  // namespace kal
