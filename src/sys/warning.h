#pragma once
// One warning for the user outside any window of the installer: a message box with the warning
// icon on Windows, a line on stderr natively. Returns when it has been dismissed.
#include <string>

namespace kal::sys {

// caption and text are UTF-8. Failures to show it are ignored: a warning must not become an error.
void ShowWarningBox(const std::string& caption, const std::string& text);

}  // namespace kal::sys
