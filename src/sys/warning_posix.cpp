/*
 * Prints the caption and the text to stderr as one line.
 */
#include "sys/warning.h"

#include <cstdio>

namespace kal::sys {

void ShowWarningBox(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace kal::sys
