#pragma once
#include <optional>
#include <string>

#include "sys/ansi_text.h"

namespace kal {

// The current user's desktop folder as the "Shell Folders" key of the registry gives it; the key
// is created when it is missing. nullopt when the key cannot be opened. A "Desktop" value of
// REG_EXPAND_SZ is expanded; a value that is not text raises "Invalid data type for 'Desktop'".
// Where the key had to be created or holds no "Desktop" value, the shell is asked for the
// desktop folder instead of leaving it empty (which would put the shortcut at the root of the
// current drive).
std::optional<sys::AnsiText> ReadDesktopFolder();

}  // namespace kal
