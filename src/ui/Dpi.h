#pragma once
// The scale of the kit's windows. The program is per-monitor aware where Windows knows it (Windows
// 10 1703 and later, through its manifest), system aware before that: a window's scale is the DPI
// of the monitor it stands on, or the system's. The functions that tell a monitor's DPI are newer
// than the oldest Windows the installer runs on, so they are looked up at run time; without them
// everything is at the system's DPI, as on those systems it is.
#include <windows.h>

namespace kal::ui {

inline constexpr int kBaseDpi = 96;

// Pixels at 96 dpi to pixels at dpi.
int Scale(int pixels96, int dpi);

// The DPI that Windows gives a program that is not per-monitor aware: the screen's LOGPIXELSY.
int SystemDpi();
// The DPI of the monitor the window stands on; the system's where Windows cannot tell.
int WindowDpi(HWND hwnd);
// The DPI of the monitor (its effective DPI, as the user set its scale); the system's where
// Windows cannot tell.
int MonitorDpi(HMONITOR monitor);

// The monitor's rectangle and work area; the screen's where Windows cannot tell.
MONITORINFO MonitorInfoOf(HMONITOR monitor);

// The outer size of a window whose client area is `client`, with its frame at dpi.
SIZE FrameSize(SIZE client, DWORD style, DWORD exStyle, int dpi);
// GetSystemMetrics at dpi.
int SystemMetric(int index, int dpi);
// The font that Windows gives message boxes, at dpi.
LOGFONTW MessageFont(int dpi);
// For a window that is per-monitor aware without Windows' second version of it (Windows 10 1607):
// its caption and borders then follow its monitor as well. Called at WM_NCCREATE.
void ScaleFrameWithMonitor(HWND hwnd);

// The scale the kit lays out the contents of a window's form at (see Form::Dpi): the form's own
// record, else the window's monitor's DPI.
int LayoutDpi(HWND hwnd);
// The DPI of the monitor the window's form stands on as the form last learned it (at creation, or
// from WM_DPICHANGED), else the window's monitor's DPI.
int FormMonitorDpi(HWND hwnd);
// Records both on a top-level window (the form's own business).
void RecordDpi(HWND form, int layoutDpi, int monitorDpi);
void ForgetDpi(HWND form);

}  // namespace kal::ui
