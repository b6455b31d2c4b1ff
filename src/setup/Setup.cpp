// The installer's program main.
#include <windows.h>

#include <exception>

#include "i18n/translate.h"
#include "setup/ufrmMain.h"
#include "ui/Application.h"

namespace {

constexpr char kTitle[] = "Kalvium 07 Setup";

// A program that users start from their Downloads folder must not pick up a DLL planted beside
// it or in the current directory: from here on only the system folder is searched.
void RestrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto setDefault = kernel != nullptr ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                              reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                        : nullptr;
    if (setDefault == nullptr || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Without the update that brings it, at least take the current directory out of the search.
        SetDllDirectoryW(L"");
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    kal::i18n::StartTranslation();
    try {
        kal::ui::Application application;
        application.SetTitle(kTitle);
        kal::TfrmMain frmMain;
        frmMain.Show();
        application.Run();
    } catch (const std::exception& e) {
        MessageBoxA(nullptr, e.what(), kTitle, MB_OK | MB_ICONERROR);
        return 1;
    }
    return 0;
}
