#pragma once
// frmMain: the installer's one window, its pages and the three wizard buttons.
#include <memory>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "setup/ShellLink.h"
#include "sys/ansi_text.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Handles.h"
#include "zip/ZipMaster.h"

namespace kal {

class TfrmMain : public ui::Form {
public:
    // Builds every control from the window's definition, then raises FormCreate. Needs the
    // application object.
    TfrmMain();
    ~TfrmMain() override;

    // Shows the window; the drive chooser settles on a drive when FormCreate found no C.
    void Show();

protected:
    // New fonts, the bar and the pages in the window's new size, every control at the new scale.
    void OnScaleChanged(int dpi) override;

private:
    // Before the controls, so that they outlive them.
    ui::FontHandle font_;
    ui::FontHandle headingFont_;

public:
    // The controls, by the names of the window's definition.
    ui::Panel Image1;
    ui::ButtonBar JvSpeedBar1;
    ui::Button btCANCEL;
    ui::Button btNEXT;
    ui::Button btFINISH;
    ui::Notebook Notebook1;
    ui::DriveCombo InstallDrive;
    ui::CheckBox PROXY_USE;
    ui::Edit PROXY_SERVER;
    ui::NumericEdit PROXY_POORT;
    ui::ProgressBar ProgressBar;
    ui::RadioButton rbSERVER;
    ui::RadioButton rbWORKSTATION;
    ui::DirectoryEdit GegevensLocatie;

    // The non-visual components; the window owns them.
    http::HttpClient IdHTTP;
    zip::ZipMaster ZipMaster;
    TShellLink ShellLink{this};

    // Handlers.
    void FormCreate();
    void btNEXTClick();
    void btCANCELClick();
    void btFINISHClick();

    void IdHTTPWorkBegin(http::HttpClient& ASender, http::WorkMode AWorkMode, int32_t AWorkCountMax);
    void IdHTTPWork(http::HttpClient& ASender, http::WorkMode AWorkMode, int32_t AWorkCount);
    void IdHTTPWorkEnd(http::HttpClient& ASender, http::WorkMode AWorkMode);
    void ZipMasterTotalProgress(zip::ZipMaster& Sender, int64_t TotalSize, int32_t PerCent);
    void DataBackupProgress(uint64_t done, uint64_t total);

    // The abort path of a failed work step: the Abort page, Finish in front, Cancel hidden, and
    // the message (shown as it stands) in the error box.
    void AbortPath(const sys::AnsiText& message);

    // What the work steps read and write; texts are ANSI (the location as a plain string, as the
    // data step builds its paths from it).
    char InstallDriveLetter() const { return InstallDrive.Drive(); }
    bool ProxyUse() const { return PROXY_USE.Checked(); }
    sys::AnsiText ProxyServer() const;
    int ProxyPoort() const { return PROXY_POORT.Value(); }
    bool DataOnThisPc() const { return rbSERVER.Checked(); }
    sys::AnsiText DataLocation() const;
    void SetDataLocation(const sys::AnsiText& text);

    int PageIndex() const { return Notebook1.PageIndex(); }
    void SetPageIndex(int index) { Notebook1.SetPageIndex(index); }
    int PageCount() const { return Notebook1.PageCount(); }
    // After a work step the keyboard works at once: the focus goes to the first control of the
    // shown page, else to whichever of Next and Finish shows, and the page's texts are told.
    void FocusAfterStep();
    // When a work step shows its progress page: the focus goes into that page, so that a screen
    // reader follows the move and hears the page.
    void FocusShownPage();
    static void SetScreenCursor(ui::Cursor cursor);

private:
    // Gives the components their settings and binds their events to the handlers above.
    void SetUpComponents();
    // The strip, the bar and the page container in the client area, as they are aligned: the
    // strip along the left edge, the bar along the bottom, the pages in the rest.
    void LayOutFrame();

    // The two work steps: Next on ProxySettings and on Data.
    void RunComponentStep();
    void RunDataStep();
    // The frame around a step's body: busy state, proxy settings, and the page move after a
    // normal end. A body returns false when it stopped early.
    void RunWorkStep(bool (TfrmMain::*body)());
    bool ComponentStepBody();
    bool DataStepBody();
    sys::AnsiText InstallDir() const;
    void Unzip(const sys::AnsiText& archivePath);

    // True while a work step runs: downloads then keep the window painted but take no input.
    bool busy_ = false;

    std::vector<std::unique_ptr<ui::Label>> labels_;
};

}  // namespace kal
