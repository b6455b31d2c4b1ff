#pragma once
// Drives a Windows GUI program from outside, the way a user would: start it, find its windows,
// read what they show, press buttons, type, answer dialogs, take screenshots. Every wait is
// bounded; a timeout throws kal::Exception with a message that says what was awaited.
//
// Input is posted, never sent: a click may open a modal box in the other process, and a sent
// message would then block the driver until the box is closed. Where it matters how the program
// treats input from the mouse and the keyboard, the Real* functions give it as they do.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kal::e2e {

using Millis = std::chrono::milliseconds;
inline constexpr Millis DefaultTimeout{20000};

// Polls until `done` holds; false when the timeout passes first.
bool WaitUntil(const std::function<bool()>& done, Millis timeout = DefaultTimeout);

// Turns a Unix path (as CMake hands it over under wine) into one that Windows accepts.
std::wstring WindowsPath(const std::wstring& path);

class Process {
public:
    // Starts `exe` with `workdir` as its current directory (the exe's folder when empty) and
    // `arguments` appended to its command line.
    static Process Start(const std::wstring& exe, const std::wstring& workdir = {},
                         const std::wstring& arguments = {});

    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Kills the program if it still runs, so that no test leaves one behind.
    ~Process();

    DWORD Id() const { return id_; }
    bool Running() const;
    // True when the program ended within the timeout.
    bool WaitForExit(Millis timeout = DefaultTimeout) const;
    DWORD ExitCode() const;
    void Kill();

private:
    Process(HANDLE process, DWORD id) : process_(process), id_(id) {}
    void Release();
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

// Visible top-level windows of the process with the given class.
std::vector<HWND> TopLevelWindows(DWORD pid, const std::wstring& className);
HWND WaitForTopLevel(DWORD pid, const std::wstring& className, Millis timeout = DefaultTimeout);
bool WaitUntilGone(HWND window, Millis timeout = DefaultTimeout);

// State of any window, also of another process. Texts come through WM_GETTEXT, so edit fields
// and combo boxes report their content, not only captions.
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
bool IsShown(HWND window);  // visible on screen: it and all its parents have WS_VISIBLE
bool IsEnabled(HWND window);
// First descendant with the control id; nullptr when there is none.
HWND Descendant(HWND root, int id);

void PostClick(HWND button);            // BM_CLICK, as a mouse click on the button
void PostCommand(HWND button);          // WM_COMMAND/BN_CLICKED to the button's parent
void PostKey(HWND window, UINT vk);     // key down and up to that window
void PostClose(HWND window);            // the close box: WM_SYSCOMMAND SC_CLOSE

// Input as the devices give it, through the system's input queue and whatever the program does
// with it. A click goes to the centre of the control, which must lie uncovered on the screen; a
// key (with Shift held, if asked) goes to the focus of the window, made the foreground window.
void RealClick(HWND control);
void RealKey(HWND window, UINT vk, bool shift = false);
// The same with another key held: VK_MENU (Alt) for an accelerator.
void RealKeyWith(HWND window, UINT modifier, UINT vk);

// The control with the keyboard focus in the thread of the window; nullptr when there is none.
HWND FocusOf(HWND window);
// Whether the window answers a message within the time: a thread that handles no messages does
// not, and is what Windows calls "not responding".
bool Answers(HWND window, Millis timeout);
// Whether the window paints itself again, within the time, after it has been invalidated.
bool Repaints(HWND window, Millis timeout);

enum class Icon { None, Error, Warning, Information, Question };
const char* IconName(Icon icon);
// Which standard system icon the window shows, found by comparing its pixels with the icons
// this process loads itself; a handle of another process cannot be read. Gives the window two
// seconds to paint before it answers None.
Icon FindIcon(HWND window);

// Copies the window as it is on screen, frame and all; one of this process from its own surface.
// Throws when it cannot be read.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows top-down, three bytes per pixel
    unsigned long Pixel(int x, int y) const;  // 0xRRGGBB
};
Image Capture(HWND window);
// Waits until the window's process has handled what is queued for it and repainted.
void Settle(HWND window);
void SaveScreenshot(HWND window, const std::wstring& pngPath);
// The same while the program is busy and handles no posted messages but paints (during a
// download): taken as soon as the window has painted itself again.
void SaveBusyScreenshot(HWND window, const std::wstring& pngPath);

// A modal box of the program: the confirmation ("TMessageForm") or a Windows message box
// ("#32770").
class Dialog {
public:
    explicit Dialog(HWND window) : window_(window) {}
    static Dialog WaitFor(DWORD pid, const std::wstring& className, Millis timeout = DefaultTimeout);

    HWND Handle() const { return window_; }
    std::wstring Title() const;
    // Texts of every child that is not a button, in z-order, joined by "\n".
    std::wstring Message() const;
    struct Button {
        int id;
        std::wstring caption;
    };
    std::vector<Button> Buttons() const;  // in z-order
    Icon ShownIcon() const { return FindIcon(window_); }
    bool IsDefault(int id) const;  // BS_DEFPUSHBUTTON
    HWND Focused() const { return FocusOf(window_); }

    void Press(int id) const;
    void PressKey(UINT vk) const;  // to the focused control, as the keyboard would
    void Close() const;
    bool WaitUntilGone(Millis timeout = DefaultTimeout) const;

private:
    HWND window_;
};

// The installer's main window, found by class in the process that was started.
class MainWindow {
public:
    explicit MainWindow(const Process& process, Millis timeout = DefaultTimeout);

    HWND Handle() const { return window_; }
    DWORD ProcessId() const { return pid_; }
    // Throws when the window has no control with that id.
    HWND Control(int id) const;

    // Number of the visible page of Notebook1, -1 when none is.
    int Page() const;
    bool WaitForPage(int page, Millis timeout = DefaultTimeout) const;

    std::wstring Text(int id) const { return TextOf(Control(id)); }
    bool Visible(int id) const { return IsShown(Control(id)); }
    bool Enabled(int id) const { return IsEnabled(Control(id)); }
    bool Checked(int id) const;
    // Text of the drive chooser's selected item, empty when nothing is selected.
    std::wstring DriveSelection() const;
    std::vector<std::wstring> DriveItems() const;
    // Selects the item that names "(X:)" as a user would (the chooser's owner is told).
    void SelectDrive(wchar_t letter) const;
    int ProgressPosition() const;
    // Whichever of the two ids lies higher among their siblings.
    int InFront(int a, int b) const;

    void Click(int id) const { PostClick(Control(id)); }
    void RealClick(int id) const { e2e::RealClick(Control(id)); }
    void RealKey(UINT vk, bool shift = false) const { e2e::RealKey(window_, vk, shift); }
    void RealKeyWith(UINT modifier, UINT vk) const { e2e::RealKeyWith(window_, modifier, vk); }
    // The id of the control with the keyboard focus; 0 when none of the window's has it.
    int FocusedId() const;
    void Command(int id) const { PostCommand(Control(id)); }
    // Clicks into the field, puts the caret at the end and types each character as WM_CHAR,
    // so that the field's own filtering applies.
    void Type(int id, const std::wstring& text) const;
    // Sets the whole text at once (WM_SETTEXT), as a program would.
    void SetText(int id, const std::wstring& text) const;
    // Puts the text on the clipboard and pastes it into the field.
    void Paste(int id, const std::wstring& text) const;
    void Close() const { PostClose(window_); }
    // Waits until what was posted so far has been handled.
    void Sync() const;
    void Screenshot(const std::wstring& pngPath) const;

private:
    HWND window_;
    DWORD pid_;
};

}  // namespace kal::e2e
