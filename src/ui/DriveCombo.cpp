#include "ui/DriveCombo.h"

#include <commctrl.h>
#include <shellapi.h>

#include "ui/Dpi.h"
#include "ui/Rules.h"
#include "ui/WideText.h"

namespace kal::ui {

namespace {

// IID_IImageList, which the system's image lists answer to.
constexpr IID kImageListIid = {0x46eb5926, 0x582e, 0x4017, {0x9f, 0xdf, 0xe8, 0x99, 0x8d, 0xaa, 0x09, 0x50}};

// The drive's icon as the shell shows it, `size` pixels wide: from the smallest of the system's
// image lists that reaches the size, drawn down from there.
IconHandle DriveIcon(const wchar_t* root, int size) {
    SHFILEINFOW info{};
    if (SHGetFileInfoW(root, 0, &info, sizeof(info), SHGFI_SYSICONINDEX) == 0) return IconHandle();
    HIMAGELIST chosen = nullptr;
    for (int list : {SHIL_SMALL, SHIL_LARGE, SHIL_EXTRALARGE, SHIL_JUMBO}) {
        void* images = nullptr;
        if (FAILED(SHGetImageList(list, kImageListIid, &images)) || images == nullptr) continue;
        // The system's lists live as long as the process; an IImageList is also its HIMAGELIST.
        chosen = static_cast<HIMAGELIST>(images);
        int width = 0, height = 0;
        if (ImageList_GetIconSize(chosen, &width, &height) && width >= size) break;
    }
    if (chosen != nullptr) {
        IconHandle icon(ImageList_GetIcon(chosen, info.iIcon, ILD_TRANSPARENT));
        int width = 0, height = 0;
        if (icon && ImageList_GetIconSize(chosen, &width, &height) && width != size)
            if (HICON drawn = static_cast<HICON>(CopyImage(icon.Get(), IMAGE_ICON, size, size, 0))) icon.Reset(drawn);
        if (icon) return icon;
    }
    // The small icon at the system's size.
    SHFILEINFOW small{};
    SHGetFileInfoW(root, 0, &small, sizeof(small), SHGFI_ICON | SHGFI_SMALLICON);
    return IconHandle(small.hIcon);
}

}  // namespace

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
        SHGetFileInfoW(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME);
        Item item{letter, reinterpret_cast<const char16_t*>(info.szDisplayName), IconHandle()};
        if (item.name.empty()) item.name = std::u16string(1, static_cast<char16_t>(letter)) + u":";
        SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item.name)));
        items_.push_back(std::move(item));
    }
    FetchIcons(SystemMetric(SM_CXSMICON, LayoutDpi(Handle())));
}

void DriveCombo::FetchIcons(int size) {
    iconSize_ = size;
    for (Item& item : items_) {
        const wchar_t root[] = {static_cast<wchar_t>(item.letter), L':', L'\\', 0};
        item.icon = DriveIcon(root, size);
    }
    InvalidateRect(Handle(), nullptr, TRUE);
}

HICON DriveCombo::IconOf(char letter) const {
    for (const Item& item : items_)
        if (item.letter == letter) return item.icon.Get();
    return nullptr;
}

void DriveCombo::Layout(int dpi) {
    if (const int iconSize = SystemMetric(SM_CXSMICON, dpi); iconSize != iconSize_) FetchIcons(iconSize);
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
