#pragma once
// Unpacking one downloaded archive into its own folder with the window's zip component.
#include <string>

#include "sys/ansi_text.h"
#include "zip/ZipMaster.h"

namespace kal {

// Unpacks the archive at archivePath into the folder that holds it and deletes it. A failed
// extraction raises kal::Exception "Unzip Error:<code>: <message>" (first piece translated) and
// keeps the archive; a deletion that fails is not reported.
void UnzipFile(zip::ZipMaster& zip, const sys::AnsiText& archivePath);

}  // namespace kal
