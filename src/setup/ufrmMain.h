#pragma once
// frmMain: the installer's one window, its pages and the three wizard buttons.
#include <memory>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Handles.h"

namespace kal {

class TfrmMain : public ui::Form {
public:
    // Builds every control from the window's definition, then raises FormCreate. Needs the
    // application object.
    TfrmMain();
    ~TfrmMain() override;

    // Shows the window; the drive chooser settles on a drive when FormCreate found no C.
    void Show();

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

    // Handlers.
    void FormCreate();
    void btNEXTClick();
    void btCANCELClick();
    void btFINISHClick();

    // The abort path of a failed work step: the Abort page, Finish in front, Cancel hidden, and
    // the message (ANSI, shown as it stands) in the error box.
    void AbortPath(const std::string& message);

    // What the work steps read and write; texts are ANSI.
    char InstallDriveLetter() const { return InstallDrive.Drive(); }
    bool ProxyUse() const { return PROXY_USE.Checked(); }
    std::string ProxyServer() const;
    int ProxyPoort() const { return PROXY_POORT.Value(); }
    bool DataOnThisPc() const { return rbSERVER.Checked(); }
    std::string DataLocation() const;
    void SetDataLocation(const std::string& text);

    int PageIndex() const { return Notebook1.PageIndex(); }
    void SetPageIndex(int index) { Notebook1.SetPageIndex(index); }
    int PageCount() const { return Notebook1.PageCount(); }
    void BringFinishToFront() { btFINISH.BringToFront(); }
    void SetNextEnabled(bool enabled) { btNEXT.SetEnabled(enabled); }
    // Lets the window paint now, before the thread gets busy.
    void PaintNow();
    static void SetScreenCursor(ui::Cursor cursor);

private:
    // The two work steps; for now each moves one page.
    void RunComponentStep();
    void RunDataStep();

    std::vector<std::unique_ptr<ui::Label>> labels_;
};

}  // namespace kal
