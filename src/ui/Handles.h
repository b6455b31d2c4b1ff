#pragma once
// Move-only owners of the GDI and shell handles the kit creates.
#include <windows.h>

#include "sys/unique_handle.h"

namespace kal::ui {

using sys::UniqueHandle;

struct GdiDeleter {
    void operator()(HGDIOBJ h) const { DeleteObject(h); }
};
struct IconDeleter {
    void operator()(HICON h) const { DestroyIcon(h); }
};
struct DcDeleter {
    void operator()(HDC h) const { DeleteDC(h); }
};
struct WindowDeleter {
    void operator()(HWND h) const {
        if (IsWindow(h)) DestroyWindow(h);
    }
};

using FontHandle = UniqueHandle<HFONT, GdiDeleter>;
using BitmapHandle = UniqueHandle<HBITMAP, GdiDeleter>;
using MemoryDCHandle = UniqueHandle<HDC, DcDeleter>;
using BrushHandle = UniqueHandle<HBRUSH, GdiDeleter>;
using IconHandle = UniqueHandle<HICON, IconDeleter>;
using WindowHandle = UniqueHandle<HWND, WindowDeleter>;

// A screen device context for measuring, released on every path.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() {
        if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

// Selects an object into a DC and puts the old one back on every path.
class SelectObjectScope {
public:
    SelectObjectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
    ~SelectObjectScope() { SelectObject(dc_, old_); }
    SelectObjectScope(const SelectObjectScope&) = delete;
    SelectObjectScope& operator=(const SelectObjectScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace kal::ui
