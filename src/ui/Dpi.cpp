/*
 * Converts lengths between 96 dpi and real scales, and answers DPI questions on systems with and
 * without the per-monitor functions. Those functions are looked up once at run time; where one is
 * absent, and in several cases where it fails, a system-wide value stands in. A form's layout
 * scale and monitor scale travel separately, as two properties on its top-level window. RecordDpi
 * writes them, LayoutDpi and FormMonitorDpi find them from any window inside the form, and after
 * ForgetDpi both fall back to asking the window.
 */
#include "ui/Dpi.h"

#include <cstdint>

#include "sys/dynlib.h"
#include "ui/Handles.h"

namespace kal::ui {

namespace {

constexpr wchar_t kLayoutDpiProperty[] = L"kal.dpi";
constexpr wchar_t kMonitorDpiProperty[] = L"kal.monitor.dpi";

// The per-monitor functions of Windows 8.1 and 10, where the system has them.
struct ScaleFunctions {
    // Null means absent. Each pointer is tested by itself, since Windows 8.1 has the last one but
    // not the others.
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;                                        // 10 1607
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;   // 10 1607
    int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;                            // 10 1607
    BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, void*, UINT, UINT) = nullptr;   // 10 1607
    BOOL(WINAPI* enableNonClientDpiScaling)(HWND) = nullptr;                              // 10 1607
    HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;            // 8.1, shcore.dll

    ScaleFunctions() {
        user32_ = Load("user32.dll");
        getDpiForWindow = user32_.Function<decltype(getDpiForWindow)>("GetDpiForWindow");
        adjustWindowRectExForDpi = user32_.Function<decltype(adjustWindowRectExForDpi)>("AdjustWindowRectExForDpi");
        getSystemMetricsForDpi = user32_.Function<decltype(getSystemMetricsForDpi)>("GetSystemMetricsForDpi");
        systemParametersInfoForDpi =
            user32_.Function<decltype(systemParametersInfoForDpi)>("SystemParametersInfoForDpi");
        enableNonClientDpiScaling = user32_.Function<decltype(enableNonClientDpiScaling)>("EnableNonClientDpiScaling");
        shcore_ = Load("shcore.dll");
        getDpiForMonitor = shcore_.Function<decltype(getDpiForMonitor)>("GetDpiForMonitor");
    }

private:
    // A library that this Windows lacks is no failure: its functions are then absent.
    static sys::DynamicLibrary Load(const char* name) {
        try {
            return sys::DynamicLibrary::LoadSystem(name);
        } catch (const std::exception&) {
            return sys::DynamicLibrary();
        }
    }
    // The pointers above lead into these libraries, so their owners live in the same object.
    sys::DynamicLibrary user32_;
    sys::DynamicLibrary shcore_;
};

// Loaded on the first call and shared from then on; the initialization of a local static is
// thread-safe.
const ScaleFunctions& Functions() {
    static const ScaleFunctions functions;
    return functions;
}

// A DPI of 0, which Windows returns for an invalid window, becomes the system's.
int Valid(int dpi) { return dpi > 0 ? dpi : SystemDpi(); }

// Looks on the root window, so a child control finds its form's value. GA_ROOT follows parents,
// not owners. 0 means no window or nothing recorded.
int PropertyDpi(HWND hwnd, const wchar_t* property) {
    HWND root = hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    if (root == nullptr) return 0;
    return static_cast<int>(reinterpret_cast<uintptr_t>(GetPropW(root, property)));
}

}  // namespace

// MulDiv rounds to the nearest whole number and halves away from zero: 11 at 120 dpi is 13.75, so
// 14.
int Scale(int pixels96, int dpi) { return MulDiv(pixels96, dpi, kBaseDpi); }

// The result is above zero on every path, so that others here can divide by it.
int SystemDpi() {
    ScreenDC dc;
    const int dpi = dc.Get() != nullptr ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : kBaseDpi;
    return dpi > 0 ? dpi : kBaseDpi;
}

int WindowDpi(HWND hwnd) {
    if (Functions().getDpiForWindow != nullptr && hwnd != nullptr)
        return Valid(static_cast<int>(Functions().getDpiForWindow(hwnd)));
    return SystemDpi();
}

int MonitorDpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    if (Functions().getDpiForMonitor != nullptr && monitor != nullptr &&
        SUCCEEDED(Functions().getDpiForMonitor(monitor, kEffectiveDpi, &x, &y)))
        return Valid(static_cast<int>(y));
    return SystemDpi();
}

MONITORINFO MonitorInfoOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
        info.rcMonitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        info.rcWork = info.rcMonitor;
    }
    return info;
}

// The adjusted rectangle starts at negative coordinates, so the size is a difference: a frame 8
// wide on each side turns 0..400 into -8..408, hence 416. FALSE means no menu bar.
SIZE FrameSize(SIZE client, DWORD style, DWORD exStyle, int dpi) {
    RECT r{0, 0, client.cx, client.cy};
    if (Functions().adjustWindowRectExForDpi == nullptr ||
        !Functions().adjustWindowRectExForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

int SystemMetric(int index, int dpi) {
    if (Functions().getSystemMetricsForDpi != nullptr)
        return Functions().getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
    // The plain metric is at the system's scale: 17 at 96 dpi becomes 26 for 144.
    return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

LOGFONTW MessageFont(int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (Functions().systemParametersInfoForDpi != nullptr &&
        Functions().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                               static_cast<UINT>(dpi)))
        return metrics.lfMessageFont;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // This font comes at the system's scale, unlike the one above: a height of -12 at 96 dpi
        // becomes -18 for 144. The sign, which marks a character height, survives.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, SystemDpi());
        return metrics.lfMessageFont;
    }
    LOGFONTW fallback{};
    fallback.lfHeight = Scale(-11, dpi);
    fallback.lfWeight = FW_NORMAL;
    fallback.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(fallback.lfFaceName, L"Tahoma", LF_FACESIZE);
    return fallback;
}

void ScaleFrameWithMonitor(HWND hwnd) {
    if (Functions().enableNonClientDpiScaling != nullptr) Functions().enableNonClientDpiScaling(hwnd);
}

int LayoutDpi(HWND hwnd) {
    const int recorded = PropertyDpi(hwnd, kLayoutDpiProperty);
    // The recorded scale comes first because a form may be laid out smaller than its monitor's DPI
    // to fit the work area.
    return recorded > 0 ? recorded : WindowDpi(hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr);
}

int FormMonitorDpi(HWND hwnd) {
    const int recorded = PropertyDpi(hwnd, kMonitorDpiProperty);
    return recorded > 0 ? recorded : WindowDpi(hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr);
}

// The numbers themselves are stored as handle values, so there is nothing to free, and a second
// call replaces them.
void RecordDpi(HWND form, int layoutDpi, int monitorDpi) {
    SetPropW(form, kLayoutDpiProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(layoutDpi)));
    SetPropW(form, kMonitorDpiProperty, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(monitorDpi)));
}

// Windows expects a window's properties to be removed before the window is gone.
void ForgetDpi(HWND form) {
    RemovePropW(form, kLayoutDpiProperty);
    RemovePropW(form, kMonitorDpiProperty);
}

}  // namespace kal::ui
