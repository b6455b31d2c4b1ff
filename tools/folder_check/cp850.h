#pragma once
// Names as a Belgian or Dutch Windows reads them: OEM code page 850, whichever system the check
// runs on.
#include <string>
#include <string_view>

namespace kal::release {

std::string Cp850ToUtf8(std::string_view bytes);

}  // namespace kal::release
