#include "ui/Control.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"
#include "ui/Dpi.h"
#include "ui/KeyboardOrder.h"
#include "ui/Palette.h"
#include "ui/WideText.h"

namespace kal::ui {

namespace {

constexpr wchar_t kControlProperty[] = L"kal.control";

std::u16string WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

BOOL CALLBACK CollectControl(HWND hwnd, LPARAM data) {
    if (Control* control = Control::FromHandle(hwnd)) reinterpret_cast<std::vector<Control*>*>(data)->push_back(control);
    return TRUE;
}

}  // namespace

RECT Scaled(Bounds b, int dpi) {
    return RECT{Scale(b.x, dpi), Scale(b.y, dpi), Scale(b.x + b.width, dpi), Scale(b.y + b.height, dpi)};
}

Control::~Control() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        if (accessibleSubclassed_) RemoveWindowSubclass(hwnd_, &Control::AccessibleSubclass, 0);
        RemovePropW(hwnd_, kControlProperty);
        ForgetCreated(hwnd_);
        DestroyWindow(hwnd_);
    }
}

Control* Control::FromHandle(HWND hwnd) {
    return hwnd != nullptr ? static_cast<Control*>(GetPropW(hwnd, kControlProperty)) : nullptr;
}

void Control::CreateControl(const wchar_t* className, DWORD exStyle, DWORD style, std::u16string_view text,
                            Bounds bounds, HWND parent, int id, HFONT font) {
    bounds96_ = bounds;
    const int dpi = LayoutDpi(parent);
    const RECT r = Scaled(bounds, dpi);
    std::u16string copy(text);
    hwnd_ = CreateWindowExW(exStyle, className, Wide(copy), style | WS_CHILD | WS_CLIPSIBLINGS, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) throw Exception("Cannot create control. " + sys::Utf8ToAnsi(sys::LastErrorText()));
    SetPropW(hwnd_, kControlProperty, this);
    MarkCreated(hwnd_);
    if (font != nullptr) SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (HighContrastOn()) FollowContrast();
    Layout(dpi);
}

void Control::FollowContrast() {
    // A visual style draws in its own colours, which the theme's do not reach. A name that no
    // style bears leaves the control without one.
    const bool classic = HighContrastOn();
    SetWindowTheme(hwnd_, classic ? L" " : nullptr, classic ? L" " : nullptr);
}

void Control::SetAccessibleName(std::u16string_view name) {
    if (accessible_.name == name) return;
    accessible_.name = std::u16string(name);
    AnswerReaders();
    RaiseNameChange(hwnd_);
}

void Control::SetAccessibleDescription(std::u16string_view description) {
    if (accessible_.description == description) return;
    accessible_.description = std::u16string(description);
    AnswerReaders();
    RaiseDescriptionChange(hwnd_);
}

void Control::AnswerReaders() {
    if (!accessibleSubclassed_)
        accessibleSubclassed_ = SetWindowSubclass(hwnd_, &Control::AccessibleSubclass, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK Control::AccessibleSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR self) {
    if (msg == WM_GETOBJECT)
        if (const LRESULT answer = AnswerGetObject(hwnd, wParam, lParam, reinterpret_cast<Control*>(self)->accessible_))
            return answer;
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

HFONT Control::Font() const { return reinterpret_cast<HFONT>(SendMessageW(hwnd_, WM_GETFONT, 0, 0)); }
void Control::SetFont(HFONT font) { SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE); }

void Control::AnchorRight(int parentWidth96) {
    rightGap96_ = parentWidth96 - (bounds96_.x + bounds96_.width);
    Layout(LayoutDpi(hwnd_));
}

RECT Control::PixelBounds(int dpi) const {
    RECT r = Scaled(bounds96_, dpi);
    if (rightGap96_ >= 0) {
        RECT parent{};
        GetClientRect(GetParent(hwnd_), &parent);
        const int width = r.right - r.left;
        r.right = parent.right - Scale(rightGap96_, dpi);
        r.left = r.right - width;
    }
    return r;
}

void Control::Layout(int dpi) {
    const RECT r = PixelBounds(dpi);
    SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

int Control::Id() const { return GetDlgCtrlID(hwnd_); }
bool Control::Visible() const { return (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }
void Control::SetVisible(bool visible) {
    if (!visible && GetFocus() == hwnd_) {
        // A hidden control keeps no focus: hand it to the next one, as Tab would.
        HWND root = GetAncestor(hwnd_, GA_ROOT);
        HWND next = NextTabStop(root, hwnd_, false);
        SetFocus(next != nullptr && next != hwnd_ ? next : root);
    }
    ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}
bool Control::Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
void Control::SetEnabled(bool enabled) { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
std::u16string Control::Text() const { return WindowText(hwnd_); }

void Control::SetText(std::u16string_view text) {
    std::u16string copy(text);
    SetWindowTextW(hwnd_, Wide(copy));
}

void Control::BringToFront() {
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
    // A sibling now covered keeps no focus: this control, in its place, takes it over.
    HWND focus = GetFocus();
    if (focus != nullptr && focus != hwnd_ && GetParent(focus) == GetParent(hwnd_) && !IsReachable(focus)) {
        const bool takes = IsReachable(hwnd_) && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_TABSTOP) != 0;
        HWND next = takes ? hwnd_ : NextTabStop(GetAncestor(hwnd_, GA_ROOT), focus, false);
        SetFocus(next != nullptr ? next : GetAncestor(hwnd_, GA_ROOT));
    }
}

bool Control::IsInFrontOf(const Control& sibling) const {
    for (HWND w = GetWindow(hwnd_, GW_HWNDPREV); w != nullptr; w = GetWindow(w, GW_HWNDPREV))
        if (w == sibling.hwnd_) return false;
    return GetParent(sibling.hwnd_) == GetParent(hwnd_) && sibling.hwnd_ != hwnd_;
}

std::vector<Control*> ControlsIn(HWND window) {
    std::vector<Control*> controls;
    EnumChildWindows(window, &CollectControl, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

}  // namespace kal::ui
