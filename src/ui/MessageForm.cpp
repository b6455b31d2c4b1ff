#include "ui/MessageForm.h"

#include <algorithm>
#include <string>

#include <oleacc.h>

#include "ui/Accessibility.h"
#include "ui/Application.h"
#include "ui/Dpi.h"
#include "ui/Fonts.h"
#include "ui/Handles.h"
#include "ui/Modality.h"
#include "ui/Rules.h"
#include "ui/Window.h"

namespace kal::ui {

namespace {

FontHandle MessageFontAt(int dpi) {
    const LOGFONTW wanted = MessageFont(dpi);
    // When the system's message font cannot be created, Tahoma stands in, so the measuring and the
    // controls still share one font.
    if (HFONT font = CreateFontIndirectW(&wanted)) return FontHandle(font);
    return MakeFont(L"Tahoma", -11, false, dpi);
}

// The monitor the dialog opens on, and its DPI: the main window's, as the main window knows it.
struct Screen {
    MONITORINFO info{};
    int dpi = kBaseDpi;
};

// With a main window, the DPI comes from that form's own record, so the dialog matches what the
// form last learned; without one, the primary monitor is asked directly.
Screen ScreenOfMainWindow() {
    Application* app = Application::Current();
    HWND main = app != nullptr ? app->MainWindow() : nullptr;
    const HMONITOR monitor = main != nullptr ? MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST)
                                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    Screen screen;
    screen.info = MonitorInfoOf(monitor);
    screen.dpi = main != nullptr ? FormMonitorDpi(main) : ui::MonitorDpi(monitor);
    return screen;
}

// LoadIconWithScaleDown, of the common controls 6 (Windows Vista), looked up where the program
// runs: the system's icon drawn for the size, not stretched from another.
using LoadIconWithScaleDownFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);

LoadIconWithScaleDownFunction ScaleDownLoader() {
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    return controls != nullptr
               ? reinterpret_cast<LoadIconWithScaleDownFunction>(
                     reinterpret_cast<void (*)()>(GetProcAddress(controls, "LoadIconWithScaleDown")))
               : nullptr;
}

// The system's question-mark icon at the size for the dialog's scale: the shared one at the
// system's own size; else one made for the size, owned by `owned`; else the shared one.
HICON QuestionIcon(int size, IconHandle& owned) {
    const LPCWSTR question = reinterpret_cast<LPCWSTR>(IDI_QUESTION);
    owned.Reset(nullptr);
    if (size == GetSystemMetrics(SM_CXICON)) return LoadIconW(nullptr, question);
    HICON icon = nullptr;
    if (const LoadIconWithScaleDownFunction load = ScaleDownLoader();
        load != nullptr && SUCCEEDED(load(nullptr, question, size, size, &icon)) && icon != nullptr) {
        owned.Reset(icon);
        return icon;
    }
    // A system icon loads only shared, at the size the system keeps.
    if (HANDLE shared = LoadImageW(nullptr, question, IMAGE_ICON, size, size, LR_SHARED))
        return static_cast<HICON>(shared);
    return LoadIconW(nullptr, question);
}

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

class MessageForm : public Window {
public:
    MessageForm(std::u16string_view text, std::u16string_view title, std::u16string_view yes, std::u16string_view no)
        : screen_(ScreenOfMainWindow()), message_(text) {
        RegisterWindowClass(kMessageFormClass, GetSysColorBrush(COLOR_BTNFACE));
        Application* app = Application::Current();
        CreateHandle(kMessageFormClass, kExStyle, kStyle, std::u16string(title), RECT{0, 0, 0, 0},
                     app != nullptr ? app->Handle() : nullptr, 0);
        icon_ = Child(L"STATIC", SS_ICON, u"", kMessageFormIconId);
        text_ = Child(L"STATIC", SS_LEFT | SS_NOPREFIX, message_, kMessageFormTextId);
        yes_ = Child(L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, yes, IDYES);
        no_ = Child(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, no, IDNO);
        const SIZE size = LayOut(screen_.dpi);
        const RECT frame = PlaceWindow(size, screen_.info.rcMonitor, screen_.info.rcWork);
        SetWindowPos(Handle(), nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }

    int ShowModal() {
        {
            // Enabled again before the form hides, so that the window under it becomes active.
            TaskWindowsDisabled disabled(Handle());
            ShowWindow(Handle(), SW_SHOW);
            SetForegroundWindow(Handle());
            // A screen reader reads the dialog and its question before the button that has the
            // focus, as it does for the system's message boxes.
            RaiseDialogStart(Handle());
            SetFocus(yes_);
            MSG msg;
            while (result_ == 0) {
                const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
                if (got == 0 || got == -1) {
                    // Leave the quit request for the loop that owns it.
                    if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
                    result_ = kResultCancel;
                    break;
                }
                if (!IsDialogMessageW(Handle(), &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            RaiseDialogEnd(Handle());
        }
        ShowWindow(Handle(), SW_HIDE);
        return result_;
    }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
        case WM_NCCREATE:
            ScaleFrameWithMonitor(Handle());
            break;
        case DM_GETDEFID:
            return MAKELRESULT(IDYES, DC_HASDEFID);
        case WM_GETOBJECT: {
            // A dialog to a screen reader, as the system's message boxes are, its question the
            // text it reads when the dialog opens.
            AccessibleFacts facts;
            facts.role = ROLE_SYSTEM_DIALOG;
            facts.description = message_;
            if (const LRESULT answer = AnswerGetObject(Handle(), wParam, lParam, facts)) return answer;
            break;
        }
        case WM_DPICHANGED: {
            // Moved to a monitor of another scale: laid out at that scale where Windows suggests.
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            const SIZE size = LayOut(HIWORD(wParam));
            SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, size.cx, size.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            return 0;
        }
        default:
            break;
        }
        return Window::OnMessage(msg, wParam, lParam);
    }

    void OnCommand(int id, int, HWND) override {
        if (id == IDYES) result_ = kResultYes;
        // IDCANCEL is what IsDialogMessageW sends for Esc, so Esc counts as No, while closing the
        // window goes through OnClose and gives kResultCancel.
        if (id == IDNO || id == IDCANCEL) result_ = kResultNo;
    }

    bool OnClose() override {
        result_ = kResultCancel;
        // True marks WM_CLOSE as handled; its standard processing would destroy the window while
        // ShowModal is still using it.
        return true;
    }

private:
    HWND Child(const wchar_t* className, DWORD style, std::u16string_view text, int id) {
        std::u16string copy(text);
        return CreateWindowExW(0, className, reinterpret_cast<const wchar_t*>(copy.c_str()),
                               style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, Handle(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    }

    static void Place(HWND child, int x, int y, int width, int height) {
        SetWindowPos(child, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Font, icon, text and buttons at the scale; the outer size the form then takes. The text is
    // wrapped at half the width of the monitor the dialog opened on.
    SIZE LayOut(int dpi) {
        FontHandle font = MessageFontAt(dpi);
        const int margin = Scale(12, dpi);
        const int iconSize = SystemMetric(SM_CXICON, dpi);
        const int buttonWidth = Scale(75, dpi);
        const int buttonHeight = Scale(25, dpi);
        const int buttonGap = Scale(8, dpi);

        RECT textRect{0, 0, (screen_.info.rcMonitor.right - screen_.info.rcMonitor.left) / 2, 0};
        {
            ScreenDC dc;
            SelectObjectScope select(dc.Get(), font.Get());
            DrawTextW(dc.Get(), reinterpret_cast<const wchar_t*>(message_.c_str()), static_cast<int>(message_.size()),
                      &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        }
        const int textLeft = margin + iconSize + margin;
        const int textWidth = textRect.right - textRect.left;
        const int textHeight = textRect.bottom - textRect.top;
        const int buttonsWidth = 2 * buttonWidth + buttonGap;
        const int clientWidth = std::max(textLeft + textWidth + margin, buttonsWidth + 2 * margin);
        const int buttonTop = margin + std::max(iconSize, textHeight) + margin;
        const int clientHeight = buttonTop + buttonHeight + margin;
        const int buttonsLeft = (clientWidth - buttonsWidth) / 2;

        for (HWND child : {icon_, text_, yes_, no_})
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
        font_ = std::move(font);
        IconHandle icon;
        SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(QuestionIcon(iconSize, icon)), 0);
        iconOwned_ = std::move(icon);
        Place(icon_, margin, margin, iconSize, iconSize);
        Place(text_, textLeft, margin, textWidth, textHeight);
        Place(yes_, buttonsLeft, buttonTop, buttonWidth, buttonHeight);
        Place(no_, buttonsLeft + buttonWidth + buttonGap, buttonTop, buttonWidth, buttonHeight);
        return FrameSize(SIZE{clientWidth, clientHeight}, kStyle, kExStyle, dpi);
    }

    Screen screen_;
    std::u16string message_;
    FontHandle font_;
    IconHandle iconOwned_;
    HWND icon_ = nullptr;
    HWND text_ = nullptr;
    HWND yes_ = nullptr;
    HWND no_ = nullptr;
    int result_ = 0;
};

}  // namespace

int ShowConfirmationForm(std::u16string_view text, std::u16string_view title, std::u16string_view yesCaption,
                         std::u16string_view noCaption) {
    MessageForm form(text, title, yesCaption, noCaption);
    return form.ShowModal();
}

}  // namespace kal::ui
