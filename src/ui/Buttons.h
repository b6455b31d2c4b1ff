#pragma once
// Push buttons, check boxes and radio buttons.
#include <windows.h>

#include <functional>
#include <string_view>

#include "ui/Control.h"

namespace kal::ui {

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

}  // namespace kal::ui
