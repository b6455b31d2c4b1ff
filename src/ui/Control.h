#pragma once
// The base of the kit's controls: a thin owner of a standard Win32 control. Positions are given
// at 96 dpi and scaled to the form's scale, on creation and again whenever the form's scale
// changes. Each control keeps a pointer to itself on its window, so that its container can hand it
// the notifications that Windows sends to the parent.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/Accessibility.h"

namespace kal::ui {

struct Bounds {
    int x = 0, y = 0, width = 0, height = 0;  // at 96 dpi
};

// The rectangle in pixels at dpi.
RECT Scaled(Bounds b, int dpi);

class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    static Control* FromHandle(HWND hwnd);

    HWND Handle() const { return hwnd_; }
    int Id() const;
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    std::u16string Text() const;
    void SetText(std::u16string_view text);
    // Top of its siblings' stacking order.
    void BringToFront();
    // Whether it lies above the sibling in the stacking order, and so shows where they overlap.
    bool IsInFrontOf(const Control& sibling) const;
    HFONT Font() const;
    // Without redrawing: a new scale sets new fonts before it lays the controls out again.
    void SetFont(HFONT font);

    // Places the control at the scale: its rectangle at 96 dpi scaled, against its parent's right
    // edge when anchored there; the kinds that take their text's size measure it again in their
    // current font.
    virtual void Layout(int dpi);
    // Keeps the distance to the parent's right edge that the control has at 96 dpi in a parent
    // parentWidth96 wide, whatever the parent's width becomes.
    void AnchorRight(int parentWidth96);
    // Drawn the classic way, in the system's colours, while the high-contrast theme is on; in the
    // visual style otherwise.
    virtual void FollowContrast();
    // What a screen reader calls the control, in place of what Windows derives from its caption
    // or its label.
    void SetAccessibleName(std::u16string_view name);
    // What a screen reader reads after the control's name and kind.
    void SetAccessibleDescription(std::u16string_view description);

    // Notifications from the parent.
    virtual void Command(int /*code*/) {}
    virtual bool DrawItem(DRAWITEMSTRUCT&) { return false; }
    // nullptr: the parent's default colours.
    virtual HBRUSH CtlColor(HDC) { return nullptr; }

protected:
    // Creates the window and lays it out at its form's scale.
    void CreateControl(const wchar_t* className, DWORD exStyle, DWORD style, std::u16string_view text, Bounds bounds,
                       HWND parent, int id, HFONT font);
    // Where Layout puts the control, in its parent's pixels.
    virtual RECT PixelBounds(int dpi) const;
    const Bounds& Bounds96() const { return bounds96_; }

private:
    void AnswerReaders();
    static LRESULT CALLBACK AccessibleSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR self);

    HWND hwnd_ = nullptr;
    AccessibleFacts accessible_;
    bool accessibleSubclassed_ = false;
    Bounds bounds96_;
    int rightGap96_ = -1;  // -1: not anchored to the right
};

// Every control of the kit among the window's descendants.
std::vector<Control*> ControlsIn(HWND window);

}  // namespace kal::ui
