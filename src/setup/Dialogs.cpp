#include "setup/Dialogs.h"

#include <windows.h>

#include "i18n/translate.h"
#include "setup/messages.h"
#include "sys/text.h"
#include "ui/Application.h"
#include "ui/MessageForm.h"

namespace kal {

bool AskConfirmation(const sys::AnsiText& message) {
    // Captions and title go the same way as every shown text: translated, then through the ANSI
    // code page.
    const std::u16string title = sys::AnsiToUtf16(TranslateAnsi(msg::WAARSCHUWING));
    const std::u16string yes = sys::AnsiToUtf16(TranslateAnsi(u"&Yes"));
    const std::u16string no = sys::AnsiToUtf16(TranslateAnsi(u"&No"));
    return ui::ShowConfirmationForm(sys::AnsiToUtf16(message), title, yes, no) == ui::kResultYes;
}

namespace {

void ShowBox(const sys::AnsiText& message, UINT flags) {
    ui::Application* app = ui::Application::Current();
    HWND owner = app != nullptr ? app->MainWindow() : nullptr;
    const sys::AnsiText caption = app != nullptr ? app->Title() : sys::AnsiText();
    MessageBoxA(owner, message.Bytes().c_str(), caption.Bytes().c_str(), flags);
}

}  // namespace

void ShowErrorBox(const sys::AnsiText& message) { ShowBox(message, MB_SYSTEMMODAL | MB_ICONERROR); }

void ShowInformationBox(const sys::AnsiText& message) { ShowBox(message, MB_OK | MB_ICONINFORMATION); }

}  // namespace kal
