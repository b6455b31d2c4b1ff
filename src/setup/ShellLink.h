#pragma once
// A shortcut file described by nine properties, written and read through the shell's own link
// object. COM must be initialised on the calling thread; the component leaves that to its caller.
#include <cstdint>
#include <string>

#include "sys/ansi_text.h"
#include "sys/exception.h"

namespace kal {

enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

// A failure of the shell link object, with the system's code (an HRESULT).
class EShellLinkError : public Exception {
public:
    EShellLinkError(const std::string& message, int32_t errorCode) : Exception(message), ErrorCode(errorCode) {}
    int32_t ErrorCode;
};

class TShellLink {
public:
    // The owner frees the component; it is kept only so that the owner can be asked for.
    explicit TShellLink(void* owner = nullptr) : owner_(owner) {}

    void* Owner() const { return owner_; }

    // Writes LinkFile from the properties. An empty WorkingDirectory is filled with the folder
    // part of ProgramFile (up to and including its last backslash or colon) and keeps that value
    // once the file is saved. Raises EShellLinkError; on failure no property has changed.
    void Write();
    // Fills every property but LinkFile from the link file LinkFile. Texts are cut at 256
    // characters; a show command other than 1, 3 or 6 leaves WindowState as it was.
    // Raises EShellLinkError; on failure no property has changed.
    void Read();

    // Texts in the system's ANSI code page.
    sys::AnsiText Arguments;
    sys::AnsiText Description;
    sys::AnsiText IconFile;  // empty: no icon location is set
    sys::AnsiText ProgramFile;
    sys::AnsiText LinkFile;  // full name, extension included
    sys::AnsiText WorkingDirectory;
    uint32_t IconIndex = 0;  // the shell's signed index, bit for bit
    uint16_t HotKey = 0;     // the shell's hotkey word: virtual key low, modifiers high
    TWindowState WindowState = TWindowState::wsNormal;

private:
    void* owner_;
};

}  // namespace kal
