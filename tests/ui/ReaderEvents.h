#pragma once
// Listens as a screen reader does: through SetWinEventHook, on a thread of its own (a reader runs
// in a process of its own), to the events a reader speaks on: the focus, a dialog's start, an
// alert, a name or description that changed. Each event's object is read as the reader reads it,
// through oleacc: once the events have arrived (Flush), on the thread that owns the windows, so
// that the listener never waits for a thread that waits for it.
#include <windows.h>
#include <oleacc.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kal::test {

struct ReaderEvent {
    DWORD event = 0;
    HWND hwnd = nullptr;
    LONG object = 0;
    LONG child = 0;
    std::wstring name;
    std::wstring description;
    LONG role = 0;
    // Name and description as a reader says them one after the other.
    std::wstring Spoken() const { return name + L" " + description; }
};

class ReaderEvents {
public:
    ReaderEvents() {
        thread_ = std::thread([this] { Listen(); });
        while (!ready_) Sleep(5);
        // Wine tells a thread of a hook set since along with a message that it fetches.
        MSG msg;
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        GetMessageW(&msg, nullptr, WM_NULL, WM_NULL);
        Flush();
    }
    ~ReaderEvents() { Stop(); }
    ReaderEvents(const ReaderEvents&) = delete;
    ReaderEvents& operator=(const ReaderEvents&) = delete;

    // Waits until every event raised on this thread so far has arrived and been read; the
    // thread's own messages are handled meanwhile. The mark is raised again until it arrives.
    void Flush() {
        const LONG mark = ++marks_;
        const DWORD start = GetTickCount();
        for (int round = 0; seenMark_ < mark && GetTickCount() - start < 10000; ++round) {
            if (round % 20 == 0) NotifyWinEvent(kMarker, GetDesktopWindow(), OBJID_CLIENT, mark);
            Pump();
        }
    }

    // The events that have arrived, their objects read now.
    std::vector<ReaderEvent> Events() {
        std::vector<ReaderEvent> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events = events_;
        }
        for (ReaderEvent& e : events) Read(e);
        return events;
    }
    void Clear() {
        Flush();
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

    // The window's client object, the one a reader reads for a window that an event names.
    static ReaderEvent ClientOf(HWND hwnd) {
        ReaderEvent e;
        e.hwnd = hwnd;
        e.object = OBJID_CLIENT;
        e.child = CHILDID_SELF;
        Read(e);
        return e;
    }

    void Stop() {
        if (!thread_.joinable()) return;
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

private:
    static constexpr DWORD kMarker = EVENT_AIA_START + 0x29;

    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }

    void Listen() {
        threadId_ = GetCurrentThreadId();
        current_ = this;
        const DWORD ranges[][2] = {{EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT},
                                   {EVENT_SYSTEM_DIALOGSTART, EVENT_SYSTEM_DIALOGSTART},
                                   {EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS},
                                   {EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE},
                                   {kMarker, kMarker}};
        std::vector<HWINEVENTHOOK> hooks;
        for (const auto& range : ranges)
            hooks.push_back(SetWinEventHook(range[0], range[1], nullptr, &ReaderEvents::Heard, 0, 0,
                                            WINEVENT_OUTOFCONTEXT));
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
        ready_ = true;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        for (HWINEVENTHOOK hook : hooks)
            if (hook != nullptr) UnhookWinEvent(hook);
        current_ = nullptr;
    }

    static void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
        ReaderEvents* self = current_;
        if (self == nullptr) return;
        if (event == kMarker) {
            if (child > self->seenMark_) self->seenMark_ = child;
            return;
        }
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != GetCurrentProcessId()) return;
        ReaderEvent heard;
        heard.event = event;
        heard.hwnd = hwnd;
        heard.object = object;
        heard.child = child;
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->events_.push_back(std::move(heard));
    }

    static void Read(ReaderEvent& e) {
        IAccessible* accessible = nullptr;
        VARIANT which;
        VariantInit(&which);
        if (FAILED(AccessibleObjectFromEvent(e.hwnd, e.object, e.child, &accessible, &which)) || accessible == nullptr)
            return;
        BSTR text = nullptr;
        if (accessible->get_accName(which, &text) == S_OK && text != nullptr) e.name = text;
        SysFreeString(text);
        text = nullptr;
        if (accessible->get_accDescription(which, &text) == S_OK && text != nullptr) e.description = text;
        SysFreeString(text);
        VARIANT role;
        VariantInit(&role);
        if (accessible->get_accRole(which, &role) == S_OK && role.vt == VT_I4) e.role = role.lVal;
        accessible->Release();
    }

    static inline ReaderEvents* current_ = nullptr;
    std::thread thread_;
    DWORD threadId_ = 0;
    std::atomic<bool> ready_{false};
    std::atomic<LONG> marks_{0};
    std::atomic<LONG> seenMark_{0};
    std::mutex mutex_;
    std::vector<ReaderEvent> events_;
};

}  // namespace kal::test
