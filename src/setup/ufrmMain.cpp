#include "setup/ufrmMain.h"

#include "i18n/translate.h"
#include "setup/Dialogs.h"
#include "setup/control_ids.h"
#include "setup/messages.h"
#include "setup/ufrmMain_layout.h"
#include "sys/text.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"

namespace kal {

namespace {

ui::Bounds ToBounds(const layout::Rect96& r) { return ui::Bounds{r.x, r.y, r.width, r.height}; }

ui::FontHandle BodyFont(int dpi) {
    return ui::MakeFont(reinterpret_cast<const wchar_t*>(layout::kFontFace), layout::kFontHeight, false, dpi);
}

ui::FontHandle HeadingFont(int dpi) {
    return ui::MakeFont(reinterpret_cast<const wchar_t*>(layout::kFontFace), layout::kHeadingFontHeight, true, dpi);
}

}  // namespace

TfrmMain::TfrmMain() {
    Create(ids::MainWindowClass, layout::kCaption, layout::kClientWidth, layout::kClientHeight,
           LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)));
    font_ = BodyFont(Dpi());
    headingFont_ = HeadingFont(Dpi());

    // Creation order is keyboard order: the bar comes before the pages.
    Image1.Create(Handle(), ids::Image1, ToBounds(layout::kImage1), true);
    JvSpeedBar1.Create(Handle(), ids::JvSpeedBar1, ToBounds(layout::kSpeedBar));
    ui::Button* buttons[] = {&btCANCEL, &btNEXT, &btFINISH};
    for (size_t i = 0; i < std::size(layout::kButtons); ++i) {
        const layout::ButtonDef& def = layout::kButtons[i];
        buttons[i]->Create(JvSpeedBar1.Handle(), def.id, ToBounds(def.bounds), def.caption, font_.Get());
        if (def.anchoredRight) buttons[i]->AnchorRight(layout::kClientWidth);
    }
    Notebook1.Create(Handle(), ids::Notebook1, ToBounds(layout::kNotebook), ids::PageCount, ids::PageBase);
    LayOutFrame();

    for (const layout::ControlDef& def : layout::kControls) {
        HWND page = Notebook1.Page(static_cast<int>(def.page));
        const ui::Bounds bounds{def.x, def.y, def.width, def.height};
        switch (def.kind) {
        case layout::Kind::Heading:
        case layout::Kind::Label:
        case layout::Kind::WrappedLabel: {
            auto label = std::make_unique<ui::Label>();
            label->Create(page, bounds, def.text, def.kind == layout::Kind::Heading ? headingFont_.Get() : font_.Get(),
                          layout::kTextRight, static_cast<COLORREF>(def.color));
            labels_.push_back(std::move(label));
            break;
        }
        case layout::Kind::CheckBox:
            PROXY_USE.Create(page, def.id, bounds, def.text, font_.Get());
            break;
        case layout::Kind::Edit:
            PROXY_SERVER.Create(page, def.id, bounds, def.text, font_.Get());
            break;
        case layout::Kind::NumericEdit:
            PROXY_POORT.Create(page, def.id, bounds, font_.Get());
            break;
        case layout::Kind::DriveCombo:
            InstallDrive.Create(page, def.id, bounds, font_.Get());
            break;
        case layout::Kind::DirectoryEdit:
            GegevensLocatie.Create(page, def.id, ids::GegevensLocatieBrowse, bounds, def.text, font_.Get());
            GegevensLocatie.BrowseButton().SetAccessibleName(Translate(msg::BLADER_NAAR_GEGEVENSLOCATIE));
            break;
        case layout::Kind::ProgressBar:
            ProgressBar.Create(page, def.id, bounds);
            break;
        case layout::Kind::RadioFirst:
            rbSERVER.Create(page, def.id, bounds, def.text, font_.Get(), true);
            break;
        case layout::Kind::Radio:
            rbWORKSTATION.Create(page, def.id, bounds, def.text, font_.Get(), false);
            break;
        }
    }
    rbSERVER.SetChecked(true);

    btCANCEL.OnClick = [this] { btCANCELClick(); };
    btNEXT.OnClick = [this] { btNEXTClick(); };
    btFINISH.OnClick = [this] { btFINISHClick(); };
    SetUpComponents();

    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::LayOutFrame() {
    RECT client{};
    GetClientRect(Handle(), &client);
    const int bar = ui::Scale(layout::kBarHeight, Dpi());
    const int strip = ui::Scale(layout::kImage1.width, Dpi());
    JvSpeedBar1.Place(RECT{0, client.bottom - bar, client.right, client.bottom});
    Image1.Place(RECT{0, 0, strip, client.bottom - bar});
    Notebook1.Place(RECT{strip, 0, client.right, client.bottom - bar});
}

void TfrmMain::OnScaleChanged(int dpi) {
    ui::FontHandle font = BodyFont(dpi);
    ui::FontHandle heading = HeadingFont(dpi);
    for (ui::Control* control : ui::ControlsIn(Handle())) {
        const HFONT old = control->Font();
        if (old == font_.Get()) control->SetFont(font.Get());
        if (old == headingFont_.Get()) control->SetFont(heading.Get());
    }
    font_ = std::move(font);
    headingFont_ = std::move(heading);
    LayOutFrame();
    Form::OnScaleChanged(dpi);
}

void TfrmMain::Show() {
    InstallDrive.SelectDefault();
    Form::Show();
}

void TfrmMain::FormCreate() {
    Notebook1.SetPageIndex(static_cast<int>(layout::Page::Start));
    InstallDrive.SetDrive('C');
}

void TfrmMain::btNEXTClick() {
    switch (static_cast<layout::Page>(Notebook1.PageIndex())) {
    case layout::Page::ProxySettings:
        RunComponentStep();
        break;
    case layout::Page::Data:
        RunDataStep();
        break;
    default:
        Notebook1.SetPageIndex(Notebook1.PageIndex() + 1);
        break;
    }
}

void TfrmMain::btCANCELClick() {
    if (!AskConfirmation(TranslateAnsi(msg::INSTALLATIE_NIET_VOLTOOID) + "\r" + TranslateAnsi(msg::BENT_U_ZEKER))) return;
    Notebook1.SetPageIndex(Notebook1.PageCount() - 1);
    btCANCEL.SetVisible(false);
    btFINISH.BringToFront();
    // Heard after the focus has left the hidden Cancel.
    Notebook1.AnnounceShownPage();
}

void TfrmMain::btFINISHClick() { Close(); }

void TfrmMain::AbortPath(const sys::AnsiText& message) {
    Notebook1.SetPageIndex(Notebook1.PageCount() - 1);
    btFINISH.BringToFront();
    btCANCEL.SetVisible(false);
    ShowErrorBox(message);
}

sys::AnsiText TfrmMain::ProxyServer() const { return sys::Utf16ToAnsi(PROXY_SERVER.Text()); }
sys::AnsiText TfrmMain::DataLocation() const { return sys::Utf16ToAnsi(GegevensLocatie.Text()); }
void TfrmMain::SetDataLocation(const sys::AnsiText& text) { GegevensLocatie.SetText(sys::AnsiToUtf16(text)); }

void TfrmMain::FocusAfterStep() {
    if (Notebook1.FocusFirstStop()) return;
    SetFocus(btFINISH.IsInFrontOf(btNEXT) ? btFINISH.Handle() : btNEXT.Handle());
    // The step's end, told after the button's name.
    Notebook1.AnnounceShownPage();
}

void TfrmMain::FocusShownPage() { Notebook1.EnterShownPage(); }

void TfrmMain::SetScreenCursor(ui::Cursor cursor) {
    if (ui::Application* app = ui::Application::Current()) app->SetScreenCursor(cursor);
}

}  // namespace kal
