#include "ui/EditFields.h"

#include <commctrl.h>

#include "ui/Application.h"
#include "ui/Rules.h"
#include "ui/WideText.h"

namespace kal::ui {

void Edit::Create(HWND parent, int id, Bounds bounds, std::u16string_view text, HFONT font, DWORD extraStyle) {
    CreateControl(L"EDIT", WS_EX_CLIENTEDGE, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | extraStyle, text, bounds,
                  parent, id, font);
}

NumericEdit::~NumericEdit() {
    if (Handle() != nullptr && IsWindow(Handle())) RemoveWindowSubclass(Handle(), &NumericEdit::Subclass, 0);
}

void NumericEdit::Create(HWND parent, int id, Bounds bounds, HFONT font) {
    Edit::Create(parent, id, bounds, u"", font, ES_RIGHT | WS_GROUP);
    SetWindowSubclass(Handle(), &NumericEdit::Subclass, 0, reinterpret_cast<DWORD_PTR>(this));
}

int32_t NumericEdit::Value() const { return NumericValue(Text()); }

void NumericEdit::Insert(std::u16string_view typed) {
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::u16string accepted = FilterNumericInput(Text(), start, end, typed);
    // Nothing to take in: a selection stays as it is, it is not replaced by nothing.
    if (accepted.empty()) {
        if (!typed.empty()) MessageBeep(MB_OK);
        return;
    }
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(accepted)));
}

LRESULT CALLBACK NumericEdit::Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<NumericEdit*>(data);
    try {
        switch (msg) {
        case WM_CHAR:
            // Control characters (Backspace, Ctrl+C, Ctrl+V, ...) keep their usual meaning.
            if (wParam >= 0x20) {
                const char16_t c = static_cast<char16_t>(wParam);
                self->Insert(std::u16string_view(&c, 1));
                return 0;
            }
            break;
        case WM_PASTE: {
            std::u16string pasted;
            if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(hwnd)) {
                if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
                    if (const auto* text = static_cast<const char16_t*>(GlobalLock(data))) {
                        pasted = text;
                        GlobalUnlock(data);
                    }
                }
                CloseClipboard();
            }
            self->Insert(pasted);
            return 0;
        }
        default:
            break;
        }
    } catch (...) {
        if (Application* app = Application::Current()) app->HandleException(std::current_exception());
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace kal::ui
