#!/usr/bin/env python3
"""Checks that shipped PE files run on the oldest Windows that the README states: their headers
name it, and every function they import is one that it exports.

    windows_floor.py FILE VERSION [FILE VERSION ...]     (VERSION: 6.0 for Vista, 6.1 for 7)

A function missing from the table below fails the check until it is added with the oldest
Windows that exports it.
"""
import struct
import sys

XP, VISTA, SEVEN = (5, 1), (6, 0), (6, 1)
NAMES = {XP: "Windows XP", VISTA: "Windows Vista", SEVEN: "Windows 7"}

# The oldest Windows that exports each imported function: Windows XP for all that are as old as
# XP or older, the version itself for newer ones.
FLOOR = {
    VISTA: {
        # GetTickCount64 is pulled in by the static threads library; the file layer compares volume
        # roots with CompareStringOrdinal and sets a copy's times and marks with
        # SetFileInformationByHandle.
        "KERNEL32.dll": "GetTickCount64 CompareStringOrdinal SetFileInformationByHandle",
    },
    XP: {
        "KERNEL32.dll": """
            AddVectoredExceptionHandler CloseHandle CopyFileExW CopyFileW CreateDirectoryW CreateEventA
            CreateFileW CreateHardLinkW CreateSemaphoreA DeleteCriticalSection DeleteFileW DuplicateHandle
            EnterCriticalSection ExpandEnvironmentStringsA FileTimeToSystemTime FindClose FindFirstFileW
            FindNextFileW FlushFileBuffers FormatMessageA FormatMessageW FreeLibrary GetCurrentDirectoryW GetCurrentProcess GetCurrentProcessId
            GetCurrentThread GetCurrentThreadId GetDiskFreeSpaceExW GetDriveTypeW
            GetEnvironmentVariableW GetFileAttributesExW GetFileAttributesW GetFileSizeEx
            GetFileInformationByHandle GetFullPathNameW GetHandleInformation GetLastError GetLocaleInfoW GetLocalTime
            GetLogicalDrives GetModuleFileNameW GetModuleHandleA GetModuleHandleExW GetModuleHandleW
            GetProcAddress GetProcessAffinityMask GetProcessTimes GetStartupInfoA
            GetSystemDirectoryW GetSystemTimeAdjustment GetVolumePathNameW GetSystemTimeAsFileTime GetThreadContext
            GetThreadLocale GetThreadPriority GetThreadTimes GlobalLock GlobalUnlock
            InitializeCriticalSection IsDBCSLeadByte IsDBCSLeadByteEx IsDebuggerPresent
            LeaveCriticalSection LoadLibraryA LoadLibraryExW LoadLibraryW LocalFree lstrcmpiW lstrcpynW
            MoveFileExW MulDiv MultiByteToWideChar OpenProcess OutputDebugStringA
            QueryPerformanceCounter QueryPerformanceFrequency RaiseException ReadFile
            ReleaseSemaphore RemoveDirectoryW RemoveVectoredExceptionHandler ResetEvent ResumeThread
            SetDllDirectoryW SetEvent SetFileAttributesW SetFilePointerEx SetLastError
            SetProcessAffinityMask SetSystemTime SetThreadContext SetThreadPriority
            SetUnhandledExceptionFilter Sleep SuspendThread TlsAlloc TlsGetValue TlsSetValue
            TryEnterCriticalSection VirtualProtect VirtualQuery WaitForMultipleObjects
            WaitForSingleObject WideCharToMultiByte WriteFile""",
        "msvcrt.dll": """
            __getmainargs __initenv __mb_cur_max __p__acmdln __p__commode __p__fmode __set_app_type
            __setusermatherr _amsg_exit _beginthreadex _cexit _close _endthreadex _errno _initterm _iob
            _lock _onexit _read _setjmp3 _strdup _ultoa _unlock abort atoi calloc exit fprintf fputc fputs
            free fwrite getc islower isspace isupper isxdigit localeconv longjmp malloc memchr memcmp memcpy
            memmove memset printf realloc setlocale signal strchr strcmp strerror strlen strncmp strtol
            strtoul time tolower ungetc vfprintf wcslen""",
        "WS2_32.dll": """
            WSACleanup WSAGetLastError WSAStartup accept bind closesocket connect freeaddrinfo getaddrinfo
            getsockname htonl listen ntohs recv select send setsockopt socket""",
        "USER32.dll": """
            AdjustWindowRectEx BeginPaint CloseClipboard CopyImage CreateWindowExW DefWindowProcW DestroyIcon
            DestroyWindow DispatchMessageW DrawFocusRect DrawIconEx DrawTextW EnableWindow EndPaint
            EnumChildWindows EnumThreadWindows EqualRect FillRect GetActiveWindow GetAncestor GetClientRect
            GetClassNameW GetClipboardData GetDC GetDlgCtrlID GetFocus GetKeyState GetLastActivePopup GetMessageW GetMonitorInfoW
            GetParent GetPropW GetSysColor GetSysColorBrush GetSystemMetrics GetWindow GetWindowLongW GetWindowRect
            GetWindowTextLengthW GetWindowTextW InvalidateRect IntersectRect IsChild IsClipboardFormatAvailable
            IsDialogMessageW IsWindow IsWindowEnabled IsWindowVisible LoadCursorW LoadIconW LoadImageW MessageBeep
            MessageBoxA MessageBoxW MonitorFromPoint MonitorFromRect MonitorFromWindow NotifyWinEvent OpenClipboard
            PeekMessageW
            PostMessageW PostQuitMessage RedrawWindow RegisterClassExW ReleaseDC RemovePropW SendMessageW
            SetActiveWindow SetCursor SetFocus SetForegroundWindow SetPropW SetWindowLongW SetWindowPos
            SetWindowTextA SetWindowTextW ShowWindow SystemParametersInfoW TranslateMessage UpdateWindow""",
        "GDI32.dll": """
            CreateCompatibleDC CreateDIBSection CreateFontIndirectW DeleteDC DeleteObject GdiFlush
            GetDeviceCaps GetStockObject SelectObject SetBkMode SetTextColor""",
        "ADVAPI32.dll": "RegCloseKey RegCreateKeyExA RegOpenKeyExA RegQueryValueExA",
        "SHELL32.dll": "SHBrowseForFolderW SHGetFileInfoW SHGetFolderPathA SHGetImageList SHGetPathFromIDListW",
        "COMCTL32.DLL": """
            DefSubclassProc ImageList_GetIcon ImageList_GetIconSize InitCommonControlsEx RemoveWindowSubclass
            SetWindowSubclass""",
        "OLEACC.dll": "CreateStdAccessibleObject LresultFromObject",
        "OLEAUT32.dll": "SysAllocStringLen VariantInit",
        "SHLWAPI.dll": "SHAutoComplete",
        "UxTheme.dll": "SetWindowTheme",
        "ole32.dll": "CoCreateInstance CoInitialize CoTaskMemFree CoUninitialize",
    },
}

# Looked up at run time, so absent from the import tables; what the program does without them:
#   kernel32 SetDefaultDllDirectories (Windows 8, or Vista/7 with update KB2533623):
#       SetDllDirectoryW("") takes the current folder out of the DLL search instead.
#   LoadLibraryExW's LOAD_LIBRARY_SEARCH_* flags (the same update): the system folder's full path.
#   bcrypt.dll BCryptOpenAlgorithmProvider, BCryptCreateHash, ... (Vista): none; without them
#       every digest check fails with "SHA-256 is not available", so nothing is installed.
#   secur32.dll InitSecurityInterfaceW, crypt32.dll CertGetCertificateChain, ... (XP): none;
#       https:// downloads fail with "Secure connections are not available on this system.".
#   user32 GetDpiForWindow, AdjustWindowRectExForDpi, GetSystemMetricsForDpi,
#       SystemParametersInfoForDpi, EnableNonClientDpiScaling (Windows 10 1607), shcore.dll
#       GetDpiForMonitor (8.1): a window's scale is then the system's DPI (LOGPIXELSY), or on 8.1
#       its monitor's from GetDpiForMonitor and WM_DPICHANGED, and the frame, metrics and message
#       font come from AdjustWindowRectEx, GetSystemMetrics and SystemParametersInfo, scaled from
#       the system's DPI where another is asked for.
#   DelZip179.dll's six exports (the zip component): the library is refused with its reason.


def floor_of(dll, function):
    for version, dlls in FLOOR.items():
        for name, functions in dlls.items():
            if name.lower() == dll.lower() and function in functions.split():
                return version
    return None


class Pe:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        at = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[at:at + 4] != b"PE\0\0":
            raise ValueError(f"{path} is no PE file")
        sections, optional_size = struct.unpack_from("<H12xH", self.data, at + 6)
        self.optional = at + 24
        magic = struct.unpack_from("<H", self.data, self.optional)[0]
        if magic != 0x10B:
            raise ValueError(f"{path} is no 32-bit PE file")
        self.sections = [struct.unpack_from("<8sIIII", self.data, self.optional + optional_size + 40 * i)
                         for i in range(sections)]

    def windows_versions(self):
        """The operating-system and the subsystem version fields."""
        os_major, os_minor = struct.unpack_from("<HH", self.data, self.optional + 40)
        sub_major, sub_minor = struct.unpack_from("<HH", self.data, self.optional + 48)
        return (os_major, os_minor), (sub_major, sub_minor)

    def offset(self, rva):
        for _, size, address, raw_size, raw in self.sections:
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        raise ValueError(f"address {rva:#x} lies in no section")

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        rva = struct.unpack_from("<I", self.data, self.optional + 96 + 8)[0]  # data directory 1
        found = []
        at = self.offset(rva) if rva else None
        while at is not None:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                break
            dll = self.text(name)
            entry = self.offset(lookup or thunks)
            while True:
                value = struct.unpack_from("<I", self.data, entry)[0]
                if value == 0:
                    break
                found.append((dll, f"#{value & 0xFFFF}" if value & 0x80000000 else self.text(value + 2)))
                entry += 4
            at += 20
        return found


def check(path, stated):
    problems = []
    pe = Pe(path)
    for field, version in zip(("operating-system", "subsystem"), pe.windows_versions()):
        if version != stated:
            problems.append(f"its {field} version is {version[0]}.{version[1]}, not {stated[0]}.{stated[1]}")
    for dll, function in pe.imports():
        version = floor_of(dll, function)
        if version is None:
            problems.append(f"imports {dll}!{function}, which the list does not know: add it with the oldest "
                            "Windows that exports it")
        elif version > stated:
            problems.append(f"imports {dll}!{function}, which needs {NAMES[version]}")
    return problems


def main(args):
    if len(args) < 2 or len(args) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for path, version in zip(args[::2], args[1::2]):
        stated = tuple(int(n) for n in version.split("."))
        problems = check(path, stated)
        for p in problems:
            print(f"{path}: {p}")
        if not problems:
            print(f"{path}: runs on {NAMES[stated]} and newer")
        failed |= bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
