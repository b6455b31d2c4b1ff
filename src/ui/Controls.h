#pragma once
// The controls of the kit: thin owners of standard Win32 controls. Positions are given at 96 dpi
// and scaled to the form's scale, on creation and again whenever the form's scale changes. Each
// control keeps a pointer to itself on its window, so that its container can hand it the
// notifications that Windows sends to the parent.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Handles.h"
#include "ui/Window.h"

namespace kal::ui {

struct Bounds {
    int x = 0, y = 0, width = 0, height = 0;  // at 96 dpi
};

// Tahoma (or another face) at a height given at 96 dpi, negative for a character height, for dpi.
FontHandle MakeFont(const wchar_t* face, int height96, bool bold, int dpi);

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
    HWND hwnd_ = nullptr;
    Bounds bounds96_;
    int rightGap96_ = -1;  // -1: not anchored to the right
};

// Every control of the kit among the window's descendants.
std::vector<Control*> ControlsIn(HWND window);

class Label : public Control {
public:
    // Without a width the label takes its text's size. It never reaches past `right` (at 96 dpi, in
    // its parent), breaks its lines within its width and is as high as they need.
    void Create(HWND parent, Bounds bounds, std::u16string_view text, HFONT font, int right,
                COLORREF color = RGB(0, 0, 0));
    HBRUSH CtlColor(HDC dc) override;

protected:
    RECT PixelBounds(int dpi) const override;

private:
    COLORREF color_ = 0;
    int right96_ = 0;
};

class Button : public Control {
public:
    void Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, DWORD extraStyle = 0);
    void Command(int code) override;
    void Click();

    std::function<void()> OnClick;
};

class CheckBox : public Button {
public:
    // Without a width the box takes its text's size.
    void Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font);
    bool Checked() const;
    void SetChecked(bool checked);
    HBRUSH CtlColor(HDC dc) override;

protected:
    RECT PixelBounds(int dpi) const override;
};

class RadioButton : public CheckBox {
public:
    // The first button of a group starts it; the others of the group follow it directly.
    void Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, bool firstOfGroup);
};

class Edit : public Control {
public:
    void Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, DWORD extraStyle = 0);
};

// Digits anywhere, one sign in the first position only; typing and pasting are filtered alike.
class NumericEdit : public Edit {
public:
    ~NumericEdit() override;
    void Create(HWND parent, int id, Bounds bounds, HFONT font);
    int32_t Value() const;

private:
    static LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self);
    void Insert(std::u16string_view typed);
};

// A drop-down list of the fixed drives, each with its small icon and the shell's display name.
class DriveCombo : public Control {
public:
    void Create(HWND parent, int id, Bounds bounds, HFONT font);
    // The letters listed, upper case, in list order.
    std::string Letters() const;
    // Selects the drive when listed; otherwise nothing changes.
    void SetDrive(char letter);
    // The selected drive's upper-case letter, 0 when none is selected.
    char Drive() const;
    // When nothing is selected: the current directory's drive when listed, else the first.
    void SelectDefault();

    void Layout(int dpi) override;
    bool DrawItem(DRAWITEMSTRUCT& item) override;

private:
    struct Item {
        char letter;
        std::u16string name;
        IconHandle icon;
    };
    std::vector<Item> items_;
};

// A text field for a folder, suggesting existing folders while typing, and a browse button.
class DirectoryEdit : public Edit {
public:
    // bounds cover the field and its button; the button takes a square at the right end.
    void Create(HWND parent, int id, int buttonId, Bounds bounds, std::u16string_view text, HFONT font);
    Button& BrowseButton() { return browse_; }
    // Opens the browse-for-folder dialog; OK writes the folder into the field, Cancel changes nothing.
    void Browse();

private:
    Button browse_;
};

class ProgressBar : public Control {
public:
    void Create(HWND parent, int id, Bounds bounds);
    int Min() const;
    int Max() const;
    void SetRange(int min, int max);
    int Position() const;
    void SetPosition(int position);
    // Paints now, for a GUI thread that is busy and handles no messages.
    void Repaint();
    // Drawn the classic way, the bar keeps a sunken edge, so that it shows before it moves.
    void FollowContrast() override;

private:
    bool edgeAdded_ = false;
};

// A white container (the theme's window colour in high contrast): the pages and the page
// container.
class Panel : public Window {
public:
    void Create(HWND parent, int id, Bounds bounds, bool visible);

protected:
    bool OnEraseBackground(HDC dc) override;
};

// The grey bar at the bottom with an etched line along its top edge.
class ButtonBar : public Window {
public:
    void Create(HWND parent, int id, Bounds bounds);

protected:
    bool OnEraseBackground(HDC dc) override;
};

// Shows one of its pages at a time.
class Notebook : public Window {
public:
    // Page n gets the id firstPageId + n.
    void Create(HWND parent, int id, Bounds bounds, int pageCount, int firstPageId);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    HWND Page(int index) const;
    int PageIndex() const { return pageIndex_; }
    // A number outside 0..PageCount()-1, or the page already shown, changes nothing.
    void SetPageIndex(int index);
    // Moves the container; its pages fill it.
    void Place(const RECT& pixels) override;

private:
    std::vector<std::unique_ptr<Panel>> pages_;
    int pageIndex_ = 0;
};

// A top-level window with a dialog border, owned by the application window, opening centred on
// the screen (the primary monitor) and wholly inside its work area. Its contents are laid out at
// the DPI of the monitor it stands on, or at the largest scale below that at which it fits the
// work area; it follows a change of that DPI (WM_DPICHANGED) and of the system's colours. The
// first form created is the application's main window: closing it ends the message loop.
class Form : public Window {
public:
    ~Form() override;
    void Create(const wchar_t* className, std::u16string_view caption, int clientWidth96, int clientHeight96,
                HICON icon);
    void Show();
    void Close();

    // The scale its contents are laid out at.
    int Dpi() const { return dpi_; }
    // The DPI of the monitor it stands on, as it last learned it.
    int MonitorDpi() const { return monitorDpi_; }

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnClose() override;
    void OnDestroy() override;
    bool OnEraseBackground(HDC dc) override;
    // The contents at a new scale, after the form has taken its new place: every control of the
    // kit is laid out again. A form with fonts or parts of its own sets those first.
    virtual void OnScaleChanged(int dpi);

private:
    void DpiChanged(int dpi, const RECT& suggested);
    SIZE FrameSizeAt(int layoutDpi, int frameDpi) const;

    // Where the focus was when the form lost activation; it goes back there.
    HWND savedFocus_ = nullptr;
    SIZE client96_{};
    int dpi_ = 96;
    int monitorDpi_ = 96;
};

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
