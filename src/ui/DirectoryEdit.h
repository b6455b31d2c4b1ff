#pragma once
#include <windows.h>

#include <string_view>

#include "ui/Buttons.h"
#include "ui/EditFields.h"

namespace kal::ui {

// A text field for a folder, suggesting existing folders while typing, and a browse button.
class DirectoryEdit : public Edit {
public:
    // bounds cover the field and its button; the button takes a square at the right end.
    void Create(HWND parent, int id, int buttonId, Bounds bounds, std::u16string_view text, HFONT font);
    Button& BrowseButton() { return browse_; }
    // Opens the browse-for-folder dialog; OK writes the folder into the field, Cancel changes nothing.
    void Browse();

private:
    Button browse_;
};

}  // namespace kal::ui
