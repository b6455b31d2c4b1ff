#include "ui/DirectoryEdit.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <memory>

#include "sys/file.h"
#include "sys/text.h"
#include "ui/Rules.h"

namespace kal::ui {

namespace {

int CALLBACK BrowseCallback(HWND dialog, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

struct PidlDeleter {
    void operator()(LPITEMIDLIST p) const { CoTaskMemFree(p); }
};

}  // namespace

void DirectoryEdit::Create(HWND parent, int id, int buttonId, Bounds bounds, std::u16string_view text, HFONT font) {
    const int side = bounds.height;
    Edit::Create(parent, id, Bounds{bounds.x, bounds.y, bounds.width - side, bounds.height}, text, font, WS_GROUP);
    SHAutoComplete(Handle(), SHACF_FILESYS_DIRS);
    browse_.Create(parent, buttonId, Bounds{bounds.x + bounds.width - side, bounds.y, side, side}, u"...", font);
    browse_.OnClick = [this] { Browse(); };
}

void DirectoryEdit::Browse() {
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::u16string field = Text();
    const bool exists = !field.empty() && sys::DirectoryExists(sys::Utf16ToUtf8(field));
    const std::u16string start = BrowseStartFolder(field, exists, reinterpret_cast<const char16_t*>(cwd));

    BROWSEINFOW info{};
    info.hwndOwner = GetAncestor(Handle(), GA_ROOT);
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    info.lpfn = &BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    std::unique_ptr<ITEMIDLIST, PidlDeleter> chosen(SHBrowseForFolderW(&info));
    if (!chosen) return;
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path)) return;
    SetText(BrowseResultText(reinterpret_cast<const char16_t*>(path)));
}

}  // namespace kal::ui
