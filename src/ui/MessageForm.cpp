#include "ui/MessageForm.h"

#include <algorithm>
#include <string>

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
    if (HFONT font = CreateFontIndirectW(&wanted)) return FontHandle(font);
    return MakeFont(L"Tahoma", -11, false, dpi);
}

// The monitor the dialog opens on, and its DPI: the main window's, as the main window knows it.
struct Screen {
    MONITORINFO info{};
    int dpi = kBaseDpi;
};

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

// The system's question-mark icon at the size for dpi: the shared one at the system's own size.
HICON QuestionIcon(int size, IconHandle& owned) {
    const LPCWSTR question = reinterpret_cast<LPCWSTR>(IDI_QUESTION);
    if (size == GetSystemMetrics(SM_CXICON)) return LoadIconW(nullptr, question);
    owned.Reset(static_cast<HICON>(LoadImageW(nullptr, question, IMAGE_ICON, size, size, 0)));
    return owned ? owned.Get() : LoadIconW(nullptr, question);
}

class MessageForm : public Window {
public:
    MessageForm(std::u16string_view text, std::u16string_view title, std::u16string_view yes, std::u16string_view no)
        : screen_(ScreenOfMainWindow()), font_(MessageFontAt(screen_.dpi)) {
        const int dpi = screen_.dpi;
        const int margin = Scale(12, dpi);
        const int iconSize = SystemMetric(SM_CXICON, dpi);
        const int buttonWidth = Scale(75, dpi);
        const int buttonHeight = Scale(25, dpi);
        const int buttonGap = Scale(8, dpi);

        std::u16string message(text);
        RECT textRect{0, 0, (screen_.info.rcMonitor.right - screen_.info.rcMonitor.left) / 2, 0};
        {
            ScreenDC dc;
            SelectObjectScope select(dc.Get(), font_.Get());
            DrawTextW(dc.Get(), reinterpret_cast<const wchar_t*>(message.c_str()), static_cast<int>(message.size()),
                      &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        }
        const int textLeft = margin + iconSize + margin;
        const int textWidth = textRect.right - textRect.left;
        const int textHeight = textRect.bottom - textRect.top;
        const int buttonsWidth = 2 * buttonWidth + buttonGap;
        const int clientWidth = std::max(textLeft + textWidth + margin, buttonsWidth + 2 * margin);
        const int top = std::max(iconSize, textHeight);
        const int buttonTop = margin + top + margin;
        const int clientHeight = buttonTop + buttonHeight + margin;

        RegisterWindowClass(kMessageFormClass, GetSysColorBrush(COLOR_BTNFACE));
        const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
        const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
        const RECT frame = PlaceWindow(FrameSize(SIZE{clientWidth, clientHeight}, style, exStyle, dpi),
                                       screen_.info.rcMonitor, screen_.info.rcWork);
        Application* app = Application::Current();
        CreateHandle(kMessageFormClass, exStyle, style, std::u16string(title), frame,
                     app != nullptr ? app->Handle() : nullptr, 0);

        HWND icon = Child(L"STATIC", SS_ICON, u"", margin, margin, iconSize, iconSize, kMessageFormIconId);
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(QuestionIcon(iconSize, icon_)), 0);
        Child(L"STATIC", SS_LEFT | SS_NOPREFIX, message, textLeft, margin, textWidth, textHeight, kMessageFormTextId);
        const int buttonsLeft = (clientWidth - buttonsWidth) / 2;
        yes_ = Child(L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, yes, buttonsLeft, buttonTop, buttonWidth,
                     buttonHeight, IDYES);
        Child(L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, no, buttonsLeft + buttonWidth + buttonGap, buttonTop, buttonWidth,
              buttonHeight, IDNO);
    }

    int ShowModal() {
        {
            // Enabled again before the form hides, so that the window under it becomes active.
            TaskWindowsDisabled disabled(Handle());
            ShowWindow(Handle(), SW_SHOW);
            SetForegroundWindow(Handle());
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
        }
        ShowWindow(Handle(), SW_HIDE);
        return result_;
    }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_NCCREATE) ScaleFrameWithMonitor(Handle());
        if (msg == DM_GETDEFID) return MAKELRESULT(IDYES, DC_HASDEFID);
        return Window::OnMessage(msg, wParam, lParam);
    }

    void OnCommand(int id, int, HWND) override {
        if (id == IDYES) result_ = kResultYes;
        if (id == IDNO || id == IDCANCEL) result_ = kResultNo;
    }

    bool OnClose() override {
        result_ = kResultCancel;
        return true;
    }

private:
    HWND Child(const wchar_t* className, DWORD style, std::u16string_view text, int x, int y, int width, int height,
               int id) {
        std::u16string copy(text);
        HWND hwnd = CreateWindowExW(0, className, reinterpret_cast<const wchar_t*>(copy.c_str()),
                                    style | WS_CHILD | WS_VISIBLE, x, y, width, height, Handle(),
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                    nullptr);
        if (hwnd != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
        return hwnd;
    }

    Screen screen_;
    FontHandle font_;
    IconHandle icon_;
    HWND yes_ = nullptr;
    int result_ = 0;
};

}  // namespace

int ShowConfirmationForm(std::u16string_view text, std::u16string_view title, std::u16string_view yesCaption,
                         std::u16string_view noCaption) {
    MessageForm form(text, title, yesCaption, noCaption);
    return form.ShowModal();
}

}  // namespace kal::ui
