#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "driver.h"
#include "png.h"
#include "setup/control_ids.h"
#include "setup/ufrmMain.h"
#include "setup/ufrmMain_layout.h"
#include "ui/Application.h"
#include "ui/DialogWatcher.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"
#include "ui/MessageForm.h"
#include "ui/Palette.h"
#include "ui/ReaderEvents.h"
#include "ui/Rules.h"

#define KAL_WIDEN2(x) L##x
#define KAL_WIDEN(x) KAL_WIDEN2(x)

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
        EXPECT_LE(c.x + c.width, isLabel ? layout::kTextRight : layout::kNotebook.width) << c.id;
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

// Where Windows has per-monitor awareness only in its first version (8.1, 10 before 1703) it
// scales neither the message boxes nor the browse-for-folder dialog of a per-monitor program: the
// program is system aware there (README), per-monitor aware only in the second version. The
// test program carries Setup.exe's manifest.
TEST(WindowManifest, PerMonitorAwareOnlyInTheSecondVersion) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    const auto element = [&](const std::string& name) {
        const size_t open = manifest.find("<" + name + " ");
        if (open == std::string::npos) return std::string();
        const size_t from = manifest.find('>', open) + 1;
        return manifest.substr(from, manifest.find("</" + name + ">", from) - from);
    };
    EXPECT_EQ(element("dpiAware"), "true") << "Windows 8.1 and 10 before 1607: system aware";
    EXPECT_EQ(element("dpiAwareness"), "PerMonitorV2, System") << "Windows 10 1607: system aware";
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

int AskedDpi() {
    wchar_t value[16] = {};
    return GetEnvironmentVariableW(L"KAL_WINE_DPI", value, 16) != 0 ? _wtoi(value) : 96;
}

// The size of the X screen that the run was started on when it asked for one (KAL_WINE_SCREEN),
// as a part of the screenshots' names; empty otherwise.
std::wstring AskedScreen() {
    wchar_t value[32] = {};
    return GetEnvironmentVariableW(L"KAL_WINE_SCREEN", value, 32) != 0 ? std::wstring(value) + L"-" : L"";
}

std::string Describe(HWND hwnd) {
    std::string out;
    for (wchar_t c : e2e::ClassOf(hwnd) + L" \"" + test::TextOf(hwnd) + L"\"")
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

RECT ClientOnScreen(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Show(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// What the text needs when drawn in the control's font and broken into lines within `width`.
SIZE TextExtent(HWND control, int width) {
    const std::wstring text = test::TextOf(control);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// How far the text's ink reaches when drawn as the label draws it, with nothing clipped: wine
// draws some sizes a few pixels wider than DrawText measures them.
SIZE InkExtent(HWND label, int width, int height) {
    const std::wstring text = test::TextOf(label);
    const int canvasWidth = width * 2 + 32, canvasHeight = height * 2 + 32;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = canvasWidth;
    info.bmiHeader.biHeight = -canvasHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT all{0, 0, canvasWidth, canvasHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT r{0, 0, width, height};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP);
    GdiFlush();
    SIZE ink{0, 0};
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (int y = 0; y < canvasHeight; ++y)
        for (int x = 0; x < canvasWidth; ++x) {
            const uint32_t p = pixels[y * canvasWidth + x];
            if ((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF) < 3 * 160) {
                ink.cx = std::max<LONG>(ink.cx, x + 1);
                ink.cy = std::max<LONG>(ink.cy, y + 1);
            }
        }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

int LineHeight(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

// Why the control's text does not fit it; empty when it does.
std::string TextMisfit(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    const std::wstring kind = e2e::ClassOf(control);
    SIZE need{};
    if (kind == L"Static") {
        need = TextExtent(control, client.right);
        const SIZE ink = InkExtent(control, client.right, client.bottom);
        if (ink.cx > client.right || ink.cy > client.bottom)
            return "its ink reaches " + std::to_string(ink.cx) + " x " + std::to_string(ink.cy) + ", has " +
                   std::to_string(client.right) + " x " + std::to_string(client.bottom);
    } else if (kind == L"Button") {
        // The button knows what its box or frame takes besides the text.
        if (!SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&need))) return "no ideal size";
    } else if (kind == L"Edit" || kind == L"ComboBox") {
        need = SIZE{0, LineHeight(control)};
    } else {
        return {};
    }
    if (need.cx <= client.right && need.cy <= client.bottom) return {};
    return "needs " + std::to_string(need.cx) + " x " + std::to_string(need.cy) + ", has " +
           std::to_string(client.right) + " x " + std::to_string(client.bottom);
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND w = GetWindow(parent, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
    return children;
}

// ---- What a screenshot shows

COLORREF At(const e2e::Image& shot, int x, int y) {
    const unsigned long p = shot.Pixel(x, y);
    return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
}

// How many pixels of the rectangle (in the shot's pixels) have each colour.
std::map<COLORREF, int> ColourCounts(const e2e::Image& shot, const RECT& r) {
    std::map<COLORREF, int> counts;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, shot.height); ++y)
        for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, shot.width); ++x) ++counts[At(shot, x, y)];
    return counts;
}

// The colour that most pixels of the rectangle have.
COLORREF Dominant(const e2e::Image& shot, const RECT& r) {
    const std::map<COLORREF, int> counts = ColourCounts(shot, r);
    COLORREF best = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) best = colour, most = n;
    return best;
}

// The colour in the rectangle that stands out most against its background, among those that at
// least a few pixels have: a text's own colour, where anti-aliasing blends its edges.
COLORREF InkColour(const e2e::Image& shot, const RECT& r, COLORREF background) {
    COLORREF ink = background;
    for (const auto& [colour, n] : ColourCounts(shot, r))
        if (n >= 3 && ui::ContrastRatio(colour, background) > ui::ContrastRatio(ink, background)) ink = colour;
    return ink;
}

// The columns of the rectangle that hold ink: a pixel that stands out from the colour most of its
// column has (a caption's gradient runs along the rows, not down the columns).
struct InkColumns {
    int left = -1, right = -1;
    int Width() const { return left < 0 ? 0 : right - left + 1; }
};

InkColumns InkIn(const e2e::Image& shot, const RECT& r) {
    InkColumns ink;
    for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, shot.width); ++x) {
        const COLORREF background = Dominant(shot, RECT{x, r.top, x + 1, r.bottom});
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, shot.height); ++y)
            if (ui::ContrastRatio(At(shot, x, y), background) >= 2.0) {
                if (ink.left < 0) ink.left = x;
                ink.right = x;
                break;
            }
    }
    return ink;
}

int TextWidth(HFONT font, const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return r.right - r.left;
}

RECT Within(const RECT& screen, const RECT& origin) {
    return RECT{screen.left - origin.left, screen.top - origin.top, screen.right - origin.left,
                screen.bottom - origin.top};
}

// Why the screenshot does not show the window as the window says it is; empty when it does. It
// is the window's size and not of one colour; its title bar holds the caption's text at the left,
// on a ground that is not the page's; and each button of the bar that shows holds its caption in
// its middle.
std::string ScreenshotMisfit(const e2e::Image& shot, HWND form, HWND bar) {
    const RECT frame = WindowRect(form);
    if (shot.width != frame.right - frame.left || shot.height != frame.bottom - frame.top)
        return "the image is " + std::to_string(shot.width) + " x " + std::to_string(shot.height) + ", the window " +
               Show(frame);
    std::set<COLORREF> colours;
    for (int y = 0; y < shot.height && colours.size() < 4; y += 3)
        for (int x = 0; x < shot.width && colours.size() < 4; x += 3) colours.insert(At(shot, x, y));
    if (colours.size() < 4) return "the image is of one colour or nearly";

    const RECT client = Within(ClientOnScreen(form), frame);
    // The title bar's middle rows, where its text stands, clear of the frame's lines above and
    // below it; its left two thirds, clear of the close box.
    const int titleHeight = client.top - client.left;
    const RECT title{client.left, client.left + titleHeight / 4, client.left + (client.right - client.left) * 2 / 3,
                     client.top - titleHeight / 4};
    if (Dominant(shot, title) == ui::PageColor()) return "the title bar shows the page's ground";
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    HFONT captionFont = CreateFontIndirectW(&metrics.lfCaptionFont);
    const int captionWidth = TextWidth(captionFont, test::TextOf(form));
    DeleteObject(captionFont);
    const InkColumns caption = InkIn(shot, title);
    if (caption.left < 0 || caption.left > title.left + (title.right - title.left) / 4 ||
        caption.Width() < captionWidth * 6 / 10 || caption.Width() > captionWidth * 16 / 10)
        return "the title bar's text spans " + std::to_string(caption.left) + ".." + std::to_string(caption.right) +
               ", the caption is " + std::to_string(captionWidth) + " wide";

    for (HWND button : Children(bar)) {
        if (!ui::IsReachable(button)) continue;
        const RECT r = Within(WindowRect(button), frame);
        // Inside the frame and the focus rectangle, in the rows of the text.
        const int inset = (r.bottom - r.top) / 4;
        const int textHeight = LineHeight(button);
        const int middle = (r.top + r.bottom) / 2;
        const RECT inner{r.left + inset, middle - textHeight / 2, r.right - inset, middle + textHeight / 2};
        std::wstring text = test::TextOf(button);
        text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
        const int width = TextWidth(reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)), text);
        const InkColumns ink = InkIn(shot, inner);
        const int inkMiddle = (ink.left + ink.right) / 2;
        if (ink.Width() < width * 7 / 10 || ink.Width() > width * 14 / 10 ||
            std::abs(inkMiddle - (r.left + r.right) / 2) > (r.right - r.left) / 10)
            return "the button " + Describe(button) + " at " + Show(r) + " shows ink over " +
                   std::to_string(ink.left) + ".." + std::to_string(ink.right) + " for a text " +
                   std::to_string(width) + " wide";
    }
    return {};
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

    // Saves the window's screenshot to be looked at, after checking that it shows the window.
    e2e::Image SaveScreenshot(const std::wstring& name) {
        RedrawWindow(frm->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        app->ProcessMessages();
        const e2e::Image shot = e2e::Capture(frm->Handle());
        const std::wstring folder = e2e::WindowsPath(KAL_WIDEN(KAL_SCREENSHOTS));
        CreateDirectoryW(folder.c_str(), nullptr);
        e2e::WritePng(folder + L"\\" + name + L".png", shot.width, shot.height, shot.rgb);
        EXPECT_EQ(ScreenshotMisfit(shot, frm->Handle(), frm->JvSpeedBar1.Handle()), "")
            << std::string(name.begin(), name.end());
        return shot;
    }

    // On every page each control lies inside its page and the window's client area, no two
    // controls of a page overlap, and every text fits its control in the control's own font. A
    // screenshot of each page is saved to be looked at, named shotPrefix + its number and name.
    void ExpectEveryPageHoldsItsControls(const std::wstring& shotPrefix) {
        const RECT client = ClientOnScreen(frm->Handle());
        for (HWND part : {frm->Image1.Handle(), frm->JvSpeedBar1.Handle(), frm->Notebook1.Handle()})
            EXPECT_TRUE(Inside(WindowRect(part), client)) << Describe(part) << " " << Show(WindowRect(part));
        for (HWND button : Children(frm->JvSpeedBar1.Handle())) {
            EXPECT_TRUE(Inside(WindowRect(button), ClientOnScreen(frm->JvSpeedBar1.Handle()))) << Describe(button);
            EXPECT_EQ(TextMisfit(button), "") << Describe(button);
        }
        for (const layout::PageDef& def : layout::kPages) {
            if (def.page == layout::Page::SelectTaal) continue;
            SCOPED_TRACE(std::string(def.name) + " at " + std::to_string(frm->Dpi()) + " dpi");
            frm->SetPageIndex(static_cast<int>(def.page));
            // The buttons as they stand on that page.
            ShowButtonsOf(def.page);
            HWND page = frm->Notebook1.Page(static_cast<int>(def.page));
            const RECT area = ClientOnScreen(page);
            const std::vector<HWND> controls = Children(page);
            for (size_t i = 0; i < controls.size(); ++i) {
                const RECT r = WindowRect(controls[i]);
                EXPECT_TRUE(Inside(r, area)) << Describe(controls[i]) << " " << Show(r) << " outside " << Show(area);
                EXPECT_TRUE(Inside(r, client)) << Describe(controls[i]);
                EXPECT_EQ(TextMisfit(controls[i]), "") << Describe(controls[i]);
                for (size_t j = i + 1; j < controls.size(); ++j) {
                    RECT common{};
                    const RECT other = WindowRect(controls[j]);
                    EXPECT_FALSE(IntersectRect(&common, &r, &other))
                        << Describe(controls[i]) << " " << Show(r) << " overlaps " << Describe(controls[j]) << " "
                        << Show(other);
                }
            }
            SaveScreenshot(shotPrefix + PageName(def));
        }
    }

    // Next and Cancel as they stand when the page shows: Finish in front from Einde on, Cancel
    // hidden on Abort; earlier pages show them as at the start.
    void ShowButtonsOf(layout::Page page) {
        if (page >= layout::Page::Einde && !frm->btFINISH.IsInFrontOf(frm->btNEXT)) frm->btFINISH.BringToFront();
        if (page < layout::Page::Einde && frm->btFINISH.IsInFrontOf(frm->btNEXT)) frm->btNEXT.BringToFront();
        frm->btCANCEL.SetVisible(page != layout::Page::Abort);
    }

    static std::wstring PageName(const layout::PageDef& def) {
        return std::to_wstring(static_cast<int>(def.page)) + L"-" +
               std::wstring(def.name, def.name + std::char_traits<char>::length(def.name));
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
    EXPECT_EQ(client.right, ui::Scale(535, frm->Dpi()));
    EXPECT_EQ(client.bottom, ui::Scale(392, frm->Dpi()));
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
    EXPECT_EQ(r.left, ui::Scale(16, frm->Dpi()));
    EXPECT_EQ(r.top, ui::Scale(16, frm->Dpi()));
    const LOGFONTW headingFont = FontOf(heading);
    EXPECT_STREQ(headingFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(headingFont.lfHeight, ui::Scale(-13, frm->Dpi()));
    EXPECT_EQ(headingFont.lfWeight, FW_BOLD);
    const LOGFONTW bodyFont = FontOf(frm->PROXY_SERVER.Handle());
    EXPECT_STREQ(bodyFont.lfFaceName, L"Tahoma");
    EXPECT_EQ(bodyFont.lfHeight, ui::Scale(-11, frm->Dpi()));
    EXPECT_EQ(bodyFont.lfWeight, FW_NORMAL);
    EXPECT_EQ(GetParent(frm->GegevensLocatie.Handle()), Page(static_cast<int>(Page::Data)));
}

// The window at the screen scale it was started with (KAL_WINE_DPI; wine reads the prefix's
// LogPixels once per program): every page holds its controls and their texts (see
// ExpectEveryPageHoldsItsControls).
TEST_F(WindowTest, EveryPageHoldsItsControlsAndTheirTextsAtThisScale) {
    const int dpi = AskedDpi();
    ASSERT_EQ(frm->MonitorDpi(), dpi) << "the run is not at the scale it was started for";
    ExpectEveryPageHoldsItsControls(L"scaled-" + std::to_wstring(dpi) + L"dpi-" + AskedScreen());
}

// The window opens wholly inside the work area of its monitor, title bar and buttons included, at
// the monitor's scale where that fits and at the largest scale that fits where it does not (a
// small screen at a high scale: KAL_WINE_SCREEN).
TEST_F(WindowTest, OpensWhollyInsideTheWorkAreaOfItsMonitor) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(frm->Handle(), MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT work = monitor.rcWork;
    SCOPED_TRACE("work area " + Show(work) + " at " + std::to_string(frm->MonitorDpi()) + " dpi");
    EXPECT_TRUE(Inside(WindowRect(frm->Handle()), work)) << Show(WindowRect(frm->Handle()));
    for (HWND button : {frm->btCANCEL.Handle(), frm->btNEXT.Handle()})
        EXPECT_TRUE(Inside(WindowRect(button), work)) << Describe(button);
    const SIZE full = ui::FrameSize(SIZE{ui::Scale(layout::kClientWidth, frm->MonitorDpi()),
                                         ui::Scale(layout::kClientHeight, frm->MonitorDpi())},
                                    GetWindowLongW(frm->Handle(), GWL_STYLE), GetWindowLongW(frm->Handle(), GWL_EXSTYLE),
                                    frm->MonitorDpi());
    const bool fits = full.cx <= work.right - work.left && full.cy <= work.bottom - work.top;
    if (fits) {
        EXPECT_EQ(frm->Dpi(), frm->MonitorDpi()) << "made smaller than it need be";
    } else {
        EXPECT_LT(frm->Dpi(), frm->MonitorDpi());
        EXPECT_GE(frm->Dpi(), ui::kBaseDpi);
        // As large as fits: one step larger would not.
        const SIZE larger = ui::FrameSize(SIZE{ui::Scale(layout::kClientWidth, frm->Dpi() + 1),
                                               ui::Scale(layout::kClientHeight, frm->Dpi() + 1)},
                                          GetWindowLongW(frm->Handle(), GWL_STYLE),
                                          GetWindowLongW(frm->Handle(), GWL_EXSTYLE), frm->MonitorDpi());
        EXPECT_TRUE(larger.cx > work.right - work.left || larger.cy > work.bottom - work.top);
    }
}

// WM_GETDPISCALEDSIZE, of Windows 10 1703.
constexpr UINT kGetDpiScaledSize = 0x02E4;

// Moved to monitors of other scales, as Windows tells a per-monitor aware window: asked for its
// size at the new scale (WM_GETDPISCALEDSIZE), then told the scale with the rectangle that
// Windows suggests for that size (WM_DPICHANGED). At each scale the window takes the rectangle,
// its fonts follow, every page holds its controls and their texts, and the confirmation dialog
// opens at the scale of the monitor the window is on.
TEST_F(WindowTest, FollowsTheScaleOfItsMonitor) {
    const int start = frm->Dpi();
    HWND heading = GetWindow(Page(static_cast<int>(Page::Start)), GW_CHILD);
    for (int dpi : {144, 192, 120, 96}) {
        SCOPED_TRACE("from " + std::to_string(start) + " dpi by way of others to " + std::to_string(dpi));
        SIZE size{};
        ASSERT_TRUE(SendMessageW(frm->Handle(), kGetDpiScaledSize, dpi, reinterpret_cast<LPARAM>(&size)))
            << "the window does not say its size at another scale";
        const RECT old = WindowRect(frm->Handle());
        const POINT centre{(old.left + old.right) / 2, (old.top + old.bottom) / 2};
        RECT suggested{centre.x - size.cx / 2, centre.y - size.cy / 2, 0, 0};
        suggested.right = suggested.left + size.cx;
        suggested.bottom = suggested.top + size.cy;
        SendMessageW(frm->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));

        const RECT now = WindowRect(frm->Handle());
        EXPECT_TRUE(EqualRect(&now, &suggested)) << Show(now) << " instead of " << Show(suggested);
        EXPECT_EQ(frm->Dpi(), dpi);
        RECT client{};
        GetClientRect(frm->Handle(), &client);
        EXPECT_GE(client.right, ui::Scale(layout::kClientWidth, dpi));
        EXPECT_GE(client.bottom, ui::Scale(layout::kClientHeight, dpi));
        EXPECT_EQ(FontOf(heading).lfHeight, ui::Scale(layout::kHeadingFontHeight, dpi));
        EXPECT_EQ(FontOf(frm->PROXY_SERVER.Handle()).lfHeight, ui::Scale(layout::kFontHeight, dpi));
        // The drive list's icons fetched at the size they are drawn at, not stretched.
        ICONINFO icon{};
        ASSERT_TRUE(GetIconInfo(frm->InstallDrive.IconOf('C'), &icon));
        BITMAP bitmap{};
        GetObjectW(icon.hbmColor != nullptr ? icon.hbmColor : icon.hbmMask, sizeof(bitmap), &bitmap);
        DeleteObject(icon.hbmColor);
        DeleteObject(icon.hbmMask);
        EXPECT_EQ(bitmap.bmWidth, ui::SystemMetric(SM_CXSMICON, dpi)) << "the drive's icon";

        LONG textHeight = 0, yesHeight = 0;
        e2e::Image dialogShot;
        RECT dialogRect{};
        test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) {
            textHeight = FontOf(GetDlgItem(dialog, ui::kMessageFormTextId)).lfHeight;
            yesHeight = WindowRect(GetDlgItem(dialog, IDYES)).bottom - WindowRect(GetDlgItem(dialog, IDYES)).top;
            dialogRect = WindowRect(dialog);
            dialogShot = e2e::Capture(dialog);
            PostMessageW(GetDlgItem(dialog, IDNO), BM_CLICK, 0, 0);
        });
        frm->btCANCEL.Click();
        watcher.Stop();
        ASSERT_TRUE(watcher.Found());
        EXPECT_EQ(textHeight, ui::MessageFont(dpi).lfHeight) << "the question's text";
        EXPECT_EQ(yesHeight, ui::Scale(25, dpi)) << "the question's buttons";
        // Saved to be looked at: the whole dialog, not of one colour.
        const std::wstring folder = e2e::WindowsPath(KAL_WIDEN(KAL_SCREENSHOTS));
        CreateDirectoryW(folder.c_str(), nullptr);
        e2e::WritePng(folder + L"\\dialog-moved-" + std::to_wstring(dpi) + L"dpi.png", dialogShot.width, dialogShot.height,
                      dialogShot.rgb);
        EXPECT_EQ(dialogShot.width, dialogRect.right - dialogRect.left);
        EXPECT_EQ(dialogShot.height, dialogRect.bottom - dialogRect.top);
        EXPECT_GE(ColourCounts(dialogShot, RECT{0, 0, dialogShot.width, dialogShot.height}).size(), 4u)
            << "the dialog's image is of one colour or nearly";

        ExpectEveryPageHoldsItsControls(L"moved-" + std::to_wstring(dpi) + L"dpi-");
    }
}

// The system's colours for one test: set as it asks, and put back afterwards. Wine keeps them for
// the session, not in the registry.
class SystemColours {
public:
    SystemColours() {
        for (int i = 0; i < kCount; ++i) {
            indices_[i] = i;
            saved_[i] = GetSysColor(i);
        }
    }
    ~SystemColours() { SetSysColors(kCount, indices_, saved_); }
    SystemColours(const SystemColours&) = delete;
    SystemColours& operator=(const SystemColours&) = delete;

    void Set(const std::vector<std::pair<int, COLORREF>>& colours) {
        std::vector<INT> indices;
        std::vector<COLORREF> values;
        for (const auto& [index, value] : colours) {
            indices.push_back(index);
            values.push_back(value);
        }
        ASSERT_TRUE(SetSysColors(static_cast<int>(indices.size()), indices.data(), values.data()));
    }

private:
    static constexpr int kCount = COLOR_MENUBAR + 1;
    INT indices_[kCount];
    COLORREF saved_[kCount];
};

// A high-contrast theme with white text on black, as Windows' own "High Contrast Black".
const std::vector<std::pair<int, COLORREF>> kHighContrastBlack = {
    {COLOR_WINDOW, RGB(0, 0, 0)},          {COLOR_WINDOWTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(0, 0, 0)},         {COLOR_BTNTEXT, RGB(255, 255, 255)},
    {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_BTNSHADOW, RGB(128, 128, 128)},
    {COLOR_3DLIGHT, RGB(255, 255, 255)},   {COLOR_3DDKSHADOW, RGB(255, 255, 255)},
    {COLOR_HIGHLIGHT, RGB(26, 235, 255)},  {COLOR_HIGHLIGHTTEXT, RGB(0, 0, 0)},
    {COLOR_GRAYTEXT, RGB(63, 242, 63)},    {COLOR_HOTLIGHT, RGB(255, 255, 0)},
    {COLOR_ACTIVECAPTION, RGB(128, 0, 128)}, {COLOR_GRADIENTACTIVECAPTION, RGB(128, 0, 128)},
    {COLOR_CAPTIONTEXT, RGB(255, 255, 255)}, {COLOR_INACTIVECAPTION, RGB(0, 128, 0)},
    {COLOR_GRADIENTINACTIVECAPTION, RGB(0, 128, 0)}, {COLOR_INACTIVECAPTIONTEXT, RGB(255, 255, 255)},
    {COLOR_WINDOWFRAME, RGB(255, 255, 255)}, {COLOR_ACTIVEBORDER, RGB(255, 255, 255)},
    {COLOR_INACTIVEBORDER, RGB(255, 255, 255)}, {COLOR_MENU, RGB(0, 0, 0)},
    {COLOR_MENUTEXT, RGB(255, 255, 255)},  {COLOR_INFOBK, RGB(0, 0, 0)},
    {COLOR_INFOTEXT, RGB(255, 255, 255)},  {COLOR_SCROLLBAR, RGB(0, 0, 0)},
    {COLOR_BACKGROUND, RGB(0, 0, 0)},      {COLOR_APPWORKSPACE, RGB(0, 0, 0)},
};

std::string Hex(COLORREF c) {
    char text[16];
    snprintf(text, sizeof(text), "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// With the high-contrast theme switched on while the window is open, every text of every page
// and of the bar is drawn readably (a contrast of at least 4.5:1 against its ground), and the
// texts and grounds that the window paints itself, the red one among them, in the theme's
// colours. Switched off again, the window's own colours come back. No wine here switches the
// theme on (README): the program's question whether it is on is answered for it.
TEST_F(WindowTest, HighContrastDrawsEveryTextInTheThemesColours) {
    const auto redLabel = [&] {
        for (const layout::ControlDef& def : layout::kControls) {
            if (def.color != layout::kRed) continue;
            const std::wstring text(def.text, def.text + std::char_traits<char16_t>::length(def.text));
            for (HWND child : Children(Page(static_cast<int>(def.page))))
                if (test::TextOf(child) == text) return child;
        }
        return HWND{};
    };
    const auto shownIn = [&](HWND control) { return Within(WindowRect(control), WindowRect(frm->Handle())); };
    {
        SystemColours colours;
        ui::OverrideHighContrast(true);
        colours.Set(kHighContrastBlack);
        SendMessageW(frm->Handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        const COLORREF ground = GetSysColor(COLOR_WINDOW);
        for (const layout::PageDef& def : layout::kPages) {
            if (def.page == layout::Page::SelectTaal) continue;
            SCOPED_TRACE(def.name);
            frm->SetPageIndex(static_cast<int>(def.page));
            ShowButtonsOf(def.page);
            const e2e::Image shot = SaveScreenshot(L"highcontrast-" + PageName(def));
            HWND page = Page(static_cast<int>(def.page));
            EXPECT_EQ(Hex(Dominant(shot, shownIn(page))), Hex(ground)) << "the page's ground";
            EXPECT_EQ(Hex(Dominant(shot, shownIn(frm->Image1.Handle()))), Hex(ground)) << "the strip";
            std::vector<HWND> shown = Children(page);
            for (HWND button : Children(frm->JvSpeedBar1.Handle()))
                if (ui::IsReachable(button)) shown.push_back(button);
            for (HWND control : shown) {
                const RECT r = shownIn(control);
                if (test::TextOf(control).empty()) {
                    // A control without a text still stands out from the page (3:1).
                    if (e2e::ClassOf(control) != L"Static") {
                        EXPECT_GE(ui::ContrastRatio(InkColour(shot, r, ground), ground), 3.0)
                            << Describe(control) << " does not stand out from the page";
                    }
                    continue;
                }
                const COLORREF background = Dominant(shot, r);
                const COLORREF ink = InkColour(shot, r, background);
                EXPECT_GE(ui::ContrastRatio(ink, background), 4.5)
                    << Describe(control) << ": " << Hex(ink) << " on " << Hex(background);
                const std::pair<int, int> pairs[] = {
                    {COLOR_WINDOW, COLOR_WINDOWTEXT}, {COLOR_BTNFACE, COLOR_BTNTEXT}, {COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT}};
                EXPECT_TRUE(std::any_of(std::begin(pairs), std::end(pairs), [&](const std::pair<int, int>& p) {
                    return GetSysColor(p.first) == background && GetSysColor(p.second) == ink;
                })) << Describe(control) << ": " << Hex(ink) << " on " << Hex(background) << " is no pair of the theme";
            }
        }
        ui::OverrideHighContrast(std::nullopt);
    }
    SendMessageW(frm->Handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    frm->SetPageIndex(static_cast<int>(Page::ProxySettings));
    const e2e::Image shot = SaveScreenshot(L"highcontrast-off-3-ProxySettings");
    const RECT red = shownIn(redLabel());
    EXPECT_EQ(Hex(Dominant(shot, red)), Hex(RGB(255, 255, 255)));
    EXPECT_EQ(Hex(InkColour(shot, red, RGB(255, 255, 255))), Hex(RGB(255, 0, 0)));
}

// A control as oleacc gives it to a screen reader.
struct Accessible {
    bool found = false;
    std::wstring name;
    LONG role = 0;
};

Accessible AccessibleOf(HWND control) {
    Accessible seen;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&object))) ||
        object == nullptr)
        return seen;
    seen.found = true;
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    if (object->get_accName(self, &name) == S_OK && name != nullptr) seen.name = name;
    SysFreeString(name);
    VARIANT role;
    VariantInit(&role);
    if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) seen.role = role.lVal;
    object->Release();
    return seen;
}

// What a screen reader reads: every input control by its visible label, every button by its
// caption without the "&". Windows names a text field, a list or a progress bar after the label
// directly before it among its siblings, and a button after its caption; it tells their kinds by
// their window classes. Wine's oleacc names text fields and buttons so too, and tells a text
// field's role, but knows no name for a list or a progress bar and no other role (README): for
// those the test checks what Windows goes by.
TEST_F(WindowTest, ScreenReadersFindEveryControlByItsLabel) {
    enum class From { Label, Caption, Given };
    struct Case {
        HWND control;
        std::wstring name;
        From from;
        const wchar_t* kind;  // window class
        LONG role;            // as oleacc tells it, 0 where wine does not
    } cases[] = {
        {frm->InstallDrive.Handle(), L"Selecteer een schijf waarop u het programma wenst te installeren", From::Label,
         L"ComboBox", 0},
        {frm->PROXY_SERVER.Handle(), L"Adres", From::Label, L"Edit", ROLE_SYSTEM_TEXT},
        {frm->PROXY_POORT.Handle(), L"Poort", From::Label, L"Edit", ROLE_SYSTEM_TEXT},
        {frm->GegevensLocatie.Handle(), L"Locatie voor de gegevens", From::Label, L"Edit", ROLE_SYSTEM_TEXT},
        {frm->ProgressBar.Handle(), L"De componenten worden gedownload en ge\u00EFnstalleerd", From::Label,
         PROGRESS_CLASSW, 0},
        {frm->PROXY_USE.Handle(), L"Een proxyserver gebruiken", From::Caption, L"Button", 0},
        {frm->rbSERVER.Handle(), L"Installeer de gegevens op de PC", From::Caption, L"Button", 0},
        {frm->rbWORKSTATION.Handle(), L"Installeer GEEN gegevens.", From::Caption, L"Button", 0},
        {frm->btCANCEL.Handle(), L"Annuleer", From::Caption, L"Button", 0},
        {frm->btNEXT.Handle(), L"Volgende >", From::Caption, L"Button", 0},
        {frm->btFINISH.Handle(), L"Voltooien", From::Caption, L"Button", 0},
        // Its caption "..." says nothing: it has a name of its own.
        {frm->GegevensLocatie.BrowseButton().Handle(), L"Bladeren naar de locatie voor de gegevens", From::Given,
         L"Button", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.control));
        EXPECT_EQ(e2e::ClassOf(c.control), c.kind);
        const Accessible seen = AccessibleOf(c.control);
        ASSERT_TRUE(seen.found);
        if (c.role != 0) {
            EXPECT_EQ(seen.role, c.role);
        }
        if (c.from != From::Label || c.role == ROLE_SYSTEM_TEXT) {
            EXPECT_EQ(seen.name, c.name);
        }
        if (c.from == From::Label) {
            HWND label = GetWindow(c.control, GW_HWNDPREV);
            ASSERT_NE(label, nullptr) << "no label before the control";
            EXPECT_EQ(e2e::ClassOf(label), L"Static");
            EXPECT_TRUE(StyleVisible(label));
            EXPECT_EQ(test::TextOf(label), c.name);
        }
    }
    // No control of any page or of the bar without a name, or named by punctuation only. A list or
    // a progress bar is named as Windows names it, after the label before it (README).
    const auto saysSomething = [](const std::wstring& name) {
        return std::any_of(name.begin(), name.end(), [](wchar_t ch) { return IsCharAlphaNumericW(ch) != FALSE; });
    };
    std::vector<HWND> controls = Children(frm->JvSpeedBar1.Handle());
    for (int page = 1; page < ids::PageCount; ++page)
        for (HWND child : Children(Page(page)))
            if (e2e::ClassOf(child) != L"Static") controls.push_back(child);
    for (HWND control : controls) {
        SCOPED_TRACE(Describe(control));
        const std::wstring kind = e2e::ClassOf(control);
        HWND label = GetWindow(control, GW_HWNDPREV);
        const std::wstring name = kind == L"ComboBox" || kind == PROGRESS_CLASSW
                                      ? (label != nullptr ? test::TextOf(label) : L"")
                                      : AccessibleOf(control).name;
        EXPECT_TRUE(saysSomething(name)) << "named \"" << std::string(name.begin(), name.end()) << "\"";
    }
}

// Every move of the focus in this thread, as Windows sees it before it tells a screen reader
// (EVENT_OBJECT_FOCUS). Wine's focus events come late or not at all while the thread is busy with
// a step (README), so the test follows the moves themselves.
class FocusMoves {
public:
    FocusMoves() {
        seen_ = &moves_;
        hiddenSeen_ = &hidden_;
        hook_ = SetWindowsHookExW(WH_CBT, &FocusMoves::Record, nullptr, GetCurrentThreadId());
    }
    ~FocusMoves() {
        if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
        seen_ = nullptr;
        hiddenSeen_ = nullptr;
    }
    FocusMoves(const FocusMoves&) = delete;
    FocusMoves& operator=(const FocusMoves&) = delete;
    const std::vector<HWND>& Windows() const { return moves_; }
    // Whether the window and its parents all showed each time it took the focus.
    bool ShownWhenFocused(HWND hwnd) const { return hidden_.count(hwnd) == 0; }

private:
    static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_SETFOCUS && seen_ != nullptr && wParam != 0) {
            HWND hwnd = reinterpret_cast<HWND>(wParam);
            seen_->push_back(hwnd);
            if (!IsWindowVisible(hwnd)) hiddenSeen_->insert(hwnd);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline std::vector<HWND>* seen_ = nullptr;
    static inline std::set<HWND>* hiddenSeen_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<HWND> moves_;
    std::set<HWND> hidden_;
};

// When a work step starts, the focus moves to the page that the step shows, so that a screen
// reader follows the page change: to the progress bar, or where a page holds no control, to the
// page itself, which a reader knows by its heading. When the step has ended, after the box that tells its result, it lies on the page the
// step ended on, or on the button that shows in Next's place.
TEST_F(WindowTest, ScreenReadersFollowTheFocusThroughAWorkStep) {
    struct Case {
        const char* why;
        layout::Page from;
        std::function<void()> prepare;
        layout::Page shows;   // while the step runs
        HWND first;           // the focus when it starts
        HWND last;            // the focus when it has ended
    } cases[] = {
        // Nothing listens at port 1: the download fails at once.
        {"the component step, failing", Page::ProxySettings,
         [&] {
             frm->PROXY_USE.SetChecked(true);
             frm->PROXY_SERVER.SetText(u"127.0.0.1");
             frm->PROXY_POORT.SetText(u"1");
         },
         Page::InstallMain, frm->ProgressBar.Handle(), frm->btFINISH.Handle()},
        {"the data step, finding no data", Page::Data,
         [&] {
             SendMessageW(frm->rbWORKSTATION.Handle(), BM_CLICK, 0, 0);
             frm->SetDataLocation("C:\\kal-geen-gegevens");
         },
         Page::InstallData, Page(static_cast<int>(Page::InstallData)), frm->rbWORKSTATION.Handle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        frm->SetPageIndex(static_cast<int>(c.from));
        c.prepare();
        SetFocus(frm->btNEXT.Handle());
        app->ProcessMessages();
        FocusMoves moves;
        test::DialogWatcher watcher(L"#32770", [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
        SendMessageW(frm->btNEXT.Handle(), BM_CLICK, 0, 0);
        watcher.Stop();
        app->ProcessMessages();
        ASSERT_TRUE(watcher.Found());
        std::vector<HWND> ours;
        for (HWND hwnd : moves.Windows())
            if (hwnd == frm->Handle() || IsChild(frm->Handle(), hwnd)) ours.push_back(hwnd);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours.front(), c.first) << Describe(ours.front());
        EXPECT_TRUE(ours.front() == Page(static_cast<int>(c.shows)) || IsChild(Page(static_cast<int>(c.shows)), ours.front()));
        EXPECT_EQ(ours.back(), c.last) << Describe(ours.back());
    }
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
// other one in the same place, or is hidden, is passed by. Of a group of radio buttons only the
// checked one is a stop, as the common controls keep it.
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
         {ids::btCANCEL, ids::btNEXT, ids::rbSERVER, ids::GegevensLocatie, ids::GegevensLocatieBrowse}},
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

// The texts of a page as the window shows them: its heading first.
std::vector<std::wstring> PageTexts(layout::Page page) {
    std::vector<std::wstring> texts;
    for (const layout::ControlDef& c : layout::kControls) {
        const bool isLabel = c.kind == Kind::Heading || c.kind == Kind::Label || c.kind == Kind::WrappedLabel;
        if (c.page == page && isLabel && c.text[0] != u'\0')
            texts.emplace_back(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    return texts;
}

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Next pressed on every page as a keyboard user presses it, with the focus on it, and listened to
// as a screen reader listens: each page that shows on the way is heard, its heading and every
// text of it in what the focus, an alert or a changed description brings; so is the end of each
// work step. The focus never stops on a control of a page that is not shown, and a step's end
// does not pass through Cancel on its way into the page.
TEST_F(WindowTest, ScreenReadersHearEveryPageThatNextShows) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / "kal_window_reader";
    std::error_code ignored;
    fs::remove_all(base, ignored);
    fs::create_directories(base / "Winkel" / "GLOBAL");
    std::ofstream(base / "Winkel" / "GLOBAL" / "WINKEL.DAT") << "winkel";
    fs::create_directories(base / "Bureaublad");
    DesktopValue desktop;
    desktop.SetFolder((base / "Bureaublad").string());

    struct Case {
        const char* why;
        layout::Page from;
        std::function<void()> prepare;
        std::vector<layout::Page> heard;  // the pages shown on the way, the last one last
        int boxes;                        // message boxes answered on the way
    } cases[] = {
        {"Start", Page::Start, [] {}, {Page::Locatie}, 0},
        {"Locatie", Page::Locatie, [] {}, {Page::ProxySettings}, 0},
        // Nothing listens at port 1: the download fails at once.
        {"the component step, failing", Page::ProxySettings,
         [&] {
             frm->PROXY_USE.SetChecked(true);
             frm->PROXY_SERVER.SetText(u"127.0.0.1");
             frm->PROXY_POORT.SetText(u"1");
         },
         {Page::InstallMain, Page::Abort}, 1},
        {"InstallMain", Page::InstallMain, [] {}, {Page::Data}, 0},
        {"the data step, finding the data on another PC", Page::Data,
         [&] {
             SendMessageW(frm->rbWORKSTATION.Handle(), BM_CLICK, 0, 0);
             frm->SetDataLocation((base / "Winkel").string());
         },
         {Page::InstallData, Page::Einde}, 0},
        {"InstallData", Page::InstallData, [] {}, {Page::Einde}, 0},
        {"Einde", Page::Einde, [] {}, {Page::Abort}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        frm.reset();
        frm.emplace();
        frm->Show();
        frm->SetPageIndex(static_cast<int>(c.from));
        c.prepare();
        SetFocus(frm->btNEXT.Handle());
        app->ProcessMessages();
        test::ReaderEvents reader;
        reader.Clear();
        FocusMoves moves;
        std::vector<std::pair<HWND, bool>> focusInShownPage;  // each move into a page, and whether it showed
        int boxes = 0;
        test::DialogWatcher watcher(L"#32770", [&](HWND box) {
            ++boxes;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }, c.boxes > 0 ? 20000 : 1000);
        SendMessageW(frm->btNEXT.Handle(), BM_CLICK, 0, 0);
        watcher.Stop();
        app->ProcessMessages();
        reader.Flush();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(frm->PageIndex(), static_cast<int>(c.heard.back()));

        const std::vector<test::ReaderEvent> events = reader.Events();
        std::vector<std::wstring> spoken;
        for (const test::ReaderEvent& e : events)
            if (e.hwnd == frm->Handle() || IsChild(frm->Handle(), e.hwnd)) spoken.push_back(e.Spoken());
        std::string all;
        for (const std::wstring& heard : spoken) all += "\n  " + Narrow(heard);
        for (layout::Page page : c.heard) {
            SCOPED_TRACE(std::string("page ") + layout::kPages[static_cast<int>(page)].name + ", heard:" + all);
            const std::vector<std::wstring> texts = PageTexts(page);
            // The heading, and then each text, in what is heard along with it.
            const auto withHeading = [&](const std::wstring& text) {
                return std::any_of(spoken.begin(), spoken.end(), [&](const std::wstring& s) {
                    return s.find(texts.front()) != std::wstring::npos && s.find(text) != std::wstring::npos;
                });
            };
            for (const std::wstring& text : texts) EXPECT_TRUE(withHeading(text)) << "not heard: \"" << Narrow(text) << "\"";
        }
        for (HWND hwnd : moves.Windows()) {
            EXPECT_NE(hwnd, frm->btCANCEL.Handle()) << "the focus passed through Cancel";
            for (int page = 0; page < ids::PageCount; ++page) {
                if (hwnd == Page(page) || IsChild(Page(page), hwnd)) {
                    EXPECT_TRUE(moves.ShownWhenFocused(hwnd)) << Describe(hwnd) << " of a page not shown";
                }
            }
        }
        HWND focus = GetFocus();
        for (int page = 0; page < ids::PageCount; ++page) {
            if (page != frm->PageIndex()) {
                EXPECT_FALSE(IsChild(Page(page), focus)) << Describe(focus);
            }
        }
    }
    frm.reset();
    fs::remove_all(base, ignored);
}

// Windows tells a change of the high-contrast theme by one or more of three messages; whichever
// comes, every control is drawn in or out of its visual style as the theme now is, and the window
// is laid out again (a check box without its style takes other room). No wine here switches the
// theme on (README): the program's question whether it is on is answered for it.
TEST_F(WindowTest, ThemeChangesAreFollowedWhicheverMessageBringsThem) {
    struct Case {
        const char* message;
        UINT msg;
        WPARAM wParam;
    } cases[] = {
        {"WM_SETTINGCHANGE", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST},
        {"WM_SYSCOLORCHANGE", WM_SYSCOLORCHANGE, 0},
        {"WM_THEMECHANGED", WM_THEMECHANGED, 0},
    };
    frm->SetPageIndex(static_cast<int>(Page::ProxySettings));
    HWND box = frm->PROXY_USE.Handle();
    const bool styled = GetWindowTheme(box) != nullptr;
    const RECT placed = WindowRect(box);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (bool on : {true, false}) {
            ui::OverrideHighContrast(on);
            // Out of its place, as a change of its room would leave it.
            SetWindowPos(box, nullptr, 0, 0, 5, 5, SWP_NOZORDER | SWP_NOACTIVATE);
            SendMessageW(frm->Handle(), c.msg, c.wParam, 0);
            RECT now = WindowRect(box);
            EXPECT_TRUE(EqualRect(&now, &placed)) << "not laid out again: " << Show(now);
            if (on) {
                EXPECT_EQ(GetWindowTheme(box), nullptr) << "keeps its visual style in high contrast";
            } else if (styled) {
                EXPECT_NE(GetWindowTheme(box), nullptr) << "without its visual style after high contrast";
            }
        }
    }
    ui::OverrideHighContrast(std::nullopt);
}

}  // namespace
}  // namespace kal
