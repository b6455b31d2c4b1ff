#pragma once
// The windows that hold the controls: the pages, the button bar and the page container.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Window.h"

namespace kal::ui {

// A white container (the theme's window colour in high contrast): the pages and the page
// container.
class Panel : public Window {
public:
    void Create(HWND parent, int id, Bounds bounds, bool visible);

protected:
    bool OnEraseBackground(HDC dc) override;
};

// The grey bar at the bottom with an etched line along its top edge.
class ButtonBar : public Window {
public:
    void Create(HWND parent, int id, Bounds bounds);

protected:
    bool OnEraseBackground(HDC dc) override;
};

// A page of the page container. To a screen reader it is a property page named after its first
// text (its heading), its other texts its description.
class NotebookPage : public Panel {
public:
    // Its texts as the labels show them, in their order: the heading first.
    std::vector<std::u16string> Texts() const;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Shows one of its pages at a time. A screen reader hears each page shown: when the focus sat on
// the page going away it goes into the new one, to a control that tells the page's texts (see
// EnterShownPage); when it lies elsewhere (on the button that moved the page) the page tells its
// texts as an alert.
class Notebook : public Window {
public:
    // Page n gets the id firstPageId + n.
    void Create(HWND parent, int id, Bounds bounds, int pageCount, int firstPageId);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    HWND Page(int index) const;
    int PageIndex() const { return pageIndex_; }
    // A number outside 0..PageCount()-1, or the page already shown, changes nothing.
    void SetPageIndex(int index);
    // Moves the container; its pages fill it.
    void Place(const RECT& pixels) override;

    // The focus to the shown page's first control that Tab stops at; false when it has none.
    bool FocusFirstStop();
    // The focus into the shown page: its first stop, else its first control that is no label (the
    // one that reports the work), else the page itself. The control that takes it describes
    // itself to a screen reader with the page's texts.
    void EnterShownPage();
    // For a shown page that the focus lies outside of, as it has settled: its texts as an alert.
    void AnnounceShownPage();

private:
    void FocusWithPageTexts(HWND control);

    std::vector<std::unique_ptr<NotebookPage>> pages_;
    int pageIndex_ = 0;
};

}  // namespace kal::ui
