#pragma once
// The one error carrier between the installer's parts: an exception with one message, an 8-bit
// text in the system's ANSI code page (UTF-8 on the native build). The system layer is the
// exception: it speaks UTF-8, as its paths do, and whoever takes one of its messages into a
// message of the installer converts it there, once.
#include <exception>
#include <stdexcept>
#include <string>

#include "sys/ansi_text.h"

namespace kal {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    explicit Exception(const char* message) : std::runtime_error(message) {}
    explicit Exception(const sys::AnsiText& message) : std::runtime_error(message.Bytes()) {}
    std::string Message() const { return what(); }
};

// A silent abort: the application object shows nothing for it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

}  // namespace kal
