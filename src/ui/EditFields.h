#pragma once
// Text fields: a plain one, and one for a whole number.
#include <windows.h>

#include <cstdint>
#include <string_view>

#include "ui/Control.h"

namespace kal::ui {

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

}  // namespace kal::ui
