#include "setup/Dialogs.h"

#include <windows.h>

#include "i18n/translate.h"
#include "setup/messages.h"
#include "sys/text.h"
#include "ui/Application.h"
#include "ui/MessageForm.h"

namespace kal {

bool AskConfirmation(const std::string& message) {
    // Captions and title go the same way as every shown text: translated, then through the ANSI
    // code page.
    const std::u16string title = sys::AnsiToUtf16(sys::Utf16ToAnsi(Translate(msg::WAARSCHUWING)));
    const std::u16string yes = sys::AnsiToUtf16(sys::Utf16ToAnsi(Translate(u"&Yes")));
    const std::u16string no = sys::AnsiToUtf16(sys::Utf16ToAnsi(Translate(u"&No")));
    return ui::ShowConfirmationForm(sys::AnsiToUtf16(message), title, yes, no) == ui::kResultYes;
}

namespace {

void ShowBox(const std::string& message, UINT flags) {
    ui::Application* app = ui::Application::Current();
    HWND owner = app != nullptr ? app->MainWindow() : nullptr;
    const std::string caption = app != nullptr ? app->Title() : std::string();
    MessageBoxA(owner, message.c_str(), caption.c_str(), flags);
}

}  // namespace

void ShowErrorBox(const std::string& message) { ShowBox(message, MB_SYSTEMMODAL | MB_ICONERROR); }

void ShowInformationBox(const std::string& message) { ShowBox(message, MB_OK | MB_ICONINFORMATION); }

}  // namespace kal
