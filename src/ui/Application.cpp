#include "ui/Application.h"

#include <commctrl.h>
#include <objbase.h>

#include <new>

#include "i18n/translate.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"
#include "ui/KeyboardOrder.h"
#include "ui/Modality.h"
#include "ui/Rules.h"

namespace kal::ui {

namespace {

Application* g_current = nullptr;
constexpr wchar_t kApplicationClass[] = L"KalApplication";

bool Pressed(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Tab and Shift+Tab go by the kit's keyboard order, not by the stacking order that
// IsDialogMessage would follow. A control that wants Tab for itself keeps it.
bool MoveFocusByTab(HWND root, MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || Pressed(VK_CONTROL) || Pressed(VK_MENU)) return false;
    const LRESULT wants = SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if ((wants & (DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0) return false;
    if (HWND next = NextTabStop(root, GetFocus(), Pressed(VK_SHIFT))) FocusByKeyboard(next);
    return true;
}

}  // namespace

Application::Application() {
    if (g_current != nullptr) throw Exception("The application object exists already");
    comInitialised_ = SUCCEEDED(CoInitialize(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Application::Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = kApplicationClass;
    RegisterClassExW(&wc);
    // A zero-sized captioned window at the screen's centre: it stands for the program on the task
    // bar while the forms it owns do not.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
    hwnd_ = CreateWindowExW(0, kApplicationClass, L"", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            x, y, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) {
        const sys::AnsiText error = sys::Utf8ToAnsi(sys::LastErrorText());
        if (comInitialised_) CoUninitialize();
        throw Exception(sys::AnsiText("Cannot create the application window. ") + error);
    }
    g_current = this;
}

Application::~Application() {
    g_current = nullptr;
    if (hwnd_ != nullptr) DestroyWindow(hwnd_);
    if (comInitialised_) CoUninitialize();
}

Application* Application::Current() { return g_current; }

void Application::SetTitle(const sys::AnsiText& title) {
    title_ = title;
    SetWindowTextA(hwnd_, title.Bytes().c_str());
}

void Application::SetMainWindow(HWND hwnd) { mainWindow_ = hwnd; }

LRESULT CALLBACK Application::Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ACTIVATE:
    case WM_SETFOCUS:
        // The task bar activates this window; hand the focus on to the form the user works in.
        if ((msg == WM_SETFOCUS || LOWORD(wParam) != WA_INACTIVE) && g_current != nullptr) {
            HWND popup = GetLastActivePopup(hwnd);
            if (popup != nullptr && popup != hwnd && IsWindowVisible(popup) && IsWindowEnabled(popup)) {
                SetFocus(popup);
                return 0;
            }
        }
        break;
    case WM_CLOSE:
        if (g_current != nullptr && g_current->mainWindow_ != nullptr) {
            PostMessageW(g_current->mainWindow_, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Application::Dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    // Tab, arrows and the mnemonic keys between the controls of whichever form has the message.
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && root != hwnd_ && MoveFocusByTab(root, msg)) return true;
    if (root == nullptr || root == hwnd_ || !IsDialogMessageW(root, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

void Application::Run() {
    if (mainWindow_ != nullptr && IsWindowVisible(mainWindow_)) ShowWindow(hwnd_, SW_SHOWNA);
    MSG msg;
    while (!terminated_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            terminated_ = true;
            break;
        }
        Dispatch(msg);
    }
}

void Application::ProcessMessages() {
    MSG msg;
    while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) Dispatch(msg);
    // Closed while long work runs on: the loop ends with that work, and until then the window
    // goes on painting but takes no more input.
    if (terminated_) PaintOnly();
}

void Application::PaintOnly() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) DispatchMessageW(&msg);
}

void Application::Terminate() { PostQuitMessage(0); }

void Application::SetScreenCursor(Cursor cursor) {
    cursor_ = cursor;
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(cursor == Cursor::HourGlass ? IDC_WAIT : IDC_ARROW)));
}

sys::AnsiText FailureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // The runtime's own text, translated like the platform's other texts; a catalogue that
        // fails now says so at its next lookup.
        const char16_t text[] = u"Out of memory";
        try {
            return TranslateAnsi(text);
        } catch (...) {
            return sys::Utf16ToAnsi(text);
        }
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

void Application::HandleException(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    ShowException(FailureMessage(failure));
}

void Application::ShowException(const sys::AnsiText& message) {
    const std::string text = FailureDisplayText(message.Bytes());
    // The box opens where its owner stands: on the main window's monitor, at that monitor's scale.
    RECT main{};
    if (mainWindow_ != nullptr && GetWindowRect(mainWindow_, &main))
        SetWindowPos(hwnd_, nullptr, (main.left + main.right) / 2, (main.top + main.bottom) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    TaskWindowsDisabled disabled(hwnd_);
    MessageBoxA(hwnd_, text.c_str(), title_.Bytes().c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace kal::ui
