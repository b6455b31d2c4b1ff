// The driver's reading of standard message boxes, against boxes of known content: a wrong icon
// reading would let the installer's error box tests pass whatever the box shows.
#include <gtest/gtest.h>

#include "driver.h"
#include "sys/exception.h"

namespace kal::e2e {
namespace {

// Two macros are needed because an argument next to ## is not expanded: KAL_WIDEN first turns
// KAL_E2E_MESSAGE_BOX into its string literal, then KAL_WIDEN2 puts the L in front. KAL_WIDEN2
// alone would yield the name LKAL_E2E_MESSAGE_BOX.
#define KAL_WIDEN2(x) L##x
#define KAL_WIDEN(x) KAL_WIDEN2(x)

TEST(Driver, ReadsAndAnswersMessageBoxes) {
    const struct {
        const wchar_t* argument;
        Icon icon;
    } boxes[] = {
        {L"error", Icon::Error},
        {L"warning", Icon::Warning},
        {L"information", Icon::Information},
        {L"question", Icon::Question},
        {L"none", Icon::None},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(IconName(box.icon));
        // Each box gets its own process. When an ASSERT below returns early, the destructor kills
        // the program, so no box stays on the screen.
        Process program = Process::Start(KAL_WIDEN(KAL_E2E_MESSAGE_BOX), {}, box.argument);
        const Dialog dialog = Dialog::WaitFor(program.Id(), L"#32770");
        EXPECT_EQ(dialog.Title(), L"Titel van het venster");
        EXPECT_EQ(dialog.Message(), L"Eerste regel\nTweede regel");
        const auto buttons = dialog.Buttons();
        // Fatal, because buttons[0] below must not be read from an empty list.
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].id, IDOK);
        EXPECT_EQ(buttons[0].caption, L"OK");
        EXPECT_EQ(dialog.ShownIcon(), box.icon) << IconName(dialog.ShownIcon());
        dialog.Press(IDOK);
        ASSERT_TRUE(program.WaitForExit());
        EXPECT_EQ(program.ExitCode(), static_cast<DWORD>(IDOK));
    }
}

TEST(Driver, FailsClearlyWhenTheWindowDoesNotAppear) {
    const struct {
        const wchar_t* argument;
        const char* reason;
    } cases[] = {
        {L"exit", "exit code 3"},
        {L"error", "did not appear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Process program = Process::Start(KAL_WIDEN(KAL_E2E_MESSAGE_BOX), {}, c.argument);
        try {
            // Two seconds instead of the default twenty: the "error" program shows a message box
            // and keeps running, so that case has to sit out the whole timeout.
            MainWindow window(program, Millis(2000));
            ADD_FAILURE() << "found a main window";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace kal::e2e
