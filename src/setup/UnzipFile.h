#pragma once
// Unpacking one downloaded archive into its own folder with the window's zip component.
#include <string>

#include "zip/ZipMaster.h"

namespace kal {

// Unpacks the archive at archivePath (ANSI) into the folder that holds it and deletes it. A failed
// extraction raises kal::Exception "Unzip Error:<code>: <message>" (first piece translated) and
// keeps the archive; a deletion that fails is not reported.
void UnzipFile(zip::ZipMaster& zip, const std::string& archivePath);

}  // namespace kal
