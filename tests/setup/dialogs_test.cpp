#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <algorithm>
#include <new>
#include <optional>

#include "setup/Dialogs.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/DialogWatcher.h"
#include "ui/Dpi.h"
#include "ui/MessageForm.h"
#include "ui/ReaderEvents.h"

namespace kal {
namespace {

#ifdef KAL_WITH_CATALOGUE
constexpr wchar_t kTitle[] = L"LET OP";
constexpr wchar_t kYes[] = L"&Ja";
constexpr wchar_t kNo[] = L"&Nee";
constexpr wchar_t kOutOfMemory[] = L"Onvoldoende geheugen.";
#else
constexpr wchar_t kTitle[] = L"WAARSCHUWING";
constexpr wchar_t kYes[] = L"&Yes";
constexpr wchar_t kNo[] = L"&No";
constexpr wchar_t kOutOfMemory[] = L"Out of memory.";
#endif

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.emplace();
        app->SetTitle("Kalvium 07 Setup");
    }
    void TearDown() override { app.reset(); }
    std::optional<ui::Application> app;
};

enum class Answer { ClickYes, Enter, ClickNo, Escape, CloseBox, AltF4 };

void Give(HWND dialog, Answer answer) {
    HWND yes = GetDlgItem(dialog, IDYES);
    switch (answer) {
    case Answer::ClickYes:
        PostMessageW(yes, BM_CLICK, 0, 0);
        break;
    case Answer::ClickNo:
        PostMessageW(GetDlgItem(dialog, IDNO), BM_CLICK, 0, 0);
        break;
    // Keys go to the control that has the focus, as the keyboard would send them.
    case Answer::Enter:
        PostMessageW(yes, WM_KEYDOWN, VK_RETURN, 0);
        break;
    case Answer::Escape:
        PostMessageW(yes, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
    case Answer::CloseBox:
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Answer::AltF4:
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        break;
    }
}

// Whether a window of the class, shown or not, is still alive in this process; the other
// dialog test program may have one of its own at the same time.
bool AliveHere(const wchar_t* className) {
    for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, className, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == GetCurrentProcessId()) return true;
    }
    return false;
}

TEST_F(DialogsTest, OnlyYesConfirms) {
    struct Case {
        Answer answer;
        bool confirmed;
        const char* why;
    } cases[] = {
        {Answer::ClickYes, true, "Yes"},    {Answer::Enter, true, "Enter on the focused default Yes"},
        {Answer::ClickNo, false, "No"},     {Answer::Escape, false, "Esc is No"},
        {Answer::CloseBox, false, "close box / system menu"}, {Answer::AltF4, false, "closed"},
    };
    for (const Case& c : cases) {
        test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) { Give(dialog, c.answer); });
        EXPECT_EQ(AskConfirmation("Doorgaan ?"), c.confirmed) << c.why;
        watcher.Stop();
        EXPECT_TRUE(watcher.Found()) << c.why;
        EXPECT_FALSE(AliveHere(ui::kMessageFormClass)) << "freed after " << c.why;
    }
}

TEST_F(DialogsTest, ConfirmationShowsTheQuestionAsTheInstallerNeedsIt) {
    struct Seen {
        std::wstring title, text, yes, no;
        HICON icon = nullptr;
        bool yesDefault = false, yesFocused = false, hasCloseBox = false, resizable = true, minMax = true;
        RECT window{}, yesRect{}, noRect{}, client{}, iconRect{};
        HWND owner = nullptr;
    } seen;
    test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) {
        seen.title = test::TextOf(dialog);
        seen.text = test::TextOf(GetDlgItem(dialog, ui::kMessageFormTextId));
        HWND yes = GetDlgItem(dialog, IDYES);
        HWND no = GetDlgItem(dialog, IDNO);
        seen.yes = test::TextOf(yes);
        seen.no = test::TextOf(no);
        seen.icon = test::IconOf(dialog);
        seen.yesDefault = (GetWindowLongW(yes, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
        seen.yesFocused = info.hwndFocus == yes;
        const LONG style = GetWindowLongW(dialog, GWL_STYLE);
        seen.hasCloseBox = (style & WS_SYSMENU) != 0 && (style & WS_CAPTION) == WS_CAPTION;
        seen.resizable = (style & WS_THICKFRAME) != 0;
        seen.minMax = (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0;
        seen.owner = GetWindow(dialog, GW_OWNER);
        GetWindowRect(dialog, &seen.window);
        GetWindowRect(yes, &seen.yesRect);
        GetWindowRect(no, &seen.noRect);
        GetWindowRect(GetDlgItem(dialog, ui::kMessageFormIconId), &seen.iconRect);
        GetClientRect(dialog, &seen.client);
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&seen.client), 2);
        Give(dialog, Answer::ClickNo);
    });
    AskConfirmation("De installatie is niet voltooid.\rBent u zeker ?");
    watcher.Stop();
    ASSERT_TRUE(watcher.Found());

    EXPECT_EQ(seen.title, kTitle);
    EXPECT_EQ(seen.text, L"De installatie is niet voltooid.\rBent u zeker ?");
    EXPECT_EQ(seen.yes, kYes);
    EXPECT_EQ(seen.no, kNo);
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_QUESTION)));
    EXPECT_EQ(seen.iconRect.right - seen.iconRect.left, 32);
    EXPECT_LT(seen.iconRect.left - seen.client.left, seen.yesRect.left - seen.client.left);
    EXPECT_TRUE(seen.yesDefault);
    EXPECT_TRUE(seen.yesFocused);
    EXPECT_TRUE(seen.hasCloseBox);
    EXPECT_FALSE(seen.resizable);
    EXPECT_FALSE(seen.minMax);
    EXPECT_EQ(seen.owner, app->Handle());
    // Yes then No, the pair centred under the message; the dialog centred on the screen.
    EXPECT_LT(seen.yesRect.right, seen.noRect.left);
    EXPECT_NEAR(seen.yesRect.left - seen.client.left, seen.client.right - seen.noRect.right, 1);
    EXPECT_NEAR((seen.window.left + seen.window.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((seen.window.top + seen.window.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
}

TEST_F(DialogsTest, LongQuestionWrapsAtHalfTheScreenWidth) {
    std::string question;
    for (int i = 0; i < 60; ++i) question += "woord" + std::to_string(i) + " ";
    RECT text{};
    test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) {
        GetWindowRect(GetDlgItem(dialog, ui::kMessageFormTextId), &text);
        Give(dialog, Answer::Escape);
    });
    AskConfirmation(question);
    watcher.Stop();
    ASSERT_TRUE(watcher.Found());
    EXPECT_LE(text.right - text.left, GetSystemMetrics(SM_CXSCREEN) / 2);
    EXPECT_GT(text.bottom - text.top, 40) << "several lines";
}

TEST_F(DialogsTest, ErrorBoxIsSystemModalWithTheTitleAndNoOwnerBeforeTheMainWindow) {
    test::MessageBoxSeen seen;
    test::DialogWatcher watcher(L"#32770", [&](HWND box) {
        seen = test::ReadMessageBox(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    ShowErrorBox("HTTP Error:404: Not Found");
    watcher.Stop();
    ASSERT_TRUE(watcher.Found());
    EXPECT_EQ(seen.caption, L"Kalvium 07 Setup");
    EXPECT_EQ(seen.text, L"HTTP Error:404: Not Found") << "shown as it stands";
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_TRUE(seen.topmost);
    EXPECT_TRUE(seen.onlyOk);
    EXPECT_EQ(seen.icon, LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_HAND)));
}

// Memory that runs out in a handler outside the steps reaches the application object through
// the window's door: the box says so in words, not in the runtime's class name.
TEST_F(DialogsTest, OutOfMemoryInAHandlerIsShownInWords) {
    ui::Form form;
    form.Create(L"KalDialogsTestForm", u"Test", 300, 200, nullptr);
    form.Show();
    ui::Button button;
    button.Create(form.Handle(), 500, ui::Bounds{10, 10, 75, 25}, u"OK", nullptr);
    button.OnClick = [] { throw std::bad_alloc(); };
    test::MessageBoxSeen seen;
    test::DialogWatcher watcher(L"#32770", [&](HWND box) {
        seen = test::ReadMessageBox(box);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    SendMessageW(button.Handle(), BM_CLICK, 0, 0);
    watcher.Stop();
    ASSERT_TRUE(watcher.Found());
    EXPECT_EQ(seen.text, kOutOfMemory);
    EXPECT_EQ(seen.caption, L"Kalvium 07 Setup");
    EXPECT_EQ(seen.owner, app->Handle());
}

// The icon's width in pixels.
int IconWidth(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

// A screen reader hears the question before Yes: the dialog is a dialog to it, as the system's
// message boxes are, with the question as the text it reads when the dialog starts, and the
// dialog's start comes before the focus on Yes.
TEST_F(DialogsTest, AScreenReaderHearsTheQuestionBeforeYes) {
    const std::wstring question = L"De installatie is niet voltooid.\rBent u zeker ?";
    test::ReaderEvents reader;
    HWND seen = nullptr;
    std::vector<test::ReaderEvent> events;
    test::ReaderEvent client;
    test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) {
        // Read while the dialog is up, as the reader reads it.
        CoInitialize(nullptr);
        seen = dialog;
        reader.Flush();
        events = reader.Events();
        client = test::ReaderEvents::ClientOf(dialog);
        CoUninitialize();
        Give(dialog, Answer::ClickNo);
    });
    AskConfirmation("De installatie is niet voltooid.\rBent u zeker ?");
    watcher.Stop();
    ASSERT_TRUE(watcher.Found());
    const auto start = std::find_if(events.begin(), events.end(), [&](const test::ReaderEvent& e) {
        return e.event == EVENT_SYSTEM_DIALOGSTART && e.hwnd == seen;
    });
    ASSERT_NE(start, events.end()) << "no dialog start";
    // Wine raises no focus events (README); where they come, Yes's comes after the start.
    EXPECT_EQ(std::find_if(events.begin(), start,
                           [&](const test::ReaderEvent& e) { return e.event == EVENT_OBJECT_FOCUS && GetParent(e.hwnd) == seen; }),
              start);
    // The dialog as the reader reads it when it starts: its role, title and question.
    EXPECT_EQ(client.role, ROLE_SYSTEM_DIALOG);
    EXPECT_EQ(client.name, kTitle);
    EXPECT_EQ(client.description, question);
}

// Moved to a monitor of another scale while it is open, as Windows tells it (WM_DPICHANGED with
// the rectangle it suggests), the dialog is laid out at that scale: its font, its buttons and its
// question-mark icon, which is loaded at the size for the scale, not stretched from another.
TEST_F(DialogsTest, ConfirmationFollowsTheScaleOfItsMonitor) {
    for (int dpi : {144, 192, 96}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        LONG fontHeight = 0;
        int yesHeight = 0, iconWidth = 0, iconStatic = 0;
        RECT window{};
        test::DialogWatcher watcher(ui::kMessageFormClass, [&](HWND dialog) {
            RECT old{};
            GetWindowRect(dialog, &old);
            RECT suggested{old.left, old.top, old.left + 10, old.top + 10};
            SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(dialog, ui::kMessageFormTextId), WM_GETFONT, 0, 0)),
                       sizeof(font), &font);
            fontHeight = font.lfHeight;
            RECT yes{}, icon{};
            GetWindowRect(GetDlgItem(dialog, IDYES), &yes);
            GetWindowRect(GetDlgItem(dialog, ui::kMessageFormIconId), &icon);
            yesHeight = yes.bottom - yes.top;
            iconStatic = icon.right - icon.left;
            iconWidth = IconWidth(test::IconOf(dialog));
            GetWindowRect(dialog, &window);
            Give(dialog, Answer::ClickNo);
        });
        AskConfirmation("Doorgaan ?");
        watcher.Stop();
        ASSERT_TRUE(watcher.Found());
        EXPECT_EQ(fontHeight, ui::MessageFont(dpi).lfHeight);
        EXPECT_EQ(yesHeight, ui::Scale(25, dpi));
        EXPECT_EQ(iconStatic, ui::SystemMetric(SM_CXICON, dpi));
        EXPECT_EQ(iconWidth, ui::SystemMetric(SM_CXICON, dpi));
        EXPECT_GT(window.right - window.left, 10) << "the dialog takes its own size at the scale";
    }
}

}  // namespace
}  // namespace kal
