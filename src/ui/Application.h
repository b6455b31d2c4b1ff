#pragma once
// The application object: COM for the GUI thread, the hidden window that stands for the program
// on the task bar, the title, the message loop, the screen cursor and the display of failures
// that no handler caught.
#include <windows.h>

#include <exception>
#include <string>

#include "sys/ansi_text.h"

namespace kal::ui {

enum class Cursor { Default, HourGlass };

// The message of a caught failure of any kind, as the user reads it: an Exception's own,
// Translate("Out of memory") for std::bad_alloc, the text of another standard exception, "Unknown
// failure" for anything else.
sys::AnsiText FailureMessage(std::exception_ptr failure);

class Application {
public:
    // Initialises COM (single-threaded apartment) and the common controls and creates the
    // application window. One at a time per process.
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one that exists, or nullptr.
    static Application* Current();

    // The task bar's text and the caption of every error box.
    void SetTitle(const sys::AnsiText& title);
    const sys::AnsiText& Title() const { return title_; }

    // The hidden window that owns the main window and the failure boxes.
    HWND Handle() const { return hwnd_; }

    // The first form created; closing it ends the loop. nullptr while there is none.
    HWND MainWindow() const { return mainWindow_; }
    void SetMainWindow(HWND hwnd);

    // Runs the message loop until Terminate (or the main window closes).
    void Run();
    // Handles the messages waiting now, then returns; for long work on the GUI thread. Once the
    // loop has been told to end, only paints (see PaintOnly).
    void ProcessMessages();
    // Paints what waits to be painted and drops the mouse and key input that came meanwhile, so
    // that it is not acted on later: for long work that takes no input.
    void PaintOnly();
    void Terminate();
    bool Terminated() const { return terminated_; }

    void SetScreenCursor(Cursor cursor);
    Cursor ScreenCursor() const { return cursor_; }

    // For a failure caught at a window's door: kal::EAbort shows nothing, anything else its
    // message in an error box owned by the application window (other windows disabled meanwhile).
    void HandleException(std::exception_ptr failure);
    void ShowException(const sys::AnsiText& message);

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    bool Dispatch(MSG& msg);

    bool comInitialised_ = false;
    HWND hwnd_ = nullptr;
    HWND mainWindow_ = nullptr;
    sys::AnsiText title_;
    bool terminated_ = false;
    Cursor cursor_ = Cursor::Default;
};

}  // namespace kal::ui
