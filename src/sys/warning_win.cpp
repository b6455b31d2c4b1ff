/*
 * Converts both texts from UTF-8 to UTF-16 for MessageBoxW; the box has no owner, so MB_TASKMODAL
 * is what blocks the thread's other windows.
 */
#include "sys/warning.h"

#include <windows.h>

#include "sys/text.h"

namespace kal::sys {

void ShowWarningBox(const std::string& caption, const std::string& text) {
    const std::u16string wideCaption = Utf8ToUtf16(caption);
    const std::u16string wideText = Utf8ToUtf16(text);
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(wideText.c_str()),
                reinterpret_cast<const wchar_t*>(wideCaption.c_str()), MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}

}  // namespace kal::sys
