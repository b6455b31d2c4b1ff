#pragma once
// The kit's top-level window: placement, scale and contrast.
#include <windows.h>

#include <string_view>

#include "ui/Window.h"

namespace kal::ui {

// A top-level window with a dialog border, owned by the application window, opening centred on
// the screen (the primary monitor) and wholly inside its work area. Its contents are laid out at
// the DPI of the monitor it stands on, or at the largest scale below that at which it fits the
// work area; it follows a change of that DPI (WM_DPICHANGED), of the system's colours and of the
// theme. The first form created is the application's main window: closing it ends the message
// loop.
class Form : public Window {
public:
    ~Form() override;
    void Create(const wchar_t* className, std::u16string_view caption, int clientWidth96, int clientHeight96,
                HICON icon);
    void Show();
    void Close();

    // The scale its contents are laid out at.
    int Dpi() const { return dpi_; }
    // The DPI of the monitor it stands on, as it last learned it.
    int MonitorDpi() const { return monitorDpi_; }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnClose() override;
    void OnDestroy() override;
    bool OnEraseBackground(HDC dc) override;
    // The contents at a new scale, after the form has taken its new place: every control of the
    // kit is laid out again. A form with fonts or parts of its own sets those first.
    virtual void OnScaleChanged(int dpi);

private:
    void DpiChanged(int dpi, const RECT& suggested);
    // The theme or the system's colours changed, by whichever message: every control drawn in or
    // out of its visual style as the high-contrast theme is on or off, and laid out again.
    void FollowTheme();
    SIZE FrameSizeAt(int layoutDpi, int frameDpi) const;

    // Where the focus was when the form lost activation; it goes back there.
    HWND savedFocus_ = nullptr;
    SIZE client96_{};
    int dpi_ = 96;
    int monitorDpi_ = 96;
};

}  // namespace kal::ui
