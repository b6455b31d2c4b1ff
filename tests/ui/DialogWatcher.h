#pragma once
// Answers a modal window from a helper thread, as a user would: it waits for a visible top-level
// window of the given class in this process, hands it to `inspect` (which reads what it needs and
// posts the answer), and gives up after a timeout. The modal loop on the test's thread runs
// meanwhile.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kal::test {

class DialogWatcher {
public:
    DialogWatcher(std::wstring className, std::function<void(HWND)> inspect, DWORD timeoutMs = 20000)
        : className_(std::move(className)), inspect_(std::move(inspect)) {
        thread_ = std::thread([this, timeoutMs] { Watch(timeoutMs); });
    }
    ~DialogWatcher() { Stop(); }
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Found() const { return found_; }

private:
    void Watch(DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        while (!stop_ && GetTickCount() - start < timeoutMs) {
            if (HWND hwnd = Find()) {
                found_ = true;
                // Let the dialog finish showing and take the focus before answering it.
                Sleep(200);
                inspect_(hwnd);
                return;
            }
            Sleep(20);
        }
    }

    HWND Find() const {
        struct Context {
            const std::wstring* className;
            HWND found;
        } context{&className_, nullptr};
        EnumWindows(&DialogWatcher::Match<Context>, reinterpret_cast<LPARAM>(&context));
        return context.found;
    }

    template <class Context>
    static BOOL CALLBACK Match(HWND hwnd, LPARAM data) {
        auto* c = reinterpret_cast<Context*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        wchar_t name[64] = {};
        GetClassNameW(hwnd, name, 64);
        if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && *c->className == name) {
            c->found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    std::wstring className_;
    std::function<void(HWND)> inspect_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> found_{false};
    std::thread thread_;
};

inline std::wstring TextOf(HWND hwnd) {
    wchar_t text[1024] = {};
    // WM_GETTEXT works across threads; GetWindowText would not ask another thread's window.
    SendMessageW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

inline BOOL CALLBACK FindIconStatic(HWND child, LPARAM data) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (lstrcmpiW(name, L"Static") != 0 || (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
    *reinterpret_cast<HICON*>(data) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    return FALSE;
}

// The icon shown by the first icon static of a window.
inline HICON IconOf(HWND parent) {
    HICON icon = nullptr;
    EnumChildWindows(parent, &FindIconStatic, reinterpret_cast<LPARAM>(&icon));
    return icon;
}

// A standard message box: the text's static has the id 0xFFFF.
struct MessageBoxSeen {
    std::wstring caption;
    std::wstring text;
    HWND owner = nullptr;
    bool topmost = false;
    HICON icon = nullptr;
    bool onlyOk = false;
};

inline MessageBoxSeen ReadMessageBox(HWND box) {
    MessageBoxSeen seen;
    seen.caption = TextOf(box);
    seen.text = TextOf(GetDlgItem(box, 0xFFFF));
    seen.owner = GetWindow(box, GW_OWNER);
    seen.topmost = (GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    seen.icon = IconOf(box);
    const auto shown = [box](int id) {
        HWND button = GetDlgItem(box, id);
        return button != nullptr && IsWindowVisible(button);
    };
    seen.onlyOk = shown(IDOK) && !shown(IDCANCEL) && !shown(IDYES) && !shown(IDNO);
    return seen;
}

}  // namespace kal::test
