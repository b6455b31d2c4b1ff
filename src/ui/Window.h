#pragma once
// The window base of the kit: one window procedure for all our window classes, `this` kept from
// WM_NCCREATE on, each message handed to one method, and every failure that a handler lets out
// caught at that door and given to the application object.
#include <windows.h>

#include <string>

namespace kal::ui {

class Control;

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return hwnd_; }
    // Moves the window to a rectangle in its parent's pixels.
    virtual void Place(const RECT& pixels);

protected:
    // Registers className once for this process, with this kit's window procedure.
    static void RegisterWindowClass(const wchar_t* className, HBRUSH background, HICON icon = nullptr);
    // Raises kal::Exception when Windows refuses.
    void CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const std::u16string& text, RECT bounds,
                      HWND parent, int id);

    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd_, msg, wParam, lParam); }

    virtual void OnCreate() {}
    virtual bool OnClose() { return false; }  // true: handled, no default destruction
    virtual void OnDestroy() {}
    virtual void OnPaint(HDC, const RECT&) {}
    virtual bool OnEraseBackground(HDC) { return false; }
    virtual void OnCommand(int id, int code, HWND control);
    virtual LRESULT OnCtlColor(HDC dc, HWND control);
    virtual bool OnDrawItem(DRAWITEMSTRUCT& item);
    virtual bool OnMeasureItem(MEASUREITEMSTRUCT& item);
    virtual bool OnSysCommand(WPARAM) { return false; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};

}  // namespace kal::ui
