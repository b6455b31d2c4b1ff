#include "setup/UnzipFile.h"

#include "i18n/translate.h"
#include "setup/messages.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/text.h"

namespace kal {

void UnzipFile(zip::ZipMaster& zip, const sys::AnsiText& archivePath) {
    const std::string archive = sys::AnsiToUtf8(archivePath);
    zip.ExtrBaseDir = sys::Utf8ToAnsi(sys::ParentFolder(archive));
    zip.SetZipFileName(archivePath);
    zip.Extract();
    const int code = zip.ErrorCode();
    if (code != 0) throw Exception((TranslateAnsi(msg::UNZIP_ERROR) + std::to_string(code) + ": " + zip.ErrorMessage()).Bytes());
    sys::DeleteFileAt(archive);
}

}  // namespace kal
