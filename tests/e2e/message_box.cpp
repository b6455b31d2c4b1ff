// Shows one standard message box, with the icon named on the command line, and exits with the
// box's result: a known window for checking how the driver reads and answers message boxes.
// With "exit" it ends at once, as a program that fails at start.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && !std::strcmp(argv[1], "exit")) return 3;
    UINT icon = 0;
    if (argc > 1 && !std::strcmp(argv[1], "error")) icon = MB_ICONERROR;
    if (argc > 1 && !std::strcmp(argv[1], "warning")) icon = MB_ICONWARNING;
    if (argc > 1 && !std::strcmp(argv[1], "information")) icon = MB_ICONINFORMATION;
    if (argc > 1 && !std::strcmp(argv[1], "question")) icon = MB_ICONQUESTION;
    return MessageBoxA(nullptr, "Eerste regel\nTweede regel", "Titel van het venster", MB_OK | MB_SYSTEMMODAL | icon);
}
