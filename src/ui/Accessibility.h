#pragma once
// What the kit's windows tell a screen reader beyond what Windows' own accessible objects tell.
// A window answers WM_GETOBJECT with Windows' own object for it (the standard proxy of its
// class), in which a role, a name or a description of the kit's stands in for the proxy's own;
// everything else (states, values, children, locations) stays the proxy's.
#include <windows.h>

#include <optional>
#include <string>

namespace kal::ui {

struct AccessibleFacts {
    std::optional<LONG> role;
    std::optional<std::u16string> name;
    std::optional<std::u16string> description;
};

// The answer to WM_GETOBJECT for the window's client object (OBJID_CLIENT) with the facts in
// place; 0 for any other object, so that the caller hands the message on to its default.
LRESULT AnswerGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam, const AccessibleFacts& facts);

// Tells a screen reader that the window's client object says something it must hear now, as an
// alert (EVENT_SYSTEM_ALERT).
void RaiseAlert(HWND hwnd);
// Tells a screen reader that the window's client object has a new name or description.
void RaiseNameChange(HWND hwnd);
void RaiseDescriptionChange(HWND hwnd);
// A dialog opened and closed (EVENT_SYSTEM_DIALOGSTART, EVENT_SYSTEM_DIALOGEND), which Windows
// raises by itself only for its own dialog class.
void RaiseDialogStart(HWND dialog);
void RaiseDialogEnd(HWND dialog);

}  // namespace kal::ui
