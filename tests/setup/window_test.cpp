#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "setup/control_ids.h"
#include "setup/ufrmMain.h"
#include "setup/ufrmMain_layout.h"
#include "ui/Application.h"
#include "ui/DialogWatcher.h"
#include "ui/MessageForm.h"

namespace kal {
namespace {

using layout::Kind;
using layout::Page;

// ---- The definition, without a window

TEST(WindowDefinition, IdsAreUniqueAndEveryControlSitsOnAPageThatShows) {
    std::set<int> seen = {ids::Notebook1, ids::JvSpeedBar1, ids::Image1, ids::GegevensLocatieBrowse};
    for (int page = 0; page < ids::PageCount; ++page) EXPECT_TRUE(seen.insert(ids::PageBase + page).second);
    for (const layout::ButtonDef& b : layout::kButtons) EXPECT_TRUE(seen.insert(b.id).second) << b.id;
    for (const layout::ControlDef& c : layout::kControls) {
        EXPECT_NE(c.page, Page::SelectTaal);
        if (c.id != -1) {
            EXPECT_TRUE(seen.insert(c.id).second) << c.id;
        }
        const bool isLabel = c.kind == Kind::Heading || c.kind == Kind::Label || c.kind == Kind::WrappedLabel;
        EXPECT_EQ(isLabel, c.id == -1) << c.id;
        EXPECT_LE(c.x + c.width, layout::kNotebook.width) << c.id;
        EXPECT_LE(c.y + c.height, layout::kNotebook.height) << c.id;
    }
}

TEST(WindowDefinition, EveryPageButTheFirstHasOneHeadingAtTheTopLeft) {
    std::map<Page, int> headings;
    for (const layout::ControlDef& c : layout::kControls) {
        if (c.kind != Kind::Heading) continue;
        ++headings[c.page];
        EXPECT_EQ(c.x, 16);
        EXPECT_EQ(c.y, 16);
    }
    for (int page = 1; page < ids::PageCount; ++page) EXPECT_EQ(headings[static_cast<Page>(page)], 1) << page;
}

// The texts whose exact form is easy to lose: trailing and double spaces, the diaeresis, the
// misspelling that the window shows, the empty label.
TEST(WindowDefinition, TextsStandExactlyAsTheWindowShowsThem) {
    struct Case {
        Page page;
        int x, y;
        std::u16string text;
    } cases[] = {
        {Page::Start, 16, 16, u"Welkom bij het installatie programma "},
        {Page::Start, 16, 304, u""},
        {Page::ProxySettings, 16, 112,
         u"Het installatie programma vereist hiervoor toegang tot het internet .  Schakel eventueel uw firewall "
         u"programma uit."},
        {Page::InstallMain, 16, 96, u"De componenten worden gedownload en ge\u00EFnstalleerd"},
        {Page::InstallMain, 16, 64, u"Even geduld aub."},
        {Page::InstallData, 16, 64, u"Even geduld aub"},
        {Page::Data, 64, 120, u"De gegevens zijn aanwezig of  staan op een andere PC/Server"},
        {Page::Data, 16, 288, u"GegevensLocatie"},
        {Page::Data, 40, 96, u"Installeer GEEN gegevens."},
        {Page::Abort, 16, 64,
         u"Het programma is niet succesvol ge\u00EFnstalleerd op uw PC. Het progamma zal mogelijk niet correct "
         u"werken."},
    };
    for (const Case& c : cases) {
        const layout::ControlDef* found = nullptr;
        for (const layout::ControlDef& d : layout::kControls)
            if (d.page == c.page && d.x == c.x && d.y == c.y) found = &d;
        ASSERT_NE(found, nullptr) << c.x << "," << c.y;
        EXPECT_EQ(std::u16string(found->text), c.text);
    }
    EXPECT_EQ(std::u16string(layout::kCaption), u"Programma - Setup");
    EXPECT_EQ(std::u16string(layout::kButtons[0].caption), u"&Annuleer");
}

TEST(WindowDefinition, KeyboardOrderFollowsTheControlTable) {
    std::vector<int> order;
    for (const layout::ControlDef& c : layout::kControls)
        if (c.id != -1) order.push_back(c.id);
    const std::vector<int> expected = {ids::InstallDrive, ids::PROXY_USE,     ids::PROXY_SERVER, ids::PROXY_POORT,
                                       ids::ProgressBar,  ids::rbSERVER,      ids::rbWORKSTATION, ids::GegevensLocatie};
    EXPECT_EQ(order, expected);
}

// ---- The window, in-process

// Whether a lies above b among their siblings.
bool InFront(HWND a, HWND b) {
    for (HWND w = GetWindow(GetParent(a), GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == a) return true;
        if (w == b) return false;
    }
    return false;
}

bool StyleVisible(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

LOGFONTW FontOf(HWND hwnd) {
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.emplace();
        app->SetTitle("Kalvium 07 Setup");
        frm.emplace();
        frm->Show();
    }
    void TearDown() override {
        frm.reset();
        app->ProcessMessages();
        app.reset();
    }
    HWND Page(int n) const { return GetDlgItem(frm->Notebook1.Handle(), ids::PageBase + n); }
    std::string VisiblePages() const {
        std::string pages;
        for (int i = 0; i < ids::PageCount; ++i) pages += StyleVisible(Page(i)) ? '1' : '0';
        return pages;
    }
    // The controls that Tab (Shift+Tab) visits from the window itself, once round.
    std::vector<int> TabOrder(bool backwards) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_SHIFT] = backwards ? 0x80 : 0;
        SetKeyboardState(keys);
        SetFocus(frm->Handle());
        std::vector<int> order;
        while (order.size() < 12) {
            PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
            app->ProcessMessages();
            const int id = GetDlgCtrlID(GetFocus());
            if (!order.empty() && id == order.front()) break;
            order.push_back(id);
        }
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
        return order;
    }

    std::optional<ui::Application> app;
    std::optional<TfrmMain> frm;
};

TEST_F(WindowTest, OpensOnStartWithNextInFrontAndCancelAtTheLeft) {
    HWND hwnd = frm->Handle();
    wchar_t className[32] = {};
    GetClassNameW(hwnd, className, 32);
    EXPECT_STREQ(className, ids::MainWindowClass);
    EXPECT_EQ(test::TextOf(hwnd), L"Programma - Setup");
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), app->Handle());
    EXPECT_EQ(app->MainWindow(), hwnd);

    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, ui::Scale(535));
    EXPECT_EQ(client.bottom, ui::Scale(392));
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);

    EXPECT_EQ(frm->PageIndex(), 1);
    EXPECT_EQ(VisiblePages(), "010000000");
    HWND next = frm->btNEXT.Handle();
    HWND finish = frm->btFINISH.Handle();
    EXPECT_TRUE(InFront(next, finish));
    EXPECT_TRUE(StyleVisible(next) && StyleVisible(finish) && IsWindowEnabled(next) && IsWindowEnabled(finish));
    RECT nextRect, finishRect, cancelRect;
    GetWindowRect(next, &nextRect);
    GetWindowRect(finish, &finishRect);
    GetWindowRect(frm->btCANCEL.Handle(), &cancelRect);
    EXPECT_TRUE(EqualRect(&nextRect, &finishRect));
    EXPECT_LT(cancelRect.right, nextRect.left);
    EXPECT_TRUE(frm->btCANCEL.Visible());
    EXPECT_EQ(GetWindowLongW(next, GWL_STYLE) & 0x0F, BS_PUSHBUTTON) << "no default button";

    EXPECT_EQ(frm->InstallDriveLetter(), 'C');
    EXPECT_EQ(frm->DataLocation(), "GegevensLocatie");
    EXPECT_TRUE(frm->DataOnThisPc());
    EXPECT_FALSE(frm->ProxyUse());
    EXPECT_EQ(frm->ProxyServer(), "");
    EXPECT_EQ(frm->ProxyPoort(), 0);
    EXPECT_EQ(frm->ProgressBar.Min(), 0);
    EXPECT_EQ(frm->ProgressBar.Max(), 100);
    EXPECT_EQ(frm->ProgressBar.Position(), 0);
}

TEST_F(WindowTest, PagesHoldTheirControlsInTheirFonts) {
    std::map<int, int> expected;
    for (const layout::ControlDef& c : layout::kControls) ++expected[static_cast<int>(c.page)];
    ++expected[static_cast<int>(Page::Data)];  // the directory field's browse button
    for (int page = 0; page < ids::PageCount; ++page) {
        int children = 0;
        for (HWND w = GetWindow(Page(page), GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) ++children;
        EXPECT_EQ(children, expected[page]) << "page " << page;
    }
    HWND heading = GetWindow(Page(1), GW_CHILD);
    EXPECT_EQ(test::TextOf(heading), L"Welkom bij het installatie programma ");
    RECT r;
    GetWindowRect(heading, &r);
    MapWindowPoints(nullptr, Page(1), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, ui::Scale(16));
    EXPECT_EQ(r.top, ui::Scale(16));
    const LOGFONTW headingFont = FontOf(heading);
    EXPECT_STREQ(headingFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(headingFont.lfHeight, ui::Scale(-13));
    EXPECT_EQ(headingFont.lfWeight, FW_BOLD);
    const LOGFONTW bodyFont = FontOf(frm->PROXY_SERVER.Handle());
    EXPECT_STREQ(bodyFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(bodyFont.lfHeight, ui::Scale(-11));
    EXPECT_EQ(bodyFont.lfWeight, FW_NORMAL);
    EXPECT_EQ(GetParent(frm->GegevensLocatie.Handle()), Page(static_cast<int>(Page::Data)));
}

// Next on ProxySettings and Data runs a work step; the pages around them move one at a time.
TEST_F(WindowTest, NextMovesOnePageOnPagesWithoutWorkAndNothingBeyondTheLast) {
    struct Step {
        int from;
        int to;
    } steps[] = {{1, 2}, {2, 3}, {4, 5}, {6, 7}, {7, 8}, {8, 8}};
    for (const Step& s : steps) {
        frm->SetPageIndex(s.from);
        frm->btNEXT.Click();
        EXPECT_EQ(frm->PageIndex(), s.to) << "from " << s.from;
        std::string pages(ids::PageCount, '0');
        pages[static_cast<size_t>(s.to)] = '1';
        EXPECT_EQ(VisiblePages(), pages) << "from " << s.from;
    }
}

// Tab as the keyboard gives it, through the application's loop, and Shift+Tab walking it back:
// the bar in its order Cancel, Next, Finish, then the shown page; a button that lies behind the
// other one in the same place, or is hidden, is passed by.
TEST_F(WindowTest, TabGoesThroughTheBarThenTheShownPage) {
    struct Case {
        layout::Page page;
        bool finishInFront;
        bool cancelHidden;
        std::vector<int> order;
    } cases[] = {
        {Page::ProxySettings, false, false,
         {ids::btCANCEL, ids::btNEXT, ids::PROXY_USE, ids::PROXY_SERVER, ids::PROXY_POORT}},
        {Page::Data, false, false,
         {ids::btCANCEL, ids::btNEXT, ids::rbSERVER, ids::rbWORKSTATION, ids::GegevensLocatie,
          ids::GegevensLocatieBrowse}},
        {Page::Start, false, false, {ids::btCANCEL, ids::btNEXT}},
        {Page::Einde, true, false, {ids::btCANCEL, ids::btFINISH}},
        {Page::Abort, true, true, {ids::btFINISH}},
    };
    for (const Case& c : cases) {
        frm->SetPageIndex(static_cast<int>(c.page));
        if (c.finishInFront) frm->btFINISH.BringToFront();
        if (c.cancelHidden) frm->btCANCEL.SetVisible(false);
        std::vector<int> reversed(c.order.rbegin(), c.order.rend());
        EXPECT_EQ(TabOrder(false), c.order) << "page " << static_cast<int>(c.page);
        EXPECT_EQ(TabOrder(true), reversed) << "Shift+Tab, page " << static_cast<int>(c.page);
    }
}

TEST_F(WindowTest, CancelChangesNothingUnlessConfirmed) {
    struct Case {
        const char* answer;
        bool confirmed;
    } cases[] = {{"No", false}, {"Esc", false}, {"close box", false}, {"Yes", true}};
    for (const Case& c : cases) {
        frm.reset();
        frm.emplace();
        frm->Show();
        frm->btNEXT.Click();  // Locatie
        SetFocus(frm->btCANCEL.Handle());  // where a keyboard user stands to press it
        std::wstring text;
        test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) {
            text = test::TextOf(GetDlgItem(dialog, ui::kMessageFormTextId));
            const std::string answer = c.answer;
            if (answer == "No") PostMessageW(GetDlgItem(dialog, IDNO), BM_CLICK, 0, 0);
            if (answer == "Esc") PostMessageW(GetDlgItem(dialog, IDYES), WM_KEYDOWN, VK_ESCAPE, 0);
            if (answer == "close box") PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            if (answer == "Yes") PostMessageW(GetDlgItem(dialog, IDYES), BM_CLICK, 0, 0);
        });
        frm->btCANCEL.Click();
        watcher.Stop();
        ASSERT_TRUE(watcher.Found()) << c.answer;
        EXPECT_EQ(text, L"De installatie is niet voltooid.\rBent u zeker ?");
        EXPECT_EQ(frm->PageIndex(), c.confirmed ? ids::PageCount - 1 : 2) << c.answer;
        EXPECT_EQ(frm->btCANCEL.Visible(), !c.confirmed) << c.answer;
        EXPECT_EQ(InFront(frm->btFINISH.Handle(), frm->btNEXT.Handle()), c.confirmed) << c.answer;
        EXPECT_TRUE(frm->btNEXT.Visible() && frm->btNEXT.Enabled()) << c.answer;
        EXPECT_EQ(app->ScreenCursor(), ui::Cursor::Default);
        EXPECT_EQ(GetActiveWindow(), frm->Handle()) << "the window is active again after " << c.answer;
        // Not left behind on the hidden Cancel or the covered Next.
        EXPECT_EQ(GetFocus(), c.confirmed ? frm->btFINISH.Handle() : frm->btCANCEL.Handle()) << c.answer;
    }
}

TEST_F(WindowTest, BrowseStartsAtTheFieldsFolderAndOkWritesTheChoice) {
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::u16string currentRoot = {static_cast<char16_t>(cwd[0]), u':', u'\\'};
    struct Case {
        std::u16string field;
        bool ok;
        std::u16string expected;
        const char* why;
    } cases[] = {
        {u"C:\\windows", true, u"C:\\windows", "OK on the field's own folder"},
        {u"GegevensLocatie", true, currentRoot, "no such folder: the current drive's root"},
        {u"C:\\windows", false, u"C:\\windows", "Cancel"},
        {u"GegevensLocatie", false, u"GegevensLocatie", "Cancel keeps what was typed"},
    };
    frm->SetPageIndex(static_cast<int>(Page::Data));
    for (const Case& c : cases) {
        frm->GegevensLocatie.SetText(c.field);
        test::DialogWatcher watcher(L"#32770", [&](HWND dialog) {
            Sleep(500);  // the tree fills and selects the start folder
            PostMessageW(dialog, WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
        });
        frm->GegevensLocatie.BrowseButton().Click();
        watcher.Stop();
        ASSERT_TRUE(watcher.Found()) << c.why;
        EXPECT_EQ(frm->GegevensLocatie.Text(), c.expected) << c.why;
    }
}

TEST_F(WindowTest, FinishEndsTheLoop) {
    frm->SetPageIndex(static_cast<int>(Page::Einde));
    frm->btFINISH.BringToFront();
    frm->btFINISH.Click();
    app->ProcessMessages();
    EXPECT_TRUE(app->Terminated());
}

TEST_F(WindowTest, AbortPathShowsTheAbortPageAndTheErrorBoxOwnedByTheWindow) {
    frm->btNEXT.Click();
    frm->btNEXT.Click();
    test::MessageBoxSeen seen;
    int pageWhileShown = -1;
    test::DialogWatcher watcher(L"#32770", [&](HWND box) {
        seen = test::ReadMessageBox(box);
        pageWhileShown = frm->PageIndex();
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    frm->AbortPath("HTTP Error:404: Not Found");
    watcher.Stop();
    ASSERT_TRUE(watcher.Found());
    EXPECT_EQ(seen.text, L"HTTP Error:404: Not Found");
    EXPECT_EQ(seen.caption, L"Kalvium 07 Setup");
    EXPECT_EQ(seen.owner, frm->Handle());
    EXPECT_TRUE(seen.topmost);
    EXPECT_EQ(pageWhileShown, ids::PageCount - 1);
    EXPECT_EQ(frm->PageIndex(), ids::PageCount - 1);
    EXPECT_FALSE(frm->btCANCEL.Visible());
    EXPECT_TRUE(InFront(frm->btFINISH.Handle(), frm->btNEXT.Handle()));
}

// The "Desktop" value of the current user's shell folders, set for one test and put back after.
class DesktopValue {
public:
    DesktopValue() {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        DWORD size = sizeof(saved_);
        had_ = RegQueryValueExA(key_, "Desktop", nullptr, &type_, saved_, &size) == ERROR_SUCCESS;
        size_ = size;
    }
    ~DesktopValue() {
        if (had_)
            RegSetValueExA(key_, "Desktop", 0, type_, saved_, size_);
        else
            RegDeleteValueA(key_, "Desktop");
        RegCloseKey(key_);
    }
    DesktopValue(const DesktopValue&) = delete;
    DesktopValue& operator=(const DesktopValue&) = delete;

    void SetFolder(const std::string& folder) {
        RegSetValueExA(key_, "Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
    }
    void SetNumber(DWORD number) {
        RegSetValueExA(key_, "Desktop", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    }

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    DWORD type_ = 0, size_ = 0;
    BYTE saved_[1024] = {};
};

// The data step with the data on another PC: no download, so it runs here in full. However the
// step ends, the keyboard works at once: the focus lies on the first control of the page shown,
// else on the button that shows in Next's place.
TEST_F(WindowTest, DataStepEndsWithTheFocusWhereTheKeyboardCanGoOn) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / "kal_window_data_step";
    std::error_code ignored;
    fs::remove_all(base, ignored);
    fs::create_directories(base / "Winkel" / "GLOBAL");
    std::ofstream(base / "Winkel" / "GLOBAL" / "WINKEL.DAT") << "winkel";
    fs::create_directories(base / "Bureaublad");
    fs::create_directories(base / "Leeg");
    DesktopValue desktop;

    const std::string missingDesktop = (base / "Nergens").string();
    struct Case {
        const char* why;
        fs::path location;
        std::function<void()> desktopValue;
        layout::Page ends;
        int focus;
        std::wstring box;  // empty: no box
    } cases[] = {
        {"data found, shortcut written", base / "Winkel", [&] { desktop.SetFolder((base / "Bureaublad").string()); },
         Page::Einde, ids::btFINISH, L""},
        {"no data at the location: back to the choice", base / "Leeg", [&] { desktop.SetFolder((base / "Bureaublad").string()); },
         Page::Data, ids::rbWORKSTATION, L"De opgegeven locatie bevat geen geldige gegevens."},
        {"the shortcut cannot be saved: said, and the step ends normally", base / "Winkel",
         [&] { desktop.SetFolder(missingDesktop); }, Page::Einde, ids::btFINISH,
         L"De snelkoppeling kon niet worden opgeslagen: " + base.wstring() + L"\\Nergens\\MORVANTE.lnk. "},
        {"a failure leaves the step", base / "Winkel", [&] { desktop.SetNumber(7); }, Page::InstallData, ids::btFINISH,
         L"Invalid data type for 'Desktop'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        frm.reset();
        frm.emplace();
        frm->Show();
        frm->SetPageIndex(static_cast<int>(Page::Data));
        SendMessageW(frm->rbWORKSTATION.Handle(), BM_CLICK, 0, 0);
        frm->SetDataLocation(c.location.string());
        c.desktopValue();
        std::wstring box;
        test::DialogWatcher watcher(L"#32770", [&](HWND found) {
            box = test::ReadMessageBox(found).text;
            PostMessageW(found, WM_COMMAND, IDOK, 0);
        }, 5000);
        // As a click arrives, so that a failure meets the window's door.
        SendMessageW(frm->btNEXT.Handle(), BM_CLICK, 0, 0);
        watcher.Stop();
        app->ProcessMessages();
        EXPECT_EQ(box.substr(0, c.box.size()), c.box);
        EXPECT_EQ(box.empty(), c.box.empty()) << "box: " << box;
        EXPECT_EQ(frm->PageIndex(), static_cast<int>(c.ends));
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.focus);
        EXPECT_TRUE(frm->rbWORKSTATION.Checked()) << "the focus changed the choice";
        EXPECT_EQ(fs::exists(base / "Bureaublad" / "MORVANTE.lnk"), c.ends == Page::Einde && c.box.empty());
        fs::remove(base / "Bureaublad" / "MORVANTE.lnk", ignored);
    }
    frm.reset();
    fs::remove_all(base, ignored);
}

}  // namespace
}  // namespace kal
