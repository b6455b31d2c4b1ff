#include "ui/ProgressBar.h"

#include <commctrl.h>

#include "ui/Palette.h"

namespace kal::ui {

void ProgressBar::Create(HWND parent, int id, Bounds bounds) {
    CreateControl(PROGRESS_CLASSW, 0, WS_VISIBLE, u"", bounds, parent, id, nullptr);
    SetRange(0, 100);
}

void ProgressBar::FollowContrast() {
    Control::FollowContrast();
    const LONG exStyle = GetWindowLongW(Handle(), GWL_EXSTYLE);
    const bool classic = HighContrastOn();
    if (classic && (exStyle & WS_EX_STATICEDGE) == 0) {
        SetWindowLongW(Handle(), GWL_EXSTYLE, exStyle | WS_EX_STATICEDGE);
        edgeAdded_ = true;
    } else if (!classic && edgeAdded_) {
        SetWindowLongW(Handle(), GWL_EXSTYLE, exStyle & ~WS_EX_STATICEDGE);
        edgeAdded_ = false;
    }
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

int ProgressBar::Min() const { return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, TRUE, 0)); }
int ProgressBar::Max() const { return static_cast<int>(SendMessageW(Handle(), PBM_GETRANGE, FALSE, 0)); }
void ProgressBar::SetRange(int min, int max) { SendMessageW(Handle(), PBM_SETRANGE32, min, max); }
int ProgressBar::Position() const { return static_cast<int>(SendMessageW(Handle(), PBM_GETPOS, 0, 0)); }
void ProgressBar::SetPosition(int position) { SendMessageW(Handle(), PBM_SETPOS, position, 0); }
void ProgressBar::Repaint() {
    InvalidateRect(Handle(), nullptr, TRUE);
    UpdateWindow(Handle());
}

}  // namespace kal::ui
