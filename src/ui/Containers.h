#pragma once
// The windows that hold the controls: the pages, the button bar and the page container.
#include <windows.h>

#include <memory>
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

// Shows one of its pages at a time.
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

private:
    std::vector<std::unique_ptr<Panel>> pages_;
    int pageIndex_ = 0;
};

}  // namespace kal::ui
