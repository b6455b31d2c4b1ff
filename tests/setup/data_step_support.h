#pragma once
// What the tests of the data step share: files made and read through the file layer, the test
// volumes, the data archive that Info-ZIP zip made at build time, and one run of the step as the
// installer runs it.
#include <functional>
#include <string>
#include <vector>

#include "setup/DataBackup.h"
#include "zip/ZipMaster.h"

namespace kal::test {

// Build paths are Linux paths; under wine the program sees the Linux root as drive Z:.
std::string HostPath(std::string path);
// folder + separator + name, the name given with "/" between its parts.
std::string In(const std::string& folder, std::string name);

// Through the file layer, which takes paths of any length; folders are made as needed.
void Put(const std::string& path, const std::string& content);
// "(missing)" where there is no file.
std::string Get(const std::string& path);

// A new empty folder for one test, below the system's temporary folder.
std::string FreshFolder(const std::string& name);
// A data location on the test volumes (tools/test-volumes.sh), emptied but for the mount points:
// location/DATA/<volume> is one where volume is given.
std::string FreshVolumeLocation(const std::string& relative, const std::string& volume = "");

// An entry of the extraction's plan that writes content.
zip::ZipMaster::PlannedFile Planned(const std::string& name, const std::string& content);

// The backup folders beside the data folder of location, by name.
std::vector<std::string> Backups(const std::string& location);

// The data archive (tests/setup/make_data_step_archive.sh) and the files it holds, by their names
// in the archive.
std::string Archive();
// The same archive, but for one bit of KLANT.DAT's CRC: the unpacking fails after GLOBAL/WINKEL.DAT.
std::string DamagedArchive();
// BIG/ARCHIEF.DAT (2,000,000 bytes) and NIEUW.DAT.
std::string RoomArchive();
std::string ArchiveFile(const std::string& name);
extern const std::vector<std::string> kArchiveFiles;

// The zip component set up as the installer sets it up, with the library built alongside.
void SetUpZip(zip::ZipMaster& zip);

// One data step at location as the installer runs it: what ended runs left, the archive as the
// download leaves it, the unpacking; then the texts of its boxes, and the user closes them.
struct StepRun {
    std::string failure;  // the message of the Abort page, if it ended there
    std::string notBack;  // the error box after it
    std::string folders;  // the information box
    // Every backup folder that a box of the run named.
    std::vector<std::string> Named() const;
};
// prepare may set up the zip component further (its events).
StepRun RunDataStep(const std::string& location, const std::string& archive = Archive(),
                    const std::function<void(zip::ZipMaster&)>& prepare = {});

}  // namespace kal::test
