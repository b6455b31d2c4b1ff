// Times the unpacking of two archives by DelZip179.dll and by three common tools, each run in a
// fresh process (so that its peak RSS is its own), alternating tools round by round. Beside them
// the floors: the big entry's data inflated by zlib alone on one thread (decrypted beforehand, no
// CRC, nothing written), and a bare loop that makes the small archive's folders and files. The
// library also unpacks the big file from an archive without encryption.
//   unzip_bench BIG.zip BIG-PLAIN.zip SMALL.zip SMALL.list PASSWORD OUTDIR ROUNDS
//   unzip_bench --extract ARCHIVE OUTDIR PASSWORD     (one run of the library, used by the above)
//   unzip_bench --bare LISTING OUTDIR                 (one run of the bare loop)
// LISTING: the small archive's entries in its order, one per line: "D name/" or "F size name".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dzapi/dz_api.h"
#include "ziplib/entry_decoder.h"
#include "zipreader/byte_source.h"
#include "zipreader/zip_directory.h"

namespace {

namespace fs = std::filesystem;

int32_t DZ_CALL Report(void* context, const DZ_Report* r) {
    if (r->kind == DZ_REPORT_TOTAL) *static_cast<int64_t*>(context) = r->value;
    if (r->kind == DZ_REPORT_MESSAGE && r->value != 0) std::fprintf(stderr, "%s\n", r->text);
    return 0;
}

int ExtractWithLibrary(const char* archive, const char* out, const char* password) {
    void* lib = dlopen(KAL_ZIPLIB_DLL, RTLD_NOW);
    if (!lib) return 2;
    auto unz = reinterpret_cast<DZ_UnzExecFn>(dlsym(lib, "DZ_UnzExec"));
    int64_t total = 0;
    DZ_UnzParams p{};
    p.size = sizeof p;
    p.archive_path = archive;
    p.base_dir = out;
    p.options = DZ_OPT_DIRNAMES | DZ_OPT_OVERWRITE;
    p.password = password;
    p.report = &Report;
    p.context = &total;
    const int32_t r = unz(&p);
    dlclose(lib);
    return r < 0 ? 1 : 0;
}

// Makes the folders and writes the files of the listing, as plainly as the system allows.
int BareLoop(const char* listing, const std::string& out) {
    struct Item {
        bool folder;
        size_t size;
        std::string path;
    };
    std::vector<Item> items;
    size_t largest = 0;
    std::ifstream in(listing);
    for (std::string kind; in >> kind;) {
        Item item{kind == "D", 0, {}};
        if (!item.folder) in >> item.size;
        in.get();
        std::string name;
        std::getline(in, name);
        item.path = out + "/" + name;
        largest = std::max(largest, item.size);
        items.push_back(std::move(item));
    }
    const std::vector<char> data(largest, 'x');
    for (const Item& item : items) {
        if (item.folder) {
            if (mkdir(item.path.c_str(), 0755) != 0) return 1;
            continue;
        }
        const int fd = open(item.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        const bool written = write(fd, data.data(), item.size) == static_cast<ssize_t>(item.size);
        if (close(fd) != 0 || !written) return 1;
    }
    return 0;
}

// The best time of zlib alone inflating the big archive's one file, its data decrypted and in
// memory beforehand, into a buffer of the library's size.
double InflateOnlySeconds(const std::string& archive, const std::string& password, int rounds) {
    using namespace kal::zipreader;
    FileSource source(archive);
    const Directory directory = ReadDirectory(source);
    const Entry& e = directory.entries.front();
    const uint64_t at = LocateData(source, e, directory.directoryOffset);
    std::optional<kal::ziplib::ZipDecrypter> keys = kal::ziplib::TryPassword(source, e, at, password);
    if (!keys || e.method != kMethodDeflated) {
        std::fprintf(stderr, "the big archive's first entry is not encrypted with the password and deflated\n");
        std::exit(1);
    }
    std::vector<unsigned char> data(e.compressedSize - 12);
    source.ReadAt(at + 12, data.data(), data.size());
    keys->Decrypt(data.data(), data.size());
    std::vector<unsigned char> buffer(256 * 1024);
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = data.data();
        z.avail_in = static_cast<uInt>(data.size());  // below 4 GiB in this benchmark
        uint64_t produced = 0;
        const auto start = std::chrono::steady_clock::now();
        int r = Z_OK;
        while (r == Z_OK) {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            r = inflate(&z, Z_NO_FLUSH);
            produced += buffer.size() - z.avail_out;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        inflateEnd(&z);
        if (r != Z_STREAM_END || produced != e.size) {
            std::fprintf(stderr, "inflating the big entry alone failed\n");
            std::exit(1);
        }
    }
    return best;
}

struct Sample {
    double seconds;
    long peakKiB;
};

Sample RunProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", argv[0].c_str());
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

uint64_t UnpackedBytes(const fs::path& dir) {
    uint64_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

struct Tool {
    const char* name;
    std::vector<std::string> (*command)(const std::string& archive, const std::string& out, const std::string& pw);
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--extract") return ExtractWithLibrary(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::string(argv[1]) == "--bare") return BareLoop(argv[2], argv[3]);
    if (argc != 8) {
        std::fprintf(stderr, "usage: unzip_bench BIG.zip BIG-PLAIN.zip SMALL.zip SMALL.list PASSWORD OUTDIR ROUNDS\n");
        return 2;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string bigPlain = argv[2];
    const std::string listing = argv[4];
    const std::string password = argv[5];
    const fs::path out = argv[6];
    const int rounds = std::max(1, std::atoi(argv[7]));
    static std::string selfPath;
    selfPath = self;
    const Tool tools[] = {
        {"ours", [](const std::string& a, const std::string& o, const std::string& pw) {
             return std::vector<std::string>{selfPath, "--extract", a, o, pw};
         }},
        {"unzip", [](const std::string& a, const std::string& o, const std::string& pw) {
             return std::vector<std::string>{"unzip", "-o", "-q", "-P", pw, a, "-d", o};
         }},
        {"7z", [](const std::string& a, const std::string& o, const std::string& pw) {
             return std::vector<std::string>{"7z", "x", "-y", "-bso0", "-bsp0", "-p" + pw, "-o" + o, a};
         }},
        {"bsdtar", [](const std::string& a, const std::string& o, const std::string& pw) {
             return std::vector<std::string>{"bsdtar", "-x", "--passphrase", pw, "-f", a, "-C", o};
         }},
    };
    constexpr size_t kTools = sizeof tools / sizeof tools[0];

    double best[2][kTools];
    long peak[2][kTools] = {};
    uint64_t bytes[2] = {};
    double bare = 1e30, plain = 1e30;
    long plainPeak = 0;
    const std::string archives[2] = {argv[1], argv[3]};
    auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        sync();
    };
    for (int a = 0; a < 2; ++a) {
        for (size_t t = 0; t < kTools; ++t) best[a][t] = 1e30;
        for (int round = 0; round < rounds; ++round) {
            for (size_t t = 0; t < kTools; ++t) {
                fresh();
                const Sample s = RunProcess(tools[t].command(archives[a], out.string(), password));
                best[a][t] = std::min(best[a][t], s.seconds);
                peak[a][t] = std::max(peak[a][t], s.peakKiB);
                if (t == 0 && round == 0) bytes[a] = UnpackedBytes(out);
            }
            fresh();
            if (a == 0) {
                const Sample s = RunProcess(tools[0].command(bigPlain, out.string(), password));
                plain = std::min(plain, s.seconds);
                plainPeak = std::max(plainPeak, s.peakKiB);
            } else {
                bare = std::min(bare, RunProcess({self, "--bare", listing, out.string()}).seconds);
            }
        }
        fs::remove_all(out);
        for (size_t t = 0; t < kTools; ++t)
            std::printf("%s %-6s %8.1f MB/s  %6.2f s  peak %6.1f MiB\n", a == 0 ? "big  " : "small", tools[t].name,
                        bytes[a] / 1e6 / best[a][t], best[a][t], peak[a][t] / 1024.0);
        if (a == 0)
            std::printf("big   ours without encryption %8.1f MB/s  %6.2f s  peak %6.1f MiB\n", bytes[0] / 1e6 / plain,
                        plain, plainPeak / 1024.0);
        else
            std::printf("small bare   %8.1f MB/s  %6.2f s\n", bytes[1] / 1e6 / bare, bare);
        std::fflush(stdout);
    }
    const double inflateOnly = InflateOnlySeconds(archives[0], password, rounds);
    std::printf("big   inflate-only %6.1f MB/s  %6.2f s\n", bytes[0] / 1e6 / inflateOnly, inflateOnly);
    // Ratios of speeds are the inverse ratios of times for the same bytes.
    const double smallBest = std::min({best[1][1], best[1][2], best[1][3]});
    std::printf("unzip: ratio_vs_unzip=%.2f ratio_vs_7z=%.2f ratio_vs_bsdtar=%.2f small_files_ratio_vs_best=%.2f "
                "inflate_only_mbs=%.1f ratio_to_inflate_only=%.2f unencrypted_ratio_to_inflate_only=%.2f "
                "small_files_ratio_to_bare_loop=%.2f peak_rss_mib=%.1f\n",
                best[0][1] / best[0][0], best[0][2] / best[0][0], best[0][3] / best[0][0], smallBest / best[1][0],
                bytes[0] / 1e6 / inflateOnly, inflateOnly / best[0][0], inflateOnly / plain, best[1][0] / bare,
                std::max({peak[0][0], peak[1][0], plainPeak}) / 1024.0);
    return 0;
}
