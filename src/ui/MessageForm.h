#pragma once
// The confirmation dialog: a modal form of window class "TMessageForm" with the question icon at
// the top left, the text beside it and the buttons Yes (default) and No centred below.
#include <string_view>

namespace kal::ui {

inline constexpr wchar_t kMessageFormClass[] = L"TMessageForm";
// Ids of the form's icon and text, for whoever reads the dialog from outside; the buttons carry
// IDYES and IDNO.
inline constexpr int kMessageFormIconId = 20;
inline constexpr int kMessageFormTextId = 21;

// Modal results.
inline constexpr int kResultCancel = 2;  // close box, system menu, Alt+F4
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;  // also Esc

// Shows the dialog modally, owned by the application window, centred on the screen that the main
// window stands on and drawn at that screen's scale; the text is wrapped at half the screen's
// width at most. The form is destroyed before this returns, on every path.
int ShowConfirmationForm(std::u16string_view text, std::u16string_view title, std::u16string_view yesCaption,
                         std::u16string_view noCaption);

}  // namespace kal::ui
