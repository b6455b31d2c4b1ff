/*
 * Sets up, runs and inspects the data step on real folders for the tests. A test prepares a
 * location, fills it with Put, and hands it to RunDataStep, which copies an archive into DATA,
 * unpacks it and returns the texts the user would have seen. Get and Backups then read the disk
 * for comparison. Build paths pass through HostPath once, and In appends names to the result.
 */
#include "setup/data_step_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <zlib.h>

#include "setup/DataStep.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/sha256.h"
#include "sys/text.h"

namespace kal::test {

namespace fs = std::filesystem;

std::string HostPath(std::string path) {
#ifdef _WIN32
    // "/tmp/a" becomes "Z:\tmp\a"; a second pass would put another drive in front.
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
#else
    return path;
#endif
}

std::string In(const std::string& folder, std::string name) {
    // Only name is converted; folder must already use the host's separators.
    std::replace(name.begin(), name.end(), '/', sys::kPathSeparator);
    return sys::JoinPath(std::string(sys::WithoutTrailingSeparator(folder)), name);
}

void Put(const std::string& path, const std::string& content) {
    // A failed ASSERT leaves only Put, so the calling test runs on without the file.
    ASSERT_TRUE(sys::ForceDirectories(std::string(sys::ParentFolder(path)))) << path;
    sys::File::Open(path, sys::FileMode::CreateWrite).Write(content.data(), content.size());
}

std::string Get(const std::string& path) {
    if (!sys::FileExists(path)) return "(missing)";
    sys::File file = sys::File::Open(path, sys::FileMode::OpenRead);
    std::string content(file.Size(), '\0');
    file.ReadExact(content.data(), content.size());
    return content;
}

std::string FreshFolder(const std::string& name) {
    // GoogleTest's seed is 0 unless tests are shuffled, so the same name can give the same folder
    // again and old content has to go first.
    const fs::path folder = fs::temp_directory_path() / (name + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder.string();
}

std::string FreshVolumeLocation(const std::string& relative, const std::string& volume) {
    const std::string location = In(HostPath(KAL_TEST_VOLUMES), relative);
    const fs::path data = fs::path(In(location, "DATA"));
    // Mount points cannot be removed, so each level is emptied around them: with volume "OTHER",
    // DATA/GLOBAL goes, while DATA/OTHER stays and loses its content. location and DATA must
    // exist, or the iterators throw.
    for (const auto& item : fs::directory_iterator(location))
        if (item.path().filename() != "DATA") fs::remove_all(item.path());
    for (const auto& item : fs::directory_iterator(data))
        if (item.path().filename() != volume) fs::remove_all(item.path());
    if (!volume.empty())
        for (const auto& item : fs::directory_iterator(data / volume)) fs::remove_all(item.path());
    return location;
}

zip::ZipMaster::PlannedFile Planned(const std::string& name, const std::string& content) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    return {name, content.size(), static_cast<uint32_t>(crc)};
}

std::vector<std::string> Backups(const std::string& location) {
    std::vector<std::string> found;
    for (const sys::FolderItem& item : sys::ListFolder(location))
        if (item.folder && item.name.rfind("DATA.bak-", 0) == 0) found.push_back(sys::JoinPath(location, item.name));
    // Tests take the last name for the newest backup, so they depend on this order.
    std::sort(found.begin(), found.end());
    return found;
}

std::string Archive() { return In(HostPath(KAL_DATA_STEP_FIXTURE), "data.zip"); }

std::string DamagedArchive() { return In(HostPath(KAL_DATA_STEP_FIXTURE), "damaged.zip"); }

std::string RoomArchive() { return In(HostPath(KAL_DATA_STEP_FIXTURE), "room.zip"); }

std::string ArchiveFile(const std::string& name) { return Get(In(HostPath(KAL_DATA_STEP_FIXTURE), "tree/" + name)); }

const std::vector<std::string> kArchiveFiles{"GLOBAL/WINKEL.DAT", "KLANT.DAT", "ORDERS.DAT", "OTHER/FOTO.DAT", "GROOT.DAT", "NIEUW.DAT"};

void SetUpZip(zip::ZipMaster& zip) {
    const std::string library = HostPath(KAL_REAL_LIBRARY);
    zip.DLLDirectory = sys::Utf8ToAnsi(std::string(sys::ParentFolder(library)));
    zip.LibraryDigest = sys::Sha256HexOfFile(library);
    zip.Password = KAL_TEST_PASSWORD;
}

std::vector<std::string> StepRun::Named() const {
    std::vector<std::string> named;
    // A folder stands on a line of its own, while the sentences around it contain spaces. A
    // location with a space in its path would therefore be missed, and a folder in both texts is
    // listed twice.
    for (const std::string* text : {&notBack, &folders}) {
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);)
            if (line.find("DATA.bak-") != std::string::npos && line.find(' ') == std::string::npos) named.push_back(line);
    }
    return named;
}

StepRun RunDataStep(const std::string& location, const std::string& source, const std::function<void(zip::ZipMaster&)>& prepare) {
    StepRun run;
    const std::string data = In(location, "DATA");
    sys::ForceDirectories(data);
    DataStep step(data);
    zip::ZipMaster zip;
    SetUpZip(zip);
    // Runs last, so it can override what SetUpZip set.
    if (prepare) prepare(zip);
    try {
        // Recover comes before the copy: when it throws because an earlier backup cannot be put
        // back, nothing new is unpacked.
        step.Recover();
        const std::string archive = In(data, "data.zip");
        sys::DeleteFileAt(archive);
        if (!sys::CopyToNew(source, archive)) throw Exception("Cannot copy the archive. " + sys::LastErrorText());
        step.Install(zip, sys::Utf8ToAnsi(archive));
    } catch (const Exception& e) {
        run.failure = e.Message();
    }
    run.notBack = step.NotBackMessage().Bytes();
    run.folders = step.FoldersMessage().Bytes();
    // Told comes after the texts are read and marks the folders as named; without it the next run
    // names them again.
    step.Told();
    return run;
}

}  // namespace kal::test
