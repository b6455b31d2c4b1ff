#pragma once
// The installer's two dialogs. Both take ANSI text.
#include "sys/ansi_text.h"

namespace kal {

// The Yes/No question, titled with the translated warning; true only for Yes (not for No, Esc or
// the close box).
bool AskConfirmation(const sys::AnsiText& message);

// An error box above all windows, captioned with the application title, owned by the main window
// (none while there is none).
void ShowErrorBox(const sys::AnsiText& message);

// A box that tells the user what the installer did: the information icon and OK, captioned with
// the application title, owned by the main window.
void ShowInformationBox(const sys::AnsiText& message);

}  // namespace kal
