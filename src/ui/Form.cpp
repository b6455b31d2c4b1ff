#include "ui/Form.h"

#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"
#include "ui/Palette.h"
#include "ui/Rules.h"

namespace kal::ui {

namespace {

BOOL CALLBACK ForwardColourChange(HWND hwnd, LPARAM) {
    SendMessageW(hwnd, WM_SYSCOLORCHANGE, 0, 0);
    return TRUE;
}

// WM_GETDPISCALEDSIZE, of Windows 10 1703: newer than the headers' Windows 7.
constexpr UINT kGetDpiScaledSize = 0x02E4;
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | DS_MODALFRAME;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

SIZE SizeOf(const RECT& r) { return SIZE{r.right - r.left, r.bottom - r.top}; }

}  // namespace

Form::~Form() {
    Application* app = Application::Current();
    if (app != nullptr && app->MainWindow() == Handle() && Handle() != nullptr) app->SetMainWindow(nullptr);
}

SIZE Form::FrameSizeAt(int layoutDpi, int frameDpi) const {
    return FrameSize(SIZE{Scale(client96_.cx, layoutDpi), Scale(client96_.cy, layoutDpi)}, kFormStyle, kFormExStyle,
                     frameDpi);
}

void Form::Create(const wchar_t* className, std::u16string_view caption, int clientWidth96, int clientHeight96,
                  HICON icon) {
    RegisterWindowClass(className, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), icon);
    client96_ = SIZE{clientWidth96, clientHeight96};
    const HMONITOR screen = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const MONITORINFO info = MonitorInfoOf(screen);
    monitorDpi_ = ui::MonitorDpi(screen);
    dpi_ = FittingDpi(monitorDpi_, client96_, FrameSize(SIZE{0, 0}, kFormStyle, kFormExStyle, monitorDpi_),
                      SizeOf(info.rcWork));
    const RECT r = PlaceWindow(FrameSizeAt(dpi_, monitorDpi_), info.rcMonitor, info.rcWork);
    Application* app = Application::Current();
    CreateHandle(className, kFormExStyle, kFormStyle, std::u16string(caption), r,
                 app != nullptr ? app->Handle() : nullptr, 0);
    RecordDpi(Handle(), dpi_, monitorDpi_);
    if (app != nullptr && app->MainWindow() == nullptr) app->SetMainWindow(Handle());
}

LRESULT Form::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE:
        ScaleFrameWithMonitor(Handle());
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(Handle(), focus)) savedFocus_ = focus;
            return 0;
        }
        if (HIWORD(wParam) == 0) {  // not minimised
            HWND target = savedFocus_;
            if (target == nullptr || !IsWindow(target) || !IsChild(Handle(), target) || !IsReachable(target))
                target = NextTabStop(Handle(), nullptr, false);
            SetFocus(target != nullptr ? target : Handle());
            return 0;
        }
        break;
    case kGetDpiScaledSize:
        // Asked before a move to a monitor of another scale: the size the form will ask for there.
        *reinterpret_cast<SIZE*>(lParam) = FrameSizeAt(static_cast<int>(wParam), static_cast<int>(wParam));
        return TRUE;
    case WM_DPICHANGED:
        DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SYSCOLORCHANGE:
        // Windows tells the top-level windows only; the common controls among the children keep
        // their own copies of the colours.
        EnumChildWindows(Handle(), &ForwardColourChange, 0);
        FollowTheme();
        return 0;
    case WM_THEMECHANGED:
        FollowTheme();
        break;
    case WM_SETTINGCHANGE:
        // The high-contrast theme, switched on or off, changes which colours the kit paints with.
        if (wParam == SPI_SETHIGHCONTRAST) FollowTheme();
        break;
    default:
        break;
    }
    return Window::OnMessage(msg, wParam, lParam);
}

void Form::DpiChanged(int dpi, const RECT& suggested) {
    const MONITORINFO info = MonitorInfoOf(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
    const int layoutDpi =
        FittingDpi(dpi, client96_, FrameSize(SIZE{0, 0}, kFormStyle, kFormExStyle, dpi), SizeOf(info.rcWork));
    // Windows' rectangle keeps the form where the user moved it. Only a form too large for its new
    // monitor's work area takes a smaller size, about the same centre, inside that work area.
    const RECT target =
        layoutDpi == dpi ? suggested : PlaceWindow(FrameSizeAt(layoutDpi, dpi), suggested, info.rcWork);
    dpi_ = layoutDpi;
    monitorDpi_ = dpi;
    RecordDpi(Handle(), dpi_, monitorDpi_);
    SetWindowPos(Handle(), nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    OnScaleChanged(dpi_);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void Form::FollowTheme() {
    for (Control* control : ControlsIn(Handle())) control->FollowContrast();
    // With or without their visual style the controls need other room (a check box's box).
    OnScaleChanged(dpi_);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void Form::OnScaleChanged(int dpi) {
    for (Control* control : ControlsIn(Handle())) control->Layout(dpi);
}

bool Form::OnEraseBackground(HDC dc) {
    RECT r;
    GetClientRect(Handle(), &r);
    FillRect(dc, &r, PageBrush());
    return true;
}

void Form::Show() {
    ShowWindow(Handle(), SW_SHOW);
    UpdateWindow(Handle());
    Application* app = Application::Current();
    if (app != nullptr && app->MainWindow() == Handle()) ShowWindow(app->Handle(), SW_SHOWNA);
}

void Form::Close() { SendMessageW(Handle(), WM_CLOSE, 0, 0); }

bool Form::OnClose() {
    Application* app = Application::Current();
    if (app != nullptr && app->MainWindow() == Handle()) {
        // The window lives on until the loop has ended, also when a long step is still running.
        app->Terminate();
        return true;
    }
    return false;
}

void Form::OnDestroy() { ForgetDpi(Handle()); }

}  // namespace kal::ui
