#include "setup/UnzipFile.h"

#include "i18n/translate.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

void UnzipFile(zip::ZipMaster& zip, const std::string& archivePath) {
    const std::string archive = sys::AnsiToUtf8(archivePath);
    zip.ExtrBaseDir = sys::Utf8ToAnsi(sys::ParentFolder(archive));
    zip.SetZipFileName(archivePath);
    zip.Extract();
    const int code = zip.ErrorCode();
    if (code != 0) {
        const std::u16string message =
            Translate(msg::UNZIP_ERROR) + sys::AnsiToUtf16(std::to_string(code) + ": " + zip.ErrorMessage());
        throw Exception(sys::Utf16ToAnsi(message));
    }
    sys::DeleteFileAt(archive);
}

}  // namespace kal
