#include "ui/Containers.h"

#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"
#include "ui/Palette.h"

namespace kal::ui {

namespace {

constexpr wchar_t kPanelClass[] = L"KalPanel";
constexpr wchar_t kButtonBarClass[] = L"KalButtonBar";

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
        auto page = std::make_unique<Panel>();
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
    // Keep the focus inside the form when it sat on the page going away.
    const bool hadFocus = shown != nullptr && (GetFocus() == shown || IsChild(shown, GetFocus()));
    ShowWindow(next, SW_SHOWNA);
    ShowWindow(shown, SW_HIDE);
    pageIndex_ = index;
    if (hadFocus) {
        HWND root = GetAncestor(Handle(), GA_ROOT);
        HWND first = NextTabStop(root, nullptr, false);
        SetFocus(first != nullptr ? first : root);
    }
}

}  // namespace kal::ui
