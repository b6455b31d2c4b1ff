// The data step's price for keeping the shop's data safe: a re-install over a data set of many
// small files against the first install of the same set, each the whole step on the disk (what
// ended runs left, the backup, the unpacking by the zip library, the record), and, natively, the
// number of flushes that the re-install asks of the disk.
//   reinstall_bench LIBRARY ARCHIVE WORK PASSWORD ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/DataStep.h"
#include "sys/exception.h"
#include "sys/file.h"
#include "sys/path.h"
#include "sys/sha256.h"
#include "sys/text.h"
#include "zip/ZipMaster.h"

#ifndef _WIN32
#include "sys/file_observer.h"

namespace {
bool g_counting = false;
long g_flushes = 0, g_changes = 0;
}  // namespace

extern "C" void kal_sys_file_changed(const kal::sys::FileChangeReport* report) {
    if (!g_counting) return;
    ++g_changes;
    if (report->change == kal::sys::FileChange::Flush || (report->change == kal::sys::FileChange::Move && report->durable))
        ++g_flushes;
}
#endif

namespace fs = std::filesystem;
using namespace kal;

namespace {

double RunStep(const std::string& library, const std::string& archive, const std::string& location, const std::string& password) {
    const std::string data = sys::JoinPath(location, "DATA");
    sys::ForceDirectories(data);
    zip::ZipMaster zip;
    zip.DLLDirectory = sys::Utf8ToAnsi(std::string(sys::ParentFolder(library)));
    zip.LibraryDigest = sys::Sha256HexOfFile(library);
    zip.Password = password;
    const std::string downloaded = sys::JoinPath(data, "data.zip");
    DataStep step(data);
    const auto start = std::chrono::steady_clock::now();
    step.Recover();
    // As the download leaves it; not timed.
    const auto copyStart = std::chrono::steady_clock::now();
    if (!sys::CopyToNew(archive, downloaded)) throw Exception("cannot copy " + archive);
    const auto copyEnd = std::chrono::steady_clock::now();
    step.Install(zip, sys::Utf8ToAnsi(downloaded));
    step.FoldersMessage();
    step.Told();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>((end - start) - (copyEnd - copyStart)).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: reinstall_bench LIBRARY ARCHIVE WORK PASSWORD ROUNDS\n");
        return 2;
    }
    const std::string library = argv[1], archive = argv[2], work = argv[3], password = argv[4];
    const int rounds = std::max(1, std::atoi(argv[5]));
    std::vector<double> first, again;
    try {
        for (int round = 0; round < rounds; ++round) {
            const std::string location = sys::JoinPath(work, "location");
            std::error_code ignored;
            fs::remove_all(location, ignored);
            first.push_back(RunStep(library, archive, location, password));
#ifndef _WIN32
            g_counting = true;
            g_flushes = g_changes = 0;
#endif
            again.push_back(RunStep(library, archive, location, password));
#ifndef _WIN32
            g_counting = false;
#endif
            fs::remove_all(location, ignored);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "reinstall_bench: %s\n", e.Message().c_str());
        return 1;
    }
    const double a = Median(first), b = Median(again);
    std::printf("first install  %7.3f s (median of %d)\nre-install     %7.3f s\n", a, rounds, b);
#ifndef _WIN32
    std::printf("reinstall: first_s=%.3f reinstall_s=%.3f ratio=%.2f flushes=%ld changes=%ld\n", a, b, b / a, g_flushes, g_changes);
#else
    std::printf("reinstall: first_s=%.3f reinstall_s=%.3f ratio=%.2f\n", a, b, b / a);
#endif
    return 0;
}
