#pragma once
// The main window's definition: every page and control with its place at 96 dpi and its text,
// held as data so that the window is built in one loop and the tests can read it without opening
// a window. Texts are UTF-16; Windows shows them as they stand whatever the ANSI code page.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "setup/control_ids.h"

namespace kal::layout {

enum class Page : int { SelectTaal, Start, Locatie, ProxySettings, InstallMain, Data, InstallData, Einde, Abort, Count };

struct PageDef {
    Page page;
    const char* name;
};

inline constexpr PageDef kPages[] = {
    {Page::SelectTaal, "SelectTaal"},       {Page::Start, "Start"}, {Page::Locatie, "Locatie"},
    {Page::ProxySettings, "ProxySettings"}, {Page::InstallMain, "InstallMain"},
    {Page::Data, "Data"},                   {Page::InstallData, "InstallData"},
    {Page::Einde, "Einde"},                 {Page::Abort, "Abort"},
};
static_assert(std::size(kPages) == static_cast<size_t>(Page::Count));
static_assert(static_cast<int>(Page::Count) == ids::PageCount);

// Every label breaks its lines before kTextRight and is as high as they need.
enum class Kind : uint8_t {
    Heading,        // bold, sized to its text
    Label,          // sized to its text unless a width is given
    WrappedLabel,   // breaks its lines within its width
    CheckBox,
    Edit,
    NumericEdit,
    DriveCombo,
    DirectoryEdit,  // the browse button takes the right end of its rectangle
    ProgressBar,
    RadioFirst,     // starts a group of radio buttons
    Radio,
};

inline constexpr uint32_t kBlack = 0x000000;
inline constexpr uint32_t kRed = 0x0000FF;  // COLORREF order: 0x00BBGGRR

struct ControlDef {
    Page page;
    Kind kind;
    int id;  // -1 for labels
    int x, y, width, height;  // width 0: sized to its text
    const char16_t* text;
    uint32_t color = kBlack;
};

// In keyboard order within each page.
inline constexpr ControlDef kControls[] = {
    {Page::Start, Kind::Heading, -1, 16, 16, 0, 0, u"Welkom bij het installatie programma "},
    {Page::Start, Kind::WrappedLabel, -1, 16, 64, 377, 33,
     u"Deze routine zal het bestelprogramma op uw computer installeren. Kies voor Volgende om door te gaan."},
    {Page::Start, Kind::WrappedLabel, -1, 16, 304, 377, 33, u""},

    {Page::Locatie, Kind::Heading, -1, 16, 16, 0, 0, u"Locatie"},
    {Page::Locatie, Kind::Label, -1, 16, 64, 0, 0, u"Selecteer een schijf waarop u het programma wenst te installeren"},
    {Page::Locatie, Kind::DriveCombo, ids::InstallDrive, 16, 96, 313, 22, u""},

    {Page::ProxySettings, Kind::Heading, -1, 16, 16, 0, 0, u"Proxy Instellingen"},
    {Page::ProxySettings, Kind::WrappedLabel, -1, 16, 64, 385, 41,
     u"Het installatie programma zal de nodige componenten downloaden en installeren."},
    {Page::ProxySettings, Kind::WrappedLabel, -1, 16, 112, 363, 41,
     u"Het installatie programma vereist hiervoor toegang tot het internet .  Schakel eventueel uw firewall "
     u"programma uit.",
     kRed},
    {Page::ProxySettings, Kind::WrappedLabel, -1, 16, 160, 369, 41,
     u"Indien u over een proxyserver beschikt kan u hier de gegevens ingeven."},
    {Page::ProxySettings, Kind::CheckBox, ids::PROXY_USE, 16, 200, 0, 0, u"Een proxyserver gebruiken"},
    {Page::ProxySettings, Kind::Label, -1, 16, 232, 0, 0, u"Adres"},
    {Page::ProxySettings, Kind::Edit, ids::PROXY_SERVER, 56, 232, 321, 21, u""},
    {Page::ProxySettings, Kind::Label, -1, 16, 256, 0, 0, u"Poort"},
    {Page::ProxySettings, Kind::NumericEdit, ids::PROXY_POORT, 56, 256, 49, 21, u""},

    {Page::InstallMain, Kind::Heading, -1, 16, 16, 0, 0, u"Vooruitgang"},
    {Page::InstallMain, Kind::Label, -1, 16, 64, 0, 0, u"Even geduld aub."},
    {Page::InstallMain, Kind::Label, -1, 16, 96, 0, 0, u"De componenten worden gedownload en ge\u00EFnstalleerd"},
    {Page::InstallMain, Kind::ProgressBar, ids::ProgressBar, 16, 128, 369, 17, u""},

    {Page::Data, Kind::Heading, -1, 16, 16, 0, 0, u"Gegevens installeren"},
    {Page::Data, Kind::RadioFirst, ids::rbSERVER, 40, 48, 0, 0, u"Installeer de gegevens op de PC"},
    {Page::Data, Kind::Label, -1, 64, 72, 0, 0, u"Installeer een leeg gegevens bestand"},
    {Page::Data, Kind::Radio, ids::rbWORKSTATION, 40, 96, 0, 0, u"Installeer GEEN gegevens."},
    {Page::Data, Kind::WrappedLabel, -1, 64, 120, 279, 33,
     u"De gegevens zijn aanwezig of  staan op een andere PC/Server"},
    {Page::Data, Kind::Label, -1, 16, 264, 0, 0, u"Locatie voor de gegevens"},
    {Page::Data, Kind::DirectoryEdit, ids::GegevensLocatie, 16, 288, 377, 21, u"GegevensLocatie"},

    {Page::InstallData, Kind::Heading, -1, 16, 16, 0, 0, u"Gegevens Installeren"},
    {Page::InstallData, Kind::Label, -1, 16, 64, 0, 0, u"Even geduld aub"},
    {Page::InstallData, Kind::Label, -1, 16, 96, 0, 0, u"De gegevens worden ge\u00EFnstalleerd"},

    {Page::Einde, Kind::Heading, -1, 16, 16, 0, 0, u"Installatie voltooid"},
    {Page::Einde, Kind::WrappedLabel, -1, 16, 64, 377, 57,
     u"Deze routine heeft met succes het bestelprogramma op uw computer ge\u00EFnstalleerd. Klik op Voltooien om af "
     u"te sluiten."},

    {Page::Abort, Kind::Heading, -1, 16, 16, 0, 0, u"Installatie is niet voltooid"},
    {Page::Abort, Kind::WrappedLabel, -1, 16, 64, 361, 33,
     u"Het programma is niet succesvol ge\u00EFnstalleerd op uw PC. Het progamma zal mogelijk niet correct werken."},
    {Page::Abort, Kind::Label, -1, 16, 112, 0, 0, u"Voer de installatie later opnieuw uit."},
    {Page::Abort, Kind::Label, -1, 16, 184, 0, 0,
     u"Neem contact op met Ormelo BVBA indien het probleem zich blijft voordoen."},
};

// The form and its fixed parts.
inline constexpr char16_t kCaption[] = u"Programma - Setup";
inline constexpr int kClientWidth = 535;
inline constexpr int kClientHeight = 392;
inline constexpr char16_t kFontFace[] = u"Tahoma";
inline constexpr int kFontHeight = -11;
inline constexpr int kHeadingFontHeight = -13;

struct Rect96 {
    int x, y, width, height;
};
inline constexpr int kBarHeight = 40;
// Where the texts of a page end: the right edge of its widest label (ProxySettings, 16 + 385).
inline constexpr int kTextRight = 401;
inline constexpr Rect96 kImage1{0, 0, 129, kClientHeight - kBarHeight};
inline constexpr Rect96 kSpeedBar{0, kClientHeight - kBarHeight, kClientWidth, kBarHeight};
inline constexpr Rect96 kNotebook{129, 0, kClientWidth - 129, kClientHeight - kBarHeight};

struct ButtonDef {
    int id;
    Rect96 bounds;  // within the bar
    const char16_t* caption;
    bool anchoredRight;  // keeps its distance to the bar's right edge
};
// In keyboard and stacking order: btFINISH lies behind btNEXT.
inline constexpr ButtonDef kButtons[] = {
    {ids::btCANCEL, {8, 8, 75, 25}, u"&Annuleer", false},
    {ids::btNEXT, {456, 8, 75, 25}, u"Volgende >", true},
    {ids::btFINISH, {456, 8, 75, 25}, u"Voltooien", true},
};
// The window creates btCANCEL, btNEXT and btFINISH from these rows by their place.
static_assert(std::size(kButtons) == 3 && kButtons[0].id == ids::btCANCEL && kButtons[1].id == ids::btNEXT &&
              kButtons[2].id == ids::btFINISH);

}  // namespace kal::layout
