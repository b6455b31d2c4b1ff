#pragma once
#include <windows.h>

#include <vector>

namespace kal::ui {

// Disables the thread's other enabled top-level windows for its lifetime (a modal box or form),
// then enables them again and gives the focus back.
class TaskWindowsDisabled {
public:
    explicit TaskWindowsDisabled(HWND except);
    ~TaskWindowsDisabled();
    TaskWindowsDisabled(const TaskWindowsDisabled&) = delete;
    TaskWindowsDisabled& operator=(const TaskWindowsDisabled&) = delete;

private:
    std::vector<HWND> disabled_;
    HWND focus_;
    HWND active_;
};

}  // namespace kal::ui
