// The wizard's buttons, worked from outside on the running installer.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "setup/control_ids.h"

namespace kal::e2e {
namespace {

// Two macros are needed because ## pastes its argument unexpanded. KAL_WIDEN expands
// KAL_E2E_PROGRAM to its string first, and KAL_WIDEN2 then puts the L in front. With one macro the
// result would be the unknown name LKAL_E2E_PROGRAM.
#define KAL_WIDEN2(x) L##x
#define KAL_WIDEN(x) KAL_WIDEN2(x)

// Page numbers as MainWindow::Page reports them. The screenshot names start with the same numbers.
constexpr int Start = 1, Locatie = 2, ProxySettings = 3, Abort = 8;

// The result of CreateDirectoryW is ignored, since it also fails when the folder is already there.
// It creates one level only, so the parent folder must exist.
std::wstring ScreenshotPath(const std::wstring& name) {
    const std::wstring folder = WindowsPath(KAL_WIDEN(KAL_E2E_SCREENSHOTS));
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

// Makes wide text printable in a failure message: each unit from 128 up becomes one '?', so "Café"
// prints as "Caf?". Use it for messages only, not for comparing.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// COLORREF keeps red in its lowest byte, while the pixel checks use 0xRRGGBB, so red and blue
// change places: 0x00332211 becomes 0x112233.
unsigned long SystemColour(int index) {
    const COLORREF c = GetSysColor(index);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// One run of the program with its window.
struct Session {
    // The window is looked up from the running program, so program must stay declared before
    // window: members are initialised in the order of declaration, and destroyed in reverse.
    Session() : program(Process::Start(KAL_WIDEN(KAL_E2E_PROGRAM))), window(program) {}
    Process program;
    MainWindow window;
};

// Clicks Next and waits for the page. A failed ASSERT leaves only this helper; the calling test
// records the failure and runs on.
void Next(const MainWindow& window, int expected) {
    window.Click(ids::btNEXT);
    ASSERT_TRUE(window.WaitForPage(expected)) << "page " << window.Page();
}

// Cancel, and the confirmation it opens, checked for what every Cancel question shows.
Dialog AskCancel(const MainWindow& window) {
    window.Click(ids::btCANCEL);
    Dialog dialog = Dialog::WaitFor(window.ProcessId(), L"TMessageForm");
    // These checks are EXPECT and not ASSERT because a fatal assertion can only stand in a
    // function that returns void, and this one must hand the dialog back to be answered.
    EXPECT_EQ(dialog.Title(), L"WAARSCHUWING");
    const std::wstring message = dialog.Message();
    const std::wstring first = L"De installatie is niet voltooid.", second = L"Bent u zeker ?";
    const size_t at = message.find(first);
    EXPECT_NE(at, std::wstring::npos) << Narrow(message);
    // Without this guard a missing first line would make npos + 32 wrap round to 31, and substr
    // would throw on a shorter message or compare the wrong text.
    if (at != std::wstring::npos) {
        const std::wstring rest = message.substr(at + first.size());
        // Each usual form of line break is accepted, but nothing else: the second line must follow
        // at once and end the message.
        EXPECT_TRUE(rest == L"\r" + second || rest == L"\r\n" + second || rest == L"\n" + second)
            << "the two lines are not joined by a line break: " << Narrow(message);
    }
    const auto buttons = dialog.Buttons();
    EXPECT_EQ(buttons.size(), 2u);
    // The count check above does not stop the function, so the indexing needs its own guard.
    if (buttons.size() == 2) {
        EXPECT_EQ(buttons[0].id, IDYES);
        EXPECT_EQ(buttons[0].caption, L"&Yes");
        EXPECT_EQ(buttons[1].id, IDNO);
        EXPECT_EQ(buttons[1].caption, L"&No");
    }
    EXPECT_EQ(dialog.ShownIcon(), Icon::Question) << IconName(dialog.ShownIcon());
    EXPECT_TRUE(dialog.IsDefault(IDYES));
    // The focus is polled for up to five seconds, as it may arrive later than the dialog itself.
    // Focused can give null in the meantime, which counts as not yet.
    EXPECT_TRUE(WaitUntil(
        [&] {
            HWND focus = dialog.Focused();
            return focus && GetDlgCtrlID(focus) == IDYES;
        },
        Millis(5000)))
        << "Yes does not have the focus";
    return dialog;
}

// Next and Finish lie on top of each other and are both visible, so only InFront tells which one
// the user sees and can click.
void ExpectNextInFront(const MainWindow& window) {
    EXPECT_EQ(window.InFront(ids::btNEXT, ids::btFINISH), ids::btNEXT);
    EXPECT_TRUE(window.Visible(ids::btNEXT));
    EXPECT_TRUE(window.Enabled(ids::btNEXT));
    EXPECT_TRUE(window.Visible(ids::btCANCEL));
    EXPECT_TRUE(window.Enabled(ids::btCANCEL));
}

void ExpectAbortShown(const MainWindow& window) {
    // The page shows first; Cancel goes and Finish comes to the front just after it.
    ASSERT_TRUE(WaitUntil([&] {
        return window.Page() == Abort && !window.Visible(ids::btCANCEL) &&
               window.InFront(ids::btNEXT, ids::btFINISH) == ids::btFINISH;
    })) << "page " << window.Page();
    // Finish covers Next; Next itself is neither hidden nor disabled.
    EXPECT_TRUE(window.Visible(ids::btNEXT));
    EXPECT_TRUE(window.Enabled(ids::btNEXT));
    EXPECT_TRUE(window.Visible(ids::btFINISH));
}

TEST(Wizard, OpensOnStartWithNextInFrontAndCancelAtTheLeft) {
    Session run;
    const MainWindow& window = run.window;
    EXPECT_EQ(TextOf(window.Handle()), L"Programma - Setup");
    ASSERT_TRUE(window.WaitForPage(Start)) << "page " << window.Page();
    ExpectNextInFront(window);
    EXPECT_TRUE(window.Visible(ids::btFINISH)) << "Finish lies behind Next, it is not hidden";
    EXPECT_TRUE(window.Enabled(ids::btFINISH));
    RECT cancel{}, next{}, client{};
    GetWindowRect(window.Control(ids::btCANCEL), &cancel);
    GetWindowRect(window.Control(ids::btNEXT), &next);
    GetClientRect(window.Handle(), &client);
    // Turns the client rectangle, taken as two points, into screen coordinates, which
    // GetWindowRect already uses for the buttons. Before this call its left and top are 0, and the
    // comparisons below would depend on where the window stands.
    MapWindowPoints(window.Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_LT(cancel.right, next.left);
    // At the expected width of 535 the limit is 133 pixels, by integer division.
    EXPECT_LT(cancel.left - client.left, (client.right - client.left) / 4) << "Cancel is not at the left";
    EXPECT_EQ(client.right - client.left, 535);
    EXPECT_EQ(client.bottom - client.top, 392);
    window.Screenshot(ScreenshotPath(L"1-Start"));

    // The look as drawn on screen: white pages and strip, a grey bar under an etched line.
    Settle(window.Handle());
    const Image shot = Capture(window.Handle());
    RECT frame{};
    GetWindowRect(window.Handle(), &frame);
    // Takes client coordinates, while the captured image starts at the corner of the window's
    // frame. With the frame at 100 and the client area at 103, x = 60 reads image column 63.
    auto at = [&](int x, int y) { return shot.Pixel(client.left - frame.left + x, client.top - frame.top + y); };
    // White is fixed, but the bar's colours are asked from the system, so the test follows the
    // colour scheme in use. Rows 352 and 353 are neighbours: a line drawn one pixel too high or
    // too low fails.
    const struct {
        int x, y;
        unsigned long colour;
        const char* what;
    } pixels[] = {
        {60, 200, 0xFFFFFF, "the strip at the left"},
        {300, 200, 0xFFFFFF, "the page"},
        {300, 352, SystemColour(COLOR_BTNSHADOW), "the bar's etched line, dark row"},
        {300, 353, SystemColour(COLOR_BTNHIGHLIGHT), "the bar's etched line, light row"},
        {300, 375, SystemColour(COLOR_BTNFACE), "the bar"},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(at(p.x, p.y), p.colour) << p.what << std::hex << " 0x" << at(p.x, p.y);
}

TEST(Wizard, NextWalksPageByPageToProxySettings) {
    Session run;
    const MainWindow& window = run.window;
    Next(window, Locatie);
    EXPECT_NE(window.DriveSelection().find(L"(C:)"), std::wstring::npos) << Narrow(window.DriveSelection());
    // Every listed drive can be chosen, and the choice shows.
    const auto drives = window.DriveItems();
    // Going backwards leaves the first listed drive chosen at the end.
    for (auto drive = drives.rbegin(); drive != drives.rend(); ++drive) {
        const size_t at = drive->find(L":)");
        // The drive letter stands just before ":)". In "x (C:)" that is found at 4, so the letter
        // is at 3 and the bracket at 2. The test for at > 1 must come before the indexing, which
        // would otherwise run off the front of the text.
        ASSERT_TRUE(at != std::wstring::npos && at > 1 && (*drive)[at - 2] == L'(') << Narrow(*drive);
        window.SelectDrive((*drive)[at - 1]);
        EXPECT_EQ(window.DriveSelection(), *drive);
    }
    ExpectNextInFront(window);
    window.Screenshot(ScreenshotPath(L"2-Locatie"));
    Next(window, ProxySettings);
    ExpectNextInFront(window);
    // First showing of the proxy page: no proxy in use and both fields empty.
    EXPECT_FALSE(window.Checked(ids::PROXY_USE));
    EXPECT_EQ(window.Text(ids::PROXY_SERVER), L"");
    EXPECT_EQ(window.Text(ids::PROXY_POORT), L"");
    window.Screenshot(ScreenshotPath(L"3-ProxySettings"));
}

TEST(Wizard, CancelNotConfirmedChangesNothing) {
    Session run;
    const MainWindow& window = run.window;
    Next(window, Locatie);
    const struct {
        const char* how;
        void (*answer)(const Dialog&);
    } answers[] = {
        {"No", [](const Dialog& d) { d.Press(IDNO); }},
        {"Esc", [](const Dialog& d) { d.PressKey(VK_ESCAPE); }},
        {"close box", [](const Dialog& d) { d.Close(); }},
    };
    // All three refusals run in one session, so anything the first leaves behind shows up in the
    // next. The step to ProxySettings after the loop shows that the wizard still works.
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.how);
        const Dialog dialog = AskCancel(window);
        answer.answer(dialog);
        ASSERT_TRUE(dialog.WaitUntilGone()) << "the question stayed open";
        window.Sync();
        EXPECT_EQ(window.Page(), Locatie);
        ExpectNextInFront(window);
    }
    Next(window, ProxySettings);
}

TEST(Wizard, CancelConfirmedShowsAbortAndFinishEndsTheProgram) {
    const struct {
        const char* how;
        void (*answer)(const Dialog&);
    } answers[] = {
        {"Yes", [](const Dialog& d) { d.Press(IDYES); }},
        {"Enter, Yes being the default", [](const Dialog& d) { d.PressKey(VK_RETURN); }},
    };
    bool first = true;
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.how);
        // Each answer needs its own run, because a confirmed Cancel leads to Abort and Finish then
        // ends the program.
        Session run;
        const MainWindow& window = run.window;
        Next(window, Locatie);
        const Dialog dialog = AskCancel(window);
        answer.answer(dialog);
        ASSERT_TRUE(dialog.WaitUntilGone()) << "the question stayed open";
        ExpectAbortShown(window);
        // Both runs would write to the same path, so only the first takes the picture.
        if (first) window.Screenshot(ScreenshotPath(L"8-Abort"));
        first = false;
        window.Click(ids::btFINISH);
        EXPECT_TRUE(run.program.WaitForExit()) << "Finish did not end the program";
        EXPECT_EQ(run.program.ExitCode(), 0u);
    }
}

// Unlike Cancel, the close box must not ask. The test answers no dialog, so a question that kept
// the program open would make WaitForExit fail.
TEST(Wizard, CloseBoxEndsTheProgramWithoutAsking) {
    Session run;
    Next(run.window, Locatie);
    run.window.Close();
    EXPECT_TRUE(run.program.WaitForExit()) << "the close box did not end the program";
    EXPECT_EQ(run.program.ExitCode(), 0u);
}

TEST(Wizard, PortFieldTakesDigitsAndOneLeadingSign) {
    Session run;
    const MainWindow& window = run.window;
    Next(window, Locatie);
    Next(window, ProxySettings);
    // A sign counts as leading when nothing has been kept before it, wherever it stood in the
    // input. In "x+9 9" the x is dropped, so the plus is still in front and "+99" remains; in
    // "-12-3" the second minus comes after kept characters and is dropped, giving "-123".
    const struct {
        bool pasted;
        const wchar_t* input;
        const wchar_t* shown;
        const char* why;
    } cases[] = {
        {false, L"8080", L"8080", "digits"},
        {false, L"80ab8x0", L"8080", "letters are refused"},
        {false, L"-12-3", L"-123", "a second sign is refused"},
        {false, L"+5+", L"+5", "a plus sign only in front"},
        {false, L"1-2", L"12", "no sign after a digit"},
        {false, L"-+7", L"-7", "only one sign"},
        {false, L" 4.5,", L"45", "no spaces or separators"},
        {true, L"-1a2-3", L"-123", "pasted text is filtered the same way"},
        {true, L"x+9 9", L"+99", "a pasted sign after a refused letter is still in front"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The field is emptied first, since text left from the previous case would decide whether
        // a sign is still in front.
        window.SetText(ids::PROXY_POORT, L"");
        if (c.pasted)
            window.Paste(ids::PROXY_POORT, c.input);
        else
            window.Type(ids::PROXY_POORT, c.input);
        EXPECT_EQ(window.Text(ids::PROXY_POORT), c.shown) << Narrow(window.Text(ids::PROXY_POORT));
    }
}

}  // namespace
}  // namespace kal::e2e
