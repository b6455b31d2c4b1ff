/*
 * Drives another program's windows from a test: it starts the process, finds windows by process id
 * and class name, reads their state through messages, feeds them input and copies their pixels.
 * Questions go through Ask, which waits a bounded time for the answer, while clicks, keys and
 * typed text are queued, so their effect shows later and has to be awaited with WaitUntil or
 * SyncThread. A Process owns its handle and ends the program when it is destroyed; Dialog and
 * MainWindow look controls up afresh at each call. Pictures travel from Capture through a Canvas
 * into an Image, which is then searched for icons or written as a PNG.
 */
#include "driver.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "setup/control_ids.h"
#include "png.h"
#include "sys/exception.h"

namespace kal::e2e {
namespace {

// Limits one Ask. An unanswered Ask throws, also from inside a WaitUntil condition, where it ends
// the whole wait instead of counting as "not yet".
constexpr UINT AnswerTimeoutMs = 5000;
constexpr Millis PollInterval{20};

// The first call measures and the second fills. The length is passed explicitly, so no terminating
// null is counted, and empty text returns early because the API rejects a length of zero.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

[[noreturn]] void Fail(const std::string& what) { throw Exception(what); }

// A message whose answer we need; bounded, so that a hung program fails the test instead of
// hanging it.
LRESULT Ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    // The message's answer arrives here, apart from the call's own return value, so an answer of 0
    // is not mistaken for a timeout.
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG | SMTO_BLOCK, AnswerTimeoutMs,
                             &result))
        Fail("window " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " did not answer message " +
             std::to_string(message));
    return static_cast<LRESULT>(result);
}

// Success means that the message was queued, not that it was handled.
void Post(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    if (!PostMessageW(window, message, wparam, lparam))
        Fail("cannot post message " + std::to_string(message) + " (error " + std::to_string(GetLastError()) + ")");
}

// Gives a device context back in the way it was obtained: one that was created is deleted, one
// borrowed from a window or the screen is released with the same owner. The screen's owner is
// null.
class DeviceContext {
public:
    explicit DeviceContext(HDC dc, HWND owner = nullptr, bool created = false)
        : dc_(dc), owner_(owner), created_(created) {}
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;
    ~DeviceContext() {
        if (!dc_) return;
        if (created_)
            DeleteDC(dc_);
        else
            ReleaseDC(owner_, dc_);
    }
    HDC get() const { return dc_; }

private:
    HDC dc_;
    HWND owner_;
    bool created_;
};

// Deletes the object at the end of its scope. By then it must no longer be selected into a device
// context, which decides the member order in Canvas.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object) : object_(object) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() {
        if (object_) DeleteObject(object_);
    }
    HGDIOBJ get() const { return object_; }

private:
    HGDIOBJ object_;
};

// Puts the previously selected object back at the end of its scope, so the new one can be deleted
// afterwards.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() { SelectObject(dc_, old_); }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A 32-bit top-down DIB selected into a memory DC.
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr), nullptr, true), bitmap_(Make()),
          selection_(dc_.get(), bitmap_.get()) {}
    HDC dc() const { return dc_.get(); }
    const uint32_t* pixels() const { return bits_; }

private:
    // Runs inside the constructor's initialiser list, so it may rely only on members declared
    // before bitmap_: the two sizes, bits_ and dc_.
    HGDIOBJ Make() {
        if (width_ <= 0 || height_ <= 0) Fail("empty image");
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width_;
        // A negative height stores the top row first. With 32 bits a pixel there is no row
        // padding, so pixel (x, y) is at index y * width + x.
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap) Fail("cannot create a bitmap of " + std::to_string(width_) + "x" + std::to_string(height_));
        // The pixel memory belongs to the bitmap, so this pointer is good for as long as bitmap_
        // lives.
        bits_ = static_cast<uint32_t*>(bits);
        return bitmap;
    }
    int width_;
    int height_;
    // Must stay above bitmap_: members are initialised in order of declaration, and further down
    // this nullptr would overwrite the address that Make has just stored.
    uint32_t* bits_ = nullptr;
    // These three are destroyed in reverse order: the old bitmap is selected back, then the new
    // one is deleted, then the context. Reordering them would delete a bitmap that is still
    // selected.
    DeviceContext dc_;
    GdiObject bitmap_;
    Selection selection_;
};

// Turns each 0x00RRGGBB pixel into three bytes, red first: 0x00FF8040 becomes FF 80 40. Width and
// height must be those the canvas was made with, and pending drawing must have been flushed.
Image ToImage(const Canvas& canvas, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    const uint32_t* p = canvas.pixels();
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        image.rgb[i * 3] = static_cast<unsigned char>(p[i] >> 16);
        image.rgb[i * 3 + 1] = static_cast<unsigned char>(p[i] >> 8);
        image.rgb[i * 3 + 2] = static_cast<unsigned char>(p[i]);
    }
    return image;
}

// Lists direct children only, topmost first, unlike EnumChildWindows, which also descends into
// their children. Dialog::Message and Dialog::Buttons take their order from this.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> out;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) out.push_back(child);
    return out;
}

bool IsButtonClass(HWND window) { return _wcsicmp(ClassOf(window).c_str(), L"Button") == 0; }

// The edit control that takes the characters: the control itself, or an edit inside it.
HWND EditOf(HWND control) {
    if (_wcsicmp(ClassOf(control).c_str(), L"Edit") == 0) return control;
    // This looks at direct children, as in a combo box with an edit field. If there is none, the
    // control itself gets the messages.
    if (HWND inner = FindWindowExW(control, nullptr, L"Edit", nullptr)) return inner;
    return control;
}

// Returning FALSE stops the enumeration, so the first edit found at any depth is the one kept.
BOOL CALLBACK FindEdit(HWND child, LPARAM lparam) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Edit") != 0) return TRUE;
    *reinterpret_cast<HWND*>(lparam) = child;
    return FALSE;
}

HWND AnyEdit(HWND root) {
    HWND found = nullptr;
    EnumChildWindows(root, FindEdit, reinterpret_cast<LPARAM>(&found));
    return found;
}

// className is borrowed and has to outlive the enumeration. found keeps the order in which the
// windows were reported.
struct TopLevelSearch {
    DWORD pid;
    const std::wstring* className;
    std::vector<HWND> found;
};

// Keeps going after a match, because one process may have several windows of the class. The class
// name must match exactly here, including case, and hidden windows are left out.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM lparam) {
    auto* s = reinterpret_cast<TopLevelSearch*>(lparam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == s->pid && IsWindowVisible(window) && ClassOf(window) == *s->className) s->found.push_back(window);
    return TRUE;
}

struct IdSearch {
    int id;
    HWND found;
};

// Compares ids at every depth below the root. If an id occurs twice, the first window enumerated
// wins.
BOOL CALLBACK FindId(HWND child, LPARAM lparam) {
    auto* s = reinterpret_cast<IdSearch*>(lparam);
    if (GetDlgCtrlID(child) != s->id) return TRUE;
    s->found = child;
    return FALSE;
}

// Waits until the thread that owns `window` has handled everything posted to it so far: a
// limit posted to an edit field of that thread lands after those messages and can be read
// back.
void SyncThread(HWND window) {
    static int counter = 0;
    HWND edit = AnyEdit(window);
    // Without an edit field there is nothing to read a marker back from, so a fixed pause takes
    // its place.
    if (!edit) {
        std::this_thread::sleep_for(Millis(500));
        return;
    }
    const LRESULT limit = Ask(edit, EM_GETLIMITTEXT);
    // Successive calls use different markers, so an earlier one cannot be taken for this one: the
    // first call gives 1000004, the second 1000005, and the values repeat after 1000 calls.
    const LRESULT marker = 1000003 + (++counter % 1000);
    // This has to be posted. A sent message does not wait behind the posted ones, so a marker set
    // with Ask could be read back while earlier messages were still in the queue.
    Post(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(marker));
    const bool done = WaitUntil([&] { return Ask(edit, EM_GETLIMITTEXT) == marker; });
    // The field's own limit is put back before the result is checked, so that this happens on the
    // failing path too.
    Ask(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(limit));
    if (!done) Fail("the program did not handle its posted messages within the time limit");
}

}  // namespace

// The condition is tested before the clock, so it gets one try even with a timeout of zero and a
// last one after the final sleep. Whatever it throws passes through to the caller.
bool WaitUntil(const std::function<bool()>& done, Millis timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(PollInterval);
    }
}

// Leaves a path alone unless it starts with a slash. Wine's kernel32 exports a function that maps
// such a path to a drive; where that is absent or returns null, /tmp/a becomes Z:\tmp\a.
std::wstring WindowsPath(const std::wstring& path) {
    if (path.empty() || path[0] != L'/') return path;
    using ToDos = WCHAR*(CDECL*)(const char*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr));
    if (toDos) {
        if (WCHAR* dos = toDos(Utf8(path).c_str())) {
            std::wstring out(dos);
            // The returned string was allocated on the process heap and is ours to free once
            // copied.
            HeapFree(GetProcessHeap(), 0, dos);
            return out;
        }
    }
    std::wstring out = L"Z:" + path;
    std::replace(out.begin(), out.end(), L'/', L'\\');
    return out;
}

Process Process::Start(const std::wstring& exe, const std::wstring& workdir, const std::wstring& arguments) {
    const std::wstring program = WindowsPath(exe);
    // Defaults to the program's own folder: C:\app\x.exe gives C:\app\. For a bare file name
    // find_last_of returns npos, adding 1 wraps to 0, and the empty folder lets the child inherit
    // our current directory.
    std::wstring folder = workdir.empty() ? program.substr(0, program.find_last_of(L"\\/") + 1) : WindowsPath(workdir);
    // The quotes keep a path with spaces in one piece. The arguments are appended as they are, so
    // the caller quotes them. The string is not const because CreateProcessW may write into its
    // buffer.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        Fail("cannot start " + Utf8(program) + " (error " + std::to_string(GetLastError()) + ")");
    // Closing the thread handle does not affect the thread. The process handle passes to the
    // returned object, which closes it.
    CloseHandle(info.hThread);
    return Process(info.hProcess, info.dwProcessId);
}

// The source is left empty; otherwise its destructor would end the program that now belongs to the
// new object.
Process::Process(Process&& other) noexcept : process_(other.process_), id_(other.id_) {
    other.process_ = nullptr;
    other.id_ = 0;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // Ends the program held so far, if it still runs, before its handle is replaced.
        Release();
        process_ = other.process_;
        id_ = other.id_;
        other.process_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

Process::~Process() { Release(); }

// A program that is still running is killed, so a test that leaves by an exception does not leave
// it behind. After a move there is no handle and nothing happens.
void Process::Release() {
    if (!process_) return;
    if (Running()) Kill();
    CloseHandle(process_);
    process_ = nullptr;
}

// A wait of zero just polls: WAIT_TIMEOUT means that the process has not ended yet. An empty
// object counts as not running.
bool Process::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool Process::WaitForExit(Millis timeout) const {
    return process_ && WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

// Ask after WaitForExit has succeeded: for a process that still runs, Windows reports the
// placeholder STILL_ACTIVE (259) and not a failure.
DWORD Process::ExitCode() const {
    DWORD code = 0;
    if (!process_ || !GetExitCodeProcess(process_, &code)) Fail("no exit code");
    return code;
}

void Process::Kill() {
    if (!process_) return;
    // Termination is only started by this call, hence the wait after it. ExitCode then reports 99
    // for a program ended this way.
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 5000);
}

std::vector<HWND> TopLevelWindows(DWORD pid, const std::wstring& className) {
    TopLevelSearch search{pid, &className, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// With several matches the first one enumerated is returned. Running out of time is a failure
// here, so the caller never receives null.
HWND WaitForTopLevel(DWORD pid, const std::wstring& className, Millis timeout) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            const auto windows = TopLevelWindows(pid, className);
            if (windows.empty()) return false;
            found = windows.front();
            return true;
        },
        timeout);
    if (!found)
        Fail("no window of class " + Utf8(className) + " appeared within " + std::to_string(timeout.count()) + " ms");
    return found;
}

// A window that is merely hidden counts as gone, as does one that has been destroyed.
bool WaitUntilGone(HWND window, Millis timeout) {
    return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

std::wstring TextOf(HWND window) {
    const LRESULT length = Ask(window, WM_GETTEXTLENGTH);
    // The extra character is for the terminating null, which WM_GETTEXT counts in the buffer size
    // but not in its result: a text of 5 needs a buffer of 6 and returns 5.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // The text can change between the two messages, so the count is held within the length
    // measured first.
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, length > 0 ? length : 0);
}

bool IsShown(HWND window) { return IsWindowVisible(window) != FALSE; }
bool IsEnabled(HWND window) { return IsWindowEnabled(window) != FALSE; }

// Returns null when no descendant has the id; callers turn that into their own failure message.
HWND Descendant(HWND root, int id) {
    IdSearch search{id, nullptr};
    EnumChildWindows(root, FindId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Posted, because a click may open a modal dialog, and a sent message would not return until that
// dialog was closed.
void PostClick(HWND button) { Post(button, BM_CLICK); }

// Tells the parent that the button was clicked without involving the button itself, so neither its
// pressed state nor the focus changes as it would with PostClick.
void PostCommand(HWND button) {
    Post(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
         reinterpret_cast<LPARAM>(button));
}

void PostKey(HWND window, UINT vk) {
    // The scan code sits in bits 16 to 23 of lParam and the repeat count of 1 in the lowest bits.
    // The key up below also sets bits 30 and 31: the key was down and is now being released.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    Post(window, WM_KEYDOWN, vk, 1 | scan);
    // The key down may already have closed the window (Esc on a message box): then the key up
    // has nowhere to go, and needs nowhere.
    if (!PostMessageW(window, WM_KEYUP, vk, 1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31))) {
        // Saved at once, since a later API call may overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (IsWindow(window)) Fail("cannot post message " + std::to_string(WM_KEYUP) + " (error " + std::to_string(error) + ")");
    }
}

// Takes the route of the title bar's close button, so the program can still ask or refuse.
void PostClose(HWND window) { Post(window, WM_SYSCOMMAND, SC_CLOSE); }

namespace {

// Submits the events as one batch, so other input cannot slip in between them. Fewer events
// accepted than offered is a failure.
void Send(std::vector<INPUT>& inputs) {
    if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size())
        Fail("the input was not taken (error " + std::to_string(GetLastError()) + ")");
}

INPUT KeyInput(UINT vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

}  // namespace

void RealClick(HWND control) {
    RECT r{};
    if (!GetWindowRect(control, &r)) Fail("cannot find the control on the screen");
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // WindowFromPoint passes over hidden and disabled windows, so a control in that state fails
    // here too, and no click lands on what is behind it.
    if (WindowFromPoint(centre) != control) Fail("something else lies over the control to be clicked");
    if (!SetCursorPos(centre.x, centre.y)) Fail("cannot move the mouse");
    // The events carry no position and act wherever the cursor is, which is why it is moved first.
    std::vector<INPUT> inputs(2);
    for (INPUT& input : inputs) input.type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send(inputs);
}

void RealKey(HWND window, UINT vk, bool shift) { RealKeyWith(window, shift ? VK_SHIFT : 0, vk); }

void RealKeyWith(HWND window, UINT modifier, UINT vk) {
    // Real key strokes go to whichever window is in the foreground, so nothing is sent until this
    // one is confirmed to be there.
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
    if (!WaitUntil([&] { return GetForegroundWindow() == window; }, Millis(5000)))
        Fail("the window does not come to the foreground");
    // The modifier encloses the key: modifier down, key down, key up, modifier up. A modifier of 0
    // means none, which is how RealKey asks for an unshifted key.
    std::vector<INPUT> inputs;
    if (modifier != 0) inputs.push_back(KeyInput(modifier, false));
    inputs.push_back(KeyInput(vk, false));
    inputs.push_back(KeyInput(vk, true));
    if (modifier != 0) inputs.push_back(KeyInput(modifier, true));
    Send(inputs);
}

// Asks about the thread that owns the window, since GetFocus would answer for the calling thread.
// The result is null if the query fails or nothing there has the focus.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// WM_NULL has no effect, so an answer shows just that the window's thread is handling messages.
// Unlike Ask, silence gives false and no exception.
bool Answers(HWND window, Millis timeout) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, static_cast<UINT>(timeout.count()), &result) != 0;
}

// Invalidates the window and waits for the update region to empty, which happens once its thread
// gets round to painting. A blocked thread leaves the region in place and the result is false.
bool Repaints(HWND window, Millis timeout) {
    if (!RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE)) Fail("cannot invalidate the window");
    return WaitUntil([&] { return !GetUpdateRect(window, nullptr, FALSE); }, timeout);
}

const char* IconName(Icon icon) {
    switch (icon) {
    case Icon::None: return "none";
    case Icon::Error: return "error";
    case Icon::Warning: return "warning";
    case Icon::Information: return "information";
    case Icon::Question: return "question";
    }
    return "?";
}

// Returns 0xRRGGBB; x and y must lie inside the image. In an image 10 wide, pixel (3, 2) starts at
// byte (2 * 10 + 3) * 3 = 69.
unsigned long Image::Pixel(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return (static_cast<unsigned long>(rgb[i]) << 16) | (static_cast<unsigned long>(rgb[i + 1]) << 8) | rgb[i + 2];
}

namespace {

// The screen is shared: a window of another program may lie over the one being read. Raising
// it above all others for the moment of the copy keeps it in view.
class Raised {
public:
    explicit Raised(HWND window)
        : window_(window), raised_(!(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        // A window that was topmost already is left as it is, and raised_ keeps the destructor
        // from taking that state away.
        if (!raised_) return;
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Gives the window time to come up and the uncovered parts time to be painted before the
        // copy.
        std::this_thread::sleep_for(Millis(100));
    }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;
    ~Raised() {
        if (raised_) SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

private:
    HWND window_;
    bool raised_;
};

}  // namespace

Image Capture(HWND window) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) Fail("cannot read the window's position");
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Throws for a window without width or height, before any copying is tried.
    Canvas canvas(width, height);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId()) {
        // A window of this process is copied from its own surface, frame and all, in its own
        // pixels. Its place on the screen is no guide at a scale above 100 %: wine 10 takes the X
        // screen for a 96-dpi view of a larger monitor and shows the window reduced there, while
        // the screen's device context reads the X screen's pixels at the window's coordinates.
        DeviceContext own(GetWindowDC(window), window);
        if (!own.get()) Fail("cannot read the window");
        if (!BitBlt(canvas.dc(), 0, 0, width, height, own.get(), 0, 0, SRCCOPY)) Fail("cannot copy the window");
    } else {
        // The screen, not PrintWindow: GDI handles do not cross processes under wine.
        const Raised raised(window);
        DeviceContext screen(GetDC(nullptr));
        if (!screen.get()) Fail("cannot read the screen");
        if (!BitBlt(canvas.dc(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY))
            Fail("cannot copy the window from the screen");
    }
    // GDI may still hold the copy in its batch, and ToImage reads the bitmap's memory directly, so
    // the batch has to be finished first.
    GdiFlush();
    return ToImage(canvas, width, height);
}

namespace {

// Slides each of the four system icons over every position of the picture and returns the first
// kind that fits well enough, or None.
Icon SearchIcon(const Image& shot) {
    const int size = GetSystemMetrics(SM_CXICON);
    const std::pair<Icon, LPCWSTR> kinds[] = {
        {Icon::Error, MAKEINTRESOURCEW(32513)}, {Icon::Warning, MAKEINTRESOURCEW(32515)},
        {Icon::Information, MAKEINTRESOURCEW(32516)}, {Icon::Question, MAKEINTRESOURCEW(32514)}};
    for (const auto& [kind, resource] : kinds) {
        HICON icon = LoadIconW(nullptr, resource);
        if (!icon) continue;
        // Drawn on black and on white: where both agree the icon is opaque, and only those
        // pixels say anything about whether it is shown.
        Canvas black(size, size), white(size, size);
        RECT all{0, 0, size, size};
        FillRect(black.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(white.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DrawIconEx(black.dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        DrawIconEx(white.dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        GdiFlush();
        std::vector<std::pair<int, unsigned long>> opaque;  // offset, colour
        for (int i = 0; i < size * size; ++i) {
            // The mask drops the top byte, which carries no colour in this bitmap format.
            const uint32_t b = black.pixels()[i] & 0xFFFFFF, w = white.pixels()[i] & 0xFFFFFF;
            // The offset is already in terms of the screenshot's rows: with 32-pixel icons and a
            // picture 200 wide, i = 33 is row 1, column 1, and so offset 201.
            if (b == w) opaque.push_back({(i / size) * shot.width + (i % size), b});
        }
        // Demands that a quarter of the icon be opaque, 256 pixels of a 32x32 one. An empty list
        // would have no misses and so match anywhere.
        if (opaque.size() < static_cast<size_t>(size * size / 4)) continue;
        // Two percent of the pixels may differ: 1024 opaque ones allow 20 misses, and the 21st
        // ends the comparison at that position.
        const size_t budget = opaque.size() / 50;
        // Compares red, green and blue separately and lets each differ by up to 24: 0x80 matches
        // 0x98 but not 0x99.
        auto similar = [](unsigned long a, unsigned long b) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 24)
                    return false;
            return true;
        };
        // The bounds keep the whole icon inside the picture, so an offset never runs over into the
        // next row. A picture smaller than the icon gives no positions at all.
        for (int y = 0; y + size <= shot.height; ++y)
            for (int x = 0; x + size <= shot.width; ++x) {
                const int origin = y * shot.width + x;
                size_t misses = 0;
                for (const auto& [offset, colour] : opaque) {
                    const int at = origin + offset;
                    if (!similar(shot.Pixel(at % shot.width, at / shot.width), colour) && ++misses > budget) break;
                }
                if (misses <= budget) return kind;
            }
    }
    return Icon::None;
}

}  // namespace

Icon FindIcon(HWND window) {
    // A window that has just appeared may not be painted yet.
    Icon found = Icon::None;
    // A window without a known icon uses up the full two seconds, since None may just mean that it
    // is not painted yet.
    WaitUntil([&] { return (found = SearchIcon(Capture(window))) != Icon::None; }, Millis(2000));
    return found;
}

void Settle(HWND window) {
    // Marks the frame and all children for repainting but does not paint; that is left to the
    // window's own thread, which the next steps wait for.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    SyncThread(window);
    // Painting comes after every posted message; give it a moment.
    std::this_thread::sleep_for(Millis(300));
}

void SaveScreenshot(HWND window, const std::wstring& pngPath) {
    Settle(window);
    const Image image = Capture(window);
    WritePng(pngPath, image.width, image.height, image.rgb);
}

// Waits for one repaint instead of calling Settle, whose marker needs the thread to work through
// its posted messages.
void SaveBusyScreenshot(HWND window, const std::wstring& pngPath) {
    if (!Repaints(window, DefaultTimeout)) Fail("the window did not paint itself");
    const Image image = Capture(window);
    WritePng(pngPath, image.width, image.height, image.rgb);
}

Dialog Dialog::WaitFor(DWORD pid, const std::wstring& className, Millis timeout) {
    return Dialog(WaitForTopLevel(pid, className, timeout));
}

std::wstring Dialog::Title() const { return TextOf(window_); }

// Joins the texts of the visible children that are not buttons, one per line and topmost first. A
// child without text, such as an icon, adds no empty line.
std::wstring Dialog::Message() const {
    std::wstring out;
    for (HWND child : Children(window_)) {
        if (IsButtonClass(child) || !IsWindowVisible(child)) continue;
        const std::wstring text = TextOf(child);
        if (text.empty()) continue;
        if (!out.empty()) out += L'\n';
        out += text;
    }
    return out;
}

std::vector<Dialog::Button> Dialog::Buttons() const {
    std::vector<Button> out;
    for (HWND child : Children(window_))
        if (IsButtonClass(child) && IsWindowVisible(child)) out.push_back({GetDlgCtrlID(child), TextOf(child)});
    return out;
}

bool Dialog::IsDefault(int id) const {
    HWND button = Descendant(window_, id);
    if (!button) Fail("the dialog has no button " + std::to_string(id));
    // The low four bits hold the kind of button and the rest are separate flags, so they are
    // masked off before comparing.
    return (GetWindowLongW(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

void Dialog::Press(int id) const {
    HWND button = Descendant(window_, id);
    if (!button) Fail("the dialog has no button " + std::to_string(id));
    PostClick(button);
}

void Dialog::PressKey(UINT vk) const {
    HWND focus = Focused();
    // The key goes to the focused control if that belongs to this dialog. With the focus elsewhere
    // or nowhere, the dialog window itself receives it.
    PostKey(focus && (focus == window_ || IsChild(window_, focus)) ? focus : window_, vk);
}

void Dialog::Close() const { PostClose(window_); }

// The qualifier is needed because the member's name hides the free function of the same name.
bool Dialog::WaitUntilGone(Millis timeout) const { return e2e::WaitUntilGone(window_, timeout); }

MainWindow::MainWindow(const Process& process, Millis timeout) : window_(nullptr), pid_(process.Id()) {
    WaitUntil(
        [&] {
            const auto windows = TopLevelWindows(pid_, ids::MainWindowClass);
            if (!windows.empty()) window_ = windows.front();
            // The end of the process also stops the wait, so a program that dies at startup is
            // reported at once with its exit code and not after the full timeout.
            return window_ || !process.Running();
        },
        timeout);
    if (!window_ && !process.Running())
        Fail("the program ended with exit code " + std::to_string(process.ExitCode()) + " before its window appeared");
    if (!window_) Fail("the main window did not appear within " + std::to_string(timeout.count()) + " ms");
}

// Throws instead of returning null, so callers can use the handle without checking it.
HWND MainWindow::Control(int id) const {
    HWND control = Descendant(window_, id);
    if (!control) Fail("the main window has no control with id " + std::to_string(id));
    return control;
}

int MainWindow::Page() const {
    HWND notebook = Control(ids::Notebook1);
    auto shownPages = [&] {
        std::vector<int> shown;
        for (int n = 0; n < ids::PageCount; ++n) {
            HWND page = Descendant(notebook, ids::PageBase + n);
            // Reads the page's own visible style. IsWindowVisible would also require every parent
            // to be visible.
            if (page && (GetWindowLongW(page, GWL_STYLE) & WS_VISIBLE)) shown.push_back(n);
        }
        return shown;
    };
    // The pages are read one by one while the program may be switching them, so two visible
    // pages count only when they stay so.
    std::vector<int> shown = shownPages();
    // Reads again up to ten times, 50 ms apart, so a page switch has about half a second to finish
    // before two visible pages count as a failure.
    for (int attempt = 0; shown.size() > 1 && attempt < 10; ++attempt) {
        std::this_thread::sleep_for(Millis(50));
        shown = shownPages();
    }
    if (shown.size() > 1)
        Fail("pages " + std::to_string(shown[0]) + " and " + std::to_string(shown[1]) + " are both visible");
    return shown.empty() ? -1 : shown[0];
}

// If two pages stay visible, the exception from Page ends the wait early.
bool MainWindow::WaitForPage(int page, Millis timeout) const {
    return WaitUntil([&] { return Page() == page; }, timeout);
}

bool MainWindow::Checked(int id) const { return Ask(Control(id), BM_GETCHECK) == BST_CHECKED; }

namespace {

std::wstring ComboItem(HWND combo, LRESULT index) {
    // An owner-drawn combo box without this style answers CB_GETLBTEXT with the item's data value
    // instead of its text.
    if (!(GetWindowLongW(combo, GWL_STYLE) & CBS_HASSTRINGS)) Fail("the drive chooser holds no texts");
    const LRESULT length = Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
    if (length == CB_ERR) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
    return text;
}

}  // namespace

std::wstring MainWindow::DriveSelection() const {
    HWND combo = Control(ids::InstallDrive);
    const LRESULT index = Ask(combo, CB_GETCURSEL);
    return index == CB_ERR ? std::wstring() : ComboItem(combo, index);
}

std::vector<std::wstring> MainWindow::DriveItems() const {
    HWND combo = Control(ids::InstallDrive);
    std::vector<std::wstring> items;
    const LRESULT count = Ask(combo, CB_GETCOUNT);
    // If the count comes back as CB_ERR, which is negative, the loop does not run and the list is
    // empty.
    for (LRESULT i = 0; i < count; ++i) items.push_back(ComboItem(combo, i));
    return items;
}

void MainWindow::SelectDrive(wchar_t letter) const {
    HWND combo = Control(ids::InstallDrive);
    // The letter is looked for in this form anywhere in the item, so D finds an item such as "Data
    // (D:)". Case matters.
    const std::wstring name = std::wstring(L"(") + letter + L":)";
    const auto items = DriveItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].find(name) == std::wstring::npos) continue;
        // Setting the selection by message does not notify the parent, so the notification is
        // posted after it. Both go through the same queue, which keeps them in that order.
        Post(combo, CB_SETCURSEL, i);
        Post(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
             reinterpret_cast<LPARAM>(combo));
        SyncThread(window_);
        return;
    }
    Fail("the drive chooser does not list drive " + Utf8(name));
}

// Returns 0 when nothing has the focus or when it lies outside this window's children.
int MainWindow::FocusedId() const {
    HWND focus = FocusOf(window_);
    return focus != nullptr && IsChild(window_, focus) ? GetDlgCtrlID(focus) : 0;
}

int MainWindow::ProgressPosition() const {
    return static_cast<int>(Ask(Control(ids::ProgressBar), PBM_GETPOS));
}

int MainWindow::InFront(int a, int b) const {
    HWND first = Control(a), second = Control(b);
    if (GetParent(first) != GetParent(second)) Fail("controls " + std::to_string(a) + " and " + std::to_string(b) +
                                                    " are not siblings");
    // Walks the siblings from the top of the Z order down, so whichever control is met first lies
    // in front of the other.
    for (HWND w = GetWindow(first, GW_HWNDFIRST); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == first) return a;
        if (w == second) return b;
    }
    Fail("controls not found among their siblings");
}

void MainWindow::Type(int id, const std::wstring& text) const {
    HWND edit = EditOf(Control(id));
    RECT client{};
    GetClientRect(edit, &client);
    // A point just inside the right edge at half height; max keeps it from going negative in a
    // very narrow field.
    const LPARAM inside = MAKELPARAM(std::max<LONG>(client.right - 3, 0), client.bottom / 2);
    Post(edit, WM_LBUTTONDOWN, MK_LBUTTON, inside);
    Post(edit, WM_LBUTTONUP, 0, inside);
    // A position beyond the end is cut back to the end of the text, so the typed characters are
    // appended wherever the click put the caret.
    Post(edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    // The characters are posted directly without key events, so the result does not depend on the
    // keyboard layout or on which window is in front.
    for (wchar_t ch : text) Post(edit, WM_CHAR, ch, 1);
    SyncThread(window_);
}

void MainWindow::SetText(int id, const std::wstring& text) const {
    // Sent, not posted: the text pointer must stay valid while it is read, and the old content has
    // been replaced by the time this returns.
    Ask(EditOf(Control(id)), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainWindow::Paste(int id, const std::wstring& text) const {
    // Counts the terminating null, which the clipboard's text format needs to find the end.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) Fail("out of memory for the clipboard");
    if (void* p = GlobalLock(memory)) {
        memcpy(p, text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    // Another program may have the clipboard open for a moment, so opening is retried for up to
    // five seconds.
    if (!WaitUntil([] { return OpenClipboard(nullptr) != FALSE; }, Millis(5000))) {
        GlobalFree(memory);
        Fail("cannot open the clipboard");
    }
    EmptyClipboard();
    // On success the system takes over the memory and it must not be freed here; on failure it is
    // still ours.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        CloseClipboard();
        Fail("cannot put text on the clipboard");
    }
    CloseClipboard();
    HWND edit = EditOf(Control(id));
    Post(edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    Post(edit, WM_PASTE);
    // The paste reads the clipboard when the program gets to it, so returning earlier would let a
    // following Paste replace the text first.
    SyncThread(window_);
}

void MainWindow::Sync() const { SyncThread(window_); }

void MainWindow::Screenshot(const std::wstring& pngPath) const { SaveScreenshot(window_, pngPath); }

}  // namespace kal::e2e
