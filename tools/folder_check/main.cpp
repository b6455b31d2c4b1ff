// Checks a download folder against a built Setup.exe before it goes on the server: the library is
// the one whose digest the installer pins, and the installer can unpack every archive.
//   check_folder FOLDER SETUP_EXE
// One line per file, then the total; exits 1 on any problem, 2 on wrong use.
#include <cstdio>
#include <string>

#include "archive_check.h"
#include "installer_settings.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/sha256.h"

using namespace kal::release;

namespace {

// The folders that the installer unpacks each archive into, at their shortest (drive C:, the
// default data location), for the path lengths.
struct Archive {
    const char* name;
    const char* base;
};
constexpr Archive kArchives[] = {
    {"main.zip", "C:\\MORVANTE\\"},
    {"upgrade.zip", "C:\\MORVANTE\\"},
    {"data.zip", "C:\\MORVANTE\\DATA\\"},
};

std::string Grouped(unsigned long long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: check_folder FOLDER SETUP_EXE\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    int problems = 0;
    auto problem = [&](const std::string& file, const std::string& reason) {
        std::printf("%s: PROBLEM: %s\n", file.c_str(), reason.c_str());
        ++problems;
    };

    InstallerSettings settings;
    try {
        settings = ReadInstallerSettings(argv[2]);
    } catch (const kal::Exception& e) {
        std::printf("Setup.exe: PROBLEM: %s\n", e.what());
        return 1;
    }
    std::printf("Setup.exe: downloads from %s\n", settings.downloadBaseUrl.c_str());

    const std::string library = folder + "DelZip179.dll";
    if (!kal::sys::FileExists(library)) {
        problem("DelZip179.dll", "missing");
    } else {
        try {
            const std::string digest = kal::sys::Sha256HexOfFile(library);
            if (digest == settings.zipLibraryDigest)
                std::printf("DelZip179.dll: ok, its SHA-256 is the one Setup.exe pins\n");
            else
                problem("DelZip179.dll", "its SHA-256 is " + digest + ", Setup.exe pins " + settings.zipLibraryDigest +
                                             ": the installer would refuse it as damaged or forged");
        } catch (const kal::Exception& e) {
            problem("DelZip179.dll", e.what());
        }
    }

    unsigned long long entries = 0, bytes = 0;
    for (const Archive& a : kArchives) {
        const std::string path = folder + a.name;
        if (!kal::sys::FileExists(path)) {
            problem(a.name, "missing");
            continue;
        }
        const ArchiveReport report = CheckArchive(path, settings.archivePassword, a.base);
        for (const std::string& reason : report.problems) problem(a.name, reason);
        if (report.problems.empty())
            std::printf("%s: ok, %s %s, %s bytes unpacked\n", a.name, Grouped(report.entries).c_str(),
                        report.entries == 1 ? "entry" : "entries", Grouped(report.bytes).c_str());
        for (const std::string& note : report.notes) std::printf("%s: note: %s\n", a.name, note.c_str());
        entries += report.entries;
        bytes += report.bytes;
    }
    std::printf("total: %s entries, %s bytes unpacked; %s\n", Grouped(entries).c_str(), Grouped(bytes).c_str(),
                problems == 0 ? "no problems" : (std::to_string(problems) + (problems == 1 ? " problem" : " problems")).c_str());
    return problems == 0 ? 0 : 1;
}
