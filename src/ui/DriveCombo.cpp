#include "ui/DriveCombo.h"

#include <shellapi.h>

#include "ui/Dpi.h"
#include "ui/Rules.h"
#include "ui/WideText.h"

namespace kal::ui {

void DriveCombo::Create(HWND parent, int id, Bounds bounds, HFONT font) {
    // The height covers the drop-down list; the closed box takes the item height.
    bounds.height = 200;
    CreateControl(L"COMBOBOX", 0,
                  WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, u"",
                  bounds, parent, id, font);
    const DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((drives & (1u << i)) == 0) continue;
        const char letter = static_cast<char>('A' + i);
        const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
        if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
        SHFILEINFOW info{};
        SHGetFileInfoW(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME | SHGFI_ICON | SHGFI_SMALLICON);
        Item item{letter, reinterpret_cast<const char16_t*>(info.szDisplayName), IconHandle(info.hIcon)};
        if (item.name.empty()) item.name = std::u16string(1, static_cast<char16_t>(letter)) + u":";
        SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.name)));
        items_.push_back(std::move(item));
    }
}

void DriveCombo::Layout(int dpi) {
    // The closed box and the items of the list, 16 pixels high at 96 dpi.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), Scale(16, dpi));
    SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, Scale(16, dpi));
    Control::Layout(dpi);
}

std::string DriveCombo::Letters() const {
    std::string letters;
    for (const Item& item : items_) letters += item.letter;
    return letters;
}

void DriveCombo::SetDrive(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].letter == letter) {
            SendMessageW(Handle(), CB_SETCURSEL, i, 0);
            return;
        }
    }
}

char DriveCombo::Drive() const {
    const LRESULT index = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return 0;
    return items_[static_cast<size_t>(index)].letter;
}

void DriveCombo::SelectDefault() {
    if (Drive() != 0) return;
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    char current = 0;
    if (cwd[1] == L':' && ((cwd[0] >= L'A' && cwd[0] <= L'Z') || (cwd[0] >= L'a' && cwd[0] <= L'z')))
        current = static_cast<char>(cwd[0] >= L'a' ? cwd[0] - L'a' + L'A' : cwd[0]);
    SetDrive(ChooseDrive(Letters(), 0, current));
}

bool DriveCombo::DrawItem(DRAWITEMSTRUCT& item) {
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= items_.size()) return true;
    const Item& drive = items_[item.itemID];
    const int dpi = LayoutDpi(Handle());
    const int iconSize = SystemMetric(SM_CXSMICON, dpi);
    const int height = item.rcItem.bottom - item.rcItem.top;
    int x = item.rcItem.left + Scale(4, dpi);
    if (drive.icon)
        DrawIconEx(item.hDC, x, item.rcItem.top + (height - iconSize) / 2, drive.icon.Get(), iconSize, iconSize, 0,
                   nullptr, DI_NORMAL);
    x += iconSize + Scale(4, dpi);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = item.rcItem;
    text.left = x;
    DrawTextW(item.hDC, Wide(drive.name), static_cast<int>(drive.name.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0)
        DrawFocusRect(item.hDC, &item.rcItem);
    return true;
}

}  // namespace kal::ui
