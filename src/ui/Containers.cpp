#include "ui/Containers.h"

#include <oleacc.h>

#include "ui/Accessibility.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"
#include "ui/Palette.h"

namespace kal::ui {

namespace {

constexpr wchar_t kPanelClass[] = L"KalPanel";
constexpr wchar_t kButtonBarClass[] = L"KalButtonBar";

bool IsLabel(HWND hwnd) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    return lstrcmpiW(name, L"Static") == 0 && (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) != SS_ICON;
}

std::u16string Joined(const std::vector<std::u16string>& texts, size_t from) {
    std::u16string joined;
    for (size_t i = from; i < texts.size(); ++i) {
        if (!joined.empty()) joined += u' ';
        joined += texts[i];
    }
    return joined;
}

}  // namespace

void Panel::Create(HWND parent, int id, Bounds bounds, bool visible) {
    RegisterWindowClass(kPanelClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CreateHandle(kPanelClass, WS_EX_CONTROLPARENT,
                 WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0), u"",
                 Scaled(bounds, LayoutDpi(parent)), parent, id);
}

bool Panel::OnEraseBackground(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, PageBrush());
    return true;
}

void ButtonBar::Create(HWND parent, int id, Bounds bounds) {
    RegisterWindowClass(kButtonBarClass, GetSysColorBrush(COLOR_BTNFACE));
    CreateHandle(kButtonBarClass, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, u"",
                 Scaled(bounds, LayoutDpi(parent)), parent, id);
}

bool ButtonBar::OnEraseBackground(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT line{r.left, r.top, r.right, r.top + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    line = RECT{r.left, r.top + 1, r.right, r.top + 2};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    return true;
}

void Notebook::Create(HWND parent, int id, Bounds bounds, int pageCount, int firstPageId) {
    RegisterWindowClass(kPanelClass, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    CreateHandle(kPanelClass, WS_EX_CONTROLPARENT, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, u"",
                 Scaled(bounds, LayoutDpi(parent)), parent, id);
    for (int i = 0; i < pageCount; ++i) {
        auto page = std::make_unique<NotebookPage>();
        page->Create(Handle(), firstPageId + i, Bounds{0, 0, bounds.width, bounds.height}, i == 0);
        pages_.push_back(std::move(page));
    }
    pageIndex_ = 0;
}

void Notebook::Place(const RECT& pixels) {
    Window::Place(pixels);
    const RECT page{0, 0, pixels.right - pixels.left, pixels.bottom - pixels.top};
    for (const auto& p : pages_) p->Place(page);
}

HWND Notebook::Page(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[static_cast<size_t>(index)]->Handle();
}

void Notebook::SetPageIndex(int index) {
    if (index < 0 || index >= PageCount() || index == pageIndex_) return;
    HWND shown = Page(pageIndex_);
    HWND next = Page(index);
    const bool hadFocus = shown != nullptr && (GetFocus() == shown || IsChild(shown, GetFocus()));
    ShowWindow(next, SW_SHOWNA);
    ShowWindow(shown, SW_HIDE);
    pageIndex_ = index;
    if (hadFocus)
        EnterShownPage();
    else
        AnnounceShownPage();
}

bool Notebook::FocusFirstStop() {
    const std::vector<HWND> stops = TabStops(Page(pageIndex_));
    if (stops.empty()) return false;
    FocusWithPageTexts(stops.front());
    return true;
}

void Notebook::EnterShownPage() {
    if (FocusFirstStop()) return;
    HWND page = Page(pageIndex_);
    for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) && !IsLabel(child)) {
            FocusWithPageTexts(child);
            return;
        }
    }
    // The page names itself and tells its texts.
    SetFocus(page);
}

void Notebook::FocusWithPageTexts(HWND control) {
    if (Control* kitControl = Control::FromHandle(control))
        kitControl->SetAccessibleDescription(Joined(pages_[static_cast<size_t>(pageIndex_)]->Texts(), 0));
    SetFocus(control);
}

void Notebook::AnnounceShownPage() {
    HWND page = Page(pageIndex_);
    HWND focus = GetFocus();
    if (page != nullptr && focus != page && !IsChild(page, focus)) RaiseAlert(page);
}

std::vector<std::u16string> NotebookPage::Texts() const {
    std::vector<std::u16string> texts;
    for (HWND child = GetWindow(Handle(), GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // Also while the page itself is hidden: a reader may ask after it has gone.
        if (!IsLabel(child) || (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        if (Control* label = Control::FromHandle(child); label != nullptr && !label->Text().empty())
            texts.push_back(label->Text());
    }
    return texts;
}

LRESULT NotebookPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETOBJECT) {
        const std::vector<std::u16string> texts = Texts();
        AccessibleFacts facts;
        facts.role = ROLE_SYSTEM_PROPERTYPAGE;
        facts.name = texts.empty() ? std::u16string() : texts.front();
        facts.description = Joined(texts, 1);
        if (const LRESULT answer = AnswerGetObject(Handle(), wParam, lParam, facts)) return answer;
    }
    return Panel::OnMessage(msg, wParam, lParam);
}

}  // namespace kal::ui
