#pragma once
// Failures inside the library carry the boundary's code with their message, so that the exports
// can hand both to the caller unchanged.
#include <string>

#include "sys/exception.h"
#include "dzapi/dz_api.h"

namespace kal::zipreader {

class ZipError : public Exception {
public:
    ZipError(int code, const std::string& message) : Exception(message), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

}  // namespace kal::zipreader
