/*
 * Drives real windows of the ui kit through messages, as Windows itself does, and checks what the
 * controls show and hold afterwards. The fixture gives each test a new Application and then a
 * TestForm, and the controls under test are children of that form. Input is sent or posted to the
 * control, and pasted text goes through the real clipboard. A failure box runs its own modal loop
 * on the test's thread, so a DialogWatcher reads and answers it from a second thread.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <optional>

#include "DialogWatcher.h"
#include "sys/exception.h"
#include "ui/Application.h"
#include "ui/Controls.h"

namespace kal::ui {
namespace {

class TestForm : public Form {
public:
    TestForm() { Create(L"KalTestForm", u"Test", 300, 200, nullptr); }

    // Raises what it is given from a handler, then would note that the rest ran.
    std::function<void()> failure;
    bool restRan = false;

protected:
    // Command 999 is the tests' own trigger: it runs failure, which has to be set before, since
    // calling an empty std::function throws. When failure throws, restRan keeps its old value, and
    // the exception leaves through the kit's message handling, which is what the tests look at.
    void OnCommand(int id, int code, HWND control) override {
        if (id == 999) {
            failure();
            restRan = true;
            return;
        }
        Form::OnCommand(id, code, control);
    }
};

bool PutOnClipboard(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    // CF_UNICODETEXT needs a movable block that ends with a zero, hence one character more than
    // the text: "+80 8a0-" takes 9 x 2 = 18 bytes.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    const bool put = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    // Once SetClipboardData succeeds the block belongs to the system and must not be freed here;
    // only a refused one is still ours.
    if (!put) GlobalFree(memory);
    CloseClipboard();
    return put;
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.emplace();
        app->SetTitle("Kalvium 07 Setup");
        form.emplace();
    }
    void TearDown() override {
        // The reverse order of SetUp: the form's window goes while the application it was made
        // under still exists.
        form.reset();
        app.reset();
    }
    std::optional<Application> app;
    std::optional<TestForm> form;
};

TEST_F(KitTest, NotebookShowsOnePageAndIgnoresOutOfRangeAndSamePage) {
    Notebook book;
    book.Create(form->Handle(), 100, Bounds{0, 0, 200, 100}, 4, 200);
    const auto shown = [&] {
        std::string pages;
        // Reads the style bit instead of calling IsWindowVisible, which also asks the parents: the
        // form is not shown in this test, so it would say no for every page.
        for (int i = 0; i < book.PageCount(); ++i)
            pages += (GetWindowLongW(book.Page(i), GWL_STYLE) & WS_VISIBLE) != 0 ? '1' : '0';
        return pages;
    };
    EXPECT_EQ(book.PageIndex(), 0);
    EXPECT_EQ(shown(), "1000");
    // Page ids count up from the last argument of Create: 200 + 3.
    EXPECT_EQ(GetDlgCtrlID(book.Page(3)), 203);
    EXPECT_EQ(GetParent(book.Page(3)), book.Handle());

    struct Step {
        int set;
        int index;
        const char* visible;
    } steps[] = {
        {2, 2, "0010"}, {2, 2, "0010"}, {-1, 2, "0010"}, {4, 2, "0010"}, {3, 3, "0001"}, {0, 0, "1000"},
    };
    // The steps build on each other. -1 and 4 lie just outside the pages 0 to 3, so page 2 from
    // the step before must stay.
    for (const Step& s : steps) {
        book.SetPageIndex(s.set);
        EXPECT_EQ(book.PageIndex(), s.index) << "after setting " << s.set;
        EXPECT_EQ(shown(), s.visible) << "after setting " << s.set;
    }
}

TEST_F(KitTest, NumericFieldFiltersTypedAndPastedText) {
    NumericEdit field;
    field.Create(form->Handle(), 403, Bounds{10, 10, 49, 21}, nullptr);
    EXPECT_NE(GetWindowLongW(field.Handle(), GWL_STYLE) & ES_RIGHT, 0);
    // Of these eight characters "-" fits at the start and 1, 2 and 3 fit after it; the letters and
    // both later signs are dropped, which leaves "-123".
    for (wchar_t c : std::wstring(L"-a1+2-x3"))
        SendMessageW(field.Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(field.Text(), u"-123");
    EXPECT_EQ(field.Value(), -123);

    // Selects the whole text, so the paste replaces "-123" instead of adding to it. The space, the
    // letter and the last sign of the pasted text fall away.
    SendMessageW(field.Handle(), EM_SETSEL, 0, -1);
    ASSERT_TRUE(PutOnClipboard(form->Handle(), L"+80 8a0-"));
    SendMessageW(field.Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(field.Text(), u"+8080");
    EXPECT_EQ(field.Value(), 8080);

    // Backspace still works.
    SendMessageW(field.Handle(), EM_SETSEL, 5, 5);
    SendMessageW(field.Handle(), WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(field.Text(), u"+808");
}

// What the field refuses leaves it as it was, also when it would have replaced a selection.
TEST_F(KitTest, NumericFieldInputOverASelection) {
    NumericEdit field;
    field.Create(form->Handle(), 403, Bounds{10, 10, 49, 21}, nullptr);
    struct Case {
        const char16_t* text;
        int selStart, selEnd;
        bool pasted;
        const wchar_t* input;
        const char16_t* shown;
        const char* why;
    } cases[] = {
        {u"8080", 0, 4, false, L"a", u"8080", "a letter is refused"},
        {u"-12", 1, 3, false, L"-", u"-12", "a second sign is refused"},
        {u"8080", 1, 3, true, L"x y", u"8080", "pasted text with nothing to take"},
        {u"8080", 1, 3, false, L"5", u"850", "a digit replaces the selection"},
        {u"8080", 0, 4, false, L"-", u"-", "a sign may replace the whole text"},
        {u"8080", 1, 3, true, L"a7b", u"870", "the digits of pasted text replace it"},
    };
    for (const Case& c : cases) {
        field.SetText(c.text);
        // The end of the selection is exclusive: 1 to 3 in "8080" covers "08", so typing 5 leaves
        // 8, 5, 0.
        SendMessageW(field.Handle(), EM_SETSEL, c.selStart, c.selEnd);
        if (c.pasted) {
            ASSERT_TRUE(PutOnClipboard(form->Handle(), c.input));
            SendMessageW(field.Handle(), WM_PASTE, 0, 0);
        } else {
            SendMessageW(field.Handle(), WM_CHAR, c.input[0], 0);
        }
        EXPECT_EQ(field.Text(), std::u16string(c.shown)) << c.why;
    }
}

TEST_F(KitTest, FailureLeavingAHandlerIsShownWithTheTitleOwnedByTheApplicationWindow) {
    form->Show();
    struct Case {
        const char* message;
        const wchar_t* shown;
    } cases[] = {{"Schijf vol", L"Schijf vol."}, {"Klaar.", L"Klaar."}};
    for (const Case& c : cases) {
        test::MessageBoxSeen seen;
        bool formDisabled = false;
        // The watcher has to run before the command is sent, because SendMessageW returns only
        // after the box is closed. Its function fills seen and formDisabled on the other thread;
        // Stop joins that thread, so they may be read after it.
        test::DialogWatcher watcher(L"#32770", [&](HWND box) {
            seen = test::ReadMessageBox(box);
            formDisabled = !IsWindowEnabled(form->Handle());
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        });
        form->failure = [&] { throw Exception(c.message); };
        form->restRan = false;
        SendMessageW(form->Handle(), WM_COMMAND, 999, 0);
        watcher.Stop();
        ASSERT_TRUE(watcher.Found()) << c.message;
        EXPECT_EQ(seen.text, c.shown);
        EXPECT_EQ(seen.caption, L"Kalvium 07 Setup");
        EXPECT_EQ(seen.owner, app->Handle());
        EXPECT_FALSE(seen.topmost);
        EXPECT_TRUE(seen.onlyOk);
        // LoadIconW without a module returns the shared system icon, so comparing handles is
        // enough.
        EXPECT_EQ(seen.icon, LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_HAND)));
        EXPECT_TRUE(formDisabled) << "the other windows are disabled while the box shows";
        EXPECT_TRUE(IsWindowEnabled(form->Handle()));
        EXPECT_FALSE(form->restRan);
    }
}

TEST_F(KitTest, SilentAbortShowsNothing) {
    form->Show();
    // Should a box appear after all, the watcher presses OK, so the test fails instead of hanging.
    test::DialogWatcher watcher(L"#32770", [](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }, 1500);
    form->failure = [] { throw EAbort(); };
    SendMessageW(form->Handle(), WM_COMMAND, 999, 0);
    // The watcher looks about every 20 ms; this gives it several more looks before it is stopped.
    Sleep(300);
    watcher.Stop();
    EXPECT_FALSE(watcher.Found());
    EXPECT_FALSE(form->restRan);
}

TEST_F(KitTest, ClosingTheMainFormEndsTheLoopButKeepsTheWindowUntilThen) {
    form->Show();
    EXPECT_EQ(app->MainWindow(), form->Handle());
    form->Close();
    EXPECT_TRUE(IsWindow(form->Handle()));
    app->ProcessMessages();
    EXPECT_TRUE(app->Terminated());
}

// Closed while long work still runs (an unpacking that lets the window handle its messages): the
// loop ends with that work, and until then the form keeps painting while input is dropped rather
// than kept for later.
TEST_F(KitTest, ClosedDuringLongWorkTheFormPaintsButTakesNoInput) {
    form->Show();
    Button button;
    button.Create(form->Handle(), 500, Bounds{10, 10, 75, 25}, u"OK", nullptr);
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    form->Close();
    app->ProcessMessages();
    ASSERT_TRUE(app->Terminated());

    InvalidateRect(form->Handle(), nullptr, TRUE);
    const LPARAM inside = MAKELPARAM(5, 5);
    // Posted, not sent, so that the input passes through the queue that ProcessMessages empties.
    PostMessageW(button.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, inside);
    PostMessageW(button.Handle(), WM_LBUTTONUP, 0, inside);
    PostMessageW(button.Handle(), WM_KEYDOWN, VK_SPACE, 0x00390001);
    PostMessageW(button.Handle(), WM_KEYUP, VK_SPACE, 0xC0390001);
    app->ProcessMessages();
    RECT stale;
    // The whole client area was marked stale above, so no update area left means that the form did
    // paint.
    EXPECT_FALSE(GetUpdateRect(form->Handle(), &stale, FALSE)) << "the form was not painted";
    EXPECT_EQ(clicks, 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) << "a click kept for later";
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE)) << "a key kept for later";
    EXPECT_TRUE(IsWindow(form->Handle()));
}

TEST_F(KitTest, ProgressBarRangeAndPosition) {
    ProgressBar bar;
    bar.Create(form->Handle(), 404, Bounds{10, 10, 100, 17});
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    // The range comes first: 2500 lies beyond the initial maximum of 100.
    bar.SetRange(0, 5000);
    bar.SetPosition(2500);
    bar.Repaint();
    EXPECT_EQ(bar.Position(), 2500);
    EXPECT_EQ(bar.Max(), 5000);
}

}  // namespace
}  // namespace kal::ui
