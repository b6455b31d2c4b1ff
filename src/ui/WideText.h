#pragma once
// The kit's texts are UTF-16 (char16_t); Windows' wide functions take the same code units as
// wchar_t.
#include <string_view>

namespace kal::ui {

// The text's code units as Windows takes them; null-terminated only where the text is.
inline const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }

}  // namespace kal::ui
