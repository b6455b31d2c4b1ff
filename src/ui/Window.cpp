#include "ui/Window.h"

#include <set>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"

namespace kal::ui {

Window::~Window() {
    if (hwnd_ != nullptr) {
        HWND hwnd = hwnd_;
        // The link is cut before the window is destroyed, so messages sent during destruction go
        // to DefWindowProcW and not to an object whose derived part is already gone. OnDestroy is
        // therefore not called on this path.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        DestroyWindow(hwnd);
    }
}

void Window::Place(const RECT& pixels) {
    SetWindowPos(hwnd_, nullptr, pixels.left, pixels.top, pixels.right - pixels.left, pixels.bottom - pixels.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::RegisterWindowClass(const wchar_t* className, HBRUSH background, HICON icon) {
    static std::set<std::wstring> registered;
    // Names are remembered for the whole process, so the background and icon of the first
    // successful registration hold and later calls change nothing.
    if (!registered.insert(className).second) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &Window::Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = className;
    // A class that already exists counts as registered. After another failure the name is taken
    // out again, so that a later call retries.
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        registered.erase(className);
        throw Exception("Cannot register window class. " + sys::Utf8ToAnsi(sys::LastErrorText()));
    }
}

void Window::CreateHandle(const wchar_t* className, DWORD exStyle, DWORD style, const std::u16string& text,
                          RECT bounds, HWND parent, int id) {
    // CreateWindowExW reads this argument as the control id for a child window and as a menu
    // handle otherwise, so id is ignored without WS_CHILD.
    const HMENU menu = (style & WS_CHILD) != 0 ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr;
    HWND hwnd = CreateWindowExW(exStyle, className, reinterpret_cast<const wchar_t*>(text.c_str()), style, bounds.left,
                                bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent, menu,
                                GetModuleHandleW(nullptr), this);
    if (hwnd == nullptr) throw Exception("Cannot create window. " + sys::Utf8ToAnsi(sys::LastErrorText()));
    // Children made in OnCreate are numbered before their parent. That does no harm, as numbers
    // are compared only between siblings.
    MarkCreated(hwnd);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Comes before the object is looked up, so the mark is removed even when the destructor has
    // already cut the link.
    if (msg == WM_NCDESTROY) ForgetCreated(hwnd);
    Window* self = nullptr;
    // The first message that carries the creation parameters. Anything that arrives earlier finds
    // no object and gets the default handling.
    if (msg == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // The last message a window receives. Clearing hwnd_ keeps the destructor from destroying the
    // window again.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // An exception must not unwind through the system code that called this procedure, so it is
    // handed to the application here and the message is answered with 0.
    try {
        return self->OnMessage(msg, wParam, lParam);
    } catch (...) {
        if (Application* app = Application::Current()) app->HandleException(std::current_exception());
    }
    return 0;
}

// The hooks that return a value report whether they dealt with the message; false or 0 lets it go
// on to Default.
LRESULT Window::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_CLOSE:
        if (OnClose()) return 0;
        break;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_ERASEBKGND:
        if (OnEraseBackground(reinterpret_cast<HDC>(wParam))) return 1;
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT.
        HDC dc = BeginPaint(hwnd_, &ps);
        OnPaint(dc, ps.rcPaint);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (LRESULT brush = OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam))) return brush;
        break;
    case WM_DRAWITEM:
        if (OnDrawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_MEASUREITEM:
        if (OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_SYSCOMMAND:
        if (OnSysCommand(wParam)) return 0;
        break;
    case WM_SETCURSOR:
        if (Application* app = Application::Current(); app != nullptr && app->ScreenCursor() == Cursor::HourGlass) {
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
            // TRUE ends the cursor processing; otherwise the class cursor or a child's would
            // replace the hourglass.
            return TRUE;
        }
        break;
    default:
        break;
    }
    return Default(msg, wParam, lParam);
}

void Window::OnCommand(int, int code, HWND control) {
    // Menu and accelerator commands carry no control handle.
    if (control == nullptr) return;
    // Children that are not Control objects are not found here, so a form with plain ones
    // overrides this hook.
    if (Control* target = Control::FromHandle(control)) target->Command(code);
}

LRESULT Window::OnCtlColor(HDC dc, HWND control) {
    if (Control* target = Control::FromHandle(control)) return reinterpret_cast<LRESULT>(target->CtlColor(dc));
    return 0;
}

bool Window::OnDrawItem(DRAWITEMSTRUCT& item) {
    if (Control* target = Control::FromHandle(item.hwndItem)) return target->DrawItem(item);
    return false;
}

bool Window::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    // Sent while the owner-drawn list is still being created, before it is known as a control.
    if (item.CtlType == ODT_COMBOBOX) {
        // 16 pixels at 96 dpi, so 24 at a layout scale of 144.
        item.itemHeight = static_cast<UINT>(Scale(16, LayoutDpi(hwnd_)));
        return true;
    }
    return false;
}

}  // namespace kal::ui
