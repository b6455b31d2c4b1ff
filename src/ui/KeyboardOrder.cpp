/*
 * Numbers windows as they are created, in a window property, and derives the Tab order from those
 * numbers. A walk from a root sorts each parent's children by number, enters containers in place
 * and collects the stops. The next or previous stop is then index arithmetic on that list, which
 * is rebuilt for each request, so controls shown, hidden or disabled in between are taken into
 * account.
 */
#include "ui/KeyboardOrder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kal::ui {

namespace {

constexpr wchar_t kCreatedProperty[] = L"kal.created";

uintptr_t CreationNumber(HWND hwnd) {
    const auto number = reinterpret_cast<uintptr_t>(GetPropW(hwnd, kCreatedProperty));
    // GetPropW gives 0 for a window without the property, so such windows take the largest number
    // and sort last.
    return number != 0 ? number : std::numeric_limits<uintptr_t>::max();
}

bool IsContainer(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0; }

// Walks up the stacking order from the control. One sibling must cover it completely: two siblings
// that each hide half of it leave it reachable.
bool IsCovered(HWND control) {
    RECT own{}, other{}, common{};
    if (!GetWindowRect(control, &own)) return false;
    for (HWND above = GetWindow(control, GW_HWNDPREV); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above) && GetWindowRect(above, &other) && IntersectRect(&common, &own, &other) &&
            EqualRect(&common, &own))
            return true;
    }
    return false;
}

void CollectStops(HWND parent, std::vector<HWND>& stops) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    // The sort must be stable, because unmarked children all compare equal and keep their stacking
    // order only that way.
    std::stable_sort(children.begin(), children.end(),
                     [](HWND a, HWND b) { return CreationNumber(a) < CreationNumber(b); });
    for (HWND child : children) {
        // A hidden or disabled container is skipped together with everything inside it.
        if (!IsWindowVisible(child) || !IsWindowEnabled(child)) continue;
        if (IsContainer(child))
            CollectStops(child, stops);
        else if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) != 0 && !IsCovered(child))
            stops.push_back(child);
    }
}

}  // namespace

void MarkCreated(HWND hwnd) {
    static uintptr_t next = 0;
    // Incremented before use, so numbers start at 1 and 0 stays free to mean unmarked.
    SetPropW(hwnd, kCreatedProperty, reinterpret_cast<HANDLE>(++next));
}

void ForgetCreated(HWND hwnd) { RemovePropW(hwnd, kCreatedProperty); }

bool IsReachable(HWND control) {
    return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control) && !IsCovered(control);
}

std::vector<HWND> TabStops(HWND root) {
    std::vector<HWND> stops;
    if (root != nullptr) CollectStops(root, stops);
    return stops;
}

HWND NextTabStop(HWND root, HWND from, bool backwards) {
    const std::vector<HWND> stops = TabStops(root);
    if (stops.empty()) return nullptr;
    // The focus may sit inside a stop (the edit field of a combo box).
    const auto at = std::find_if(stops.begin(), stops.end(),
                                 [from](HWND stop) { return from != nullptr && (stop == from || IsChild(stop, from)); });
    if (at == stops.end()) return backwards ? stops.back() : stops.front();
    const size_t i = static_cast<size_t>(at - stops.begin());
    // The size is added before 1 is taken off because the index is unsigned: with three stops,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return backwards ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

void FocusByKeyboard(HWND control) {
    SetFocus(control);
    // Controls that understand EM_SETSEL say so through DLGC_HASSETSEL; the range 0 to -1 selects
    // the whole text.
    if ((SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageW(control, EM_SETSEL, 0, -1);
    SendMessageW(GetAncestor(control, GA_ROOT), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

}  // namespace kal::ui
