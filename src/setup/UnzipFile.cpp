#include "setup/UnzipFile.h"

#include "i18n/translate.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/text.h"

namespace kal {

void UnzipFile(zip::ZipMaster& zip, const std::string& archivePath) {
    const size_t slash = archivePath.rfind('\\');
    zip.ExtrBaseDir = slash == std::string::npos ? std::string() : archivePath.substr(0, slash + 1);
    zip.SetZipFileName(archivePath);
    zip.Extract();
    const int code = zip.ErrorCode();
    if (code != 0) {
        const std::u16string message =
            Translate(msg::UNZIP_ERROR) + sys::AnsiToUtf16(std::to_string(code) + ": " + zip.ErrorMessage());
        throw Exception(sys::Utf16ToAnsi(message));
    }
    sys::DeleteFileAt(sys::AnsiToUtf8(archivePath));
}

}  // namespace kal
