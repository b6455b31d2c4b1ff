#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Handles.h"

namespace kal::ui {

// A drop-down list of the fixed drives, each with its small icon and the shell's display name.
class DriveCombo : public Control {
public:
    void Create(HWND parent, int id, Bounds bounds, HFONT font);
    // The letters listed, upper case, in list order.
    std::string Letters() const;
    // Selects the drive when listed; otherwise nothing changes.
    void SetDrive(char letter);
    // The selected drive's upper-case letter, 0 when none is selected.
    char Drive() const;
    // When nothing is selected: the current directory's drive when listed, else the first.
    void SelectDefault();

    // The icon the list shows beside the drive, nullptr for a drive not listed.
    HICON IconOf(char letter) const;

    // The items at the scale, their icons fetched again at the size they are drawn at there.
    void Layout(int dpi) override;
    bool DrawItem(DRAWITEMSTRUCT& item) override;

private:
    void FetchIcons(int size);

    struct Item {
        char letter;
        std::u16string name;
        IconHandle icon;
    };
    std::vector<Item> items_;
    int iconSize_ = 0;
};

}  // namespace kal::ui
