#pragma once
// The keyboard order of a form's controls. Windows takes it from the stacking order, which
// changes whenever a control is brought to the front (Finish over Next); ours is the order in
// which the controls were created, and it stays so.
#include <windows.h>

#include <vector>

namespace kal::ui {

// Every window the kit creates is marked with its place in the creation order, and unmarked
// before it is destroyed. Unmarked children keep their stacking order, after the marked ones.
void MarkCreated(HWND hwnd);
void ForgetCreated(HWND hwnd);

// Whether the user can see and work the control: visible, enabled, and not lying wholly behind a
// visible sibling in front of it (as Next lies behind Finish once Finish is brought to the front).
bool IsReachable(HWND control);

// The controls of root that Tab stops at, in keyboard order: the children of each parent in
// creation order, with containers (WS_EX_CONTROLPARENT) entered in place; only reachable
// controls with WS_TABSTOP.
std::vector<HWND> TabStops(HWND root);

// The stop after `from` (before it when backwards), wrapping round; the first (last) stop when
// `from` lies in none of them; nullptr when root has no stop.
HWND NextTabStop(HWND root, HWND from, bool backwards);

// Gives the control the focus as Tab does: an edit field's text is selected, and the form shows
// where the focus is.
void FocusByKeyboard(HWND control);

}  // namespace kal::ui
