#include "ui/Modality.h"

namespace kal::ui {

namespace {

struct DisableContext {
    HWND except;
    std::vector<HWND>* disabled;
};

BOOL CALLBACK DisableTaskWindow(HWND hwnd, LPARAM data) {
    auto* c = reinterpret_cast<DisableContext*>(data);
    if (hwnd != c->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
        EnableWindow(hwnd, FALSE);
        c->disabled->push_back(hwnd);
    }
    return TRUE;
}

}  // namespace

TaskWindowsDisabled::TaskWindowsDisabled(HWND except) : focus_(GetFocus()), active_(GetActiveWindow()) {
    DisableContext context{except, &disabled_};
    EnumThreadWindows(GetCurrentThreadId(), &DisableTaskWindow, reinterpret_cast<LPARAM>(&context));
}

TaskWindowsDisabled::~TaskWindowsDisabled() {
    for (HWND hwnd : disabled_)
        if (IsWindow(hwnd)) EnableWindow(hwnd, TRUE);
    if (active_ != nullptr && IsWindow(active_)) SetActiveWindow(active_);
    if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
}

}  // namespace kal::ui
