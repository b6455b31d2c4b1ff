// The small-file benchmark on Windows, run under wine32 by bench/unzip/run.sh --wine32: the
// shipped DelZip179.dll unpacks an archive, or a bare loop makes the same folders and creates,
// writes and closes the same files (same names, same sizes): the floor for any unpacker on this
// system. Each run prints its own seconds, timed inside the process so that wine's start-up
// does not count.
//   unzip_wine_bench library DLL ARCHIVE OUTDIR PASSWORD
//   unzip_wine_bench bare LISTING OUTDIR
// LISTING: the archive's entries in its order, one per line: "D name/" or "F size name".
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dzapi/dz_api.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int32_t DZ_CALL Report(void*, const DZ_Report* r) {
    if (r->kind == DZ_REPORT_MESSAGE && r->value != 0) std::fprintf(stderr, "%s\n", r->text);
    return 0;
}

int Library(const std::string& dll, const std::string& archive, const std::string& out, const std::string& password) {
    const double start = Now();
    HMODULE lib = LoadLibraryW(Wide(dll).c_str());
    if (!lib) return 2;
    auto unz = reinterpret_cast<DZ_UnzExecFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DZ_UnzExec")));
    if (!unz) return 2;
    DZ_UnzParams p{};
    p.size = sizeof p;
    p.archive_path = archive.c_str();
    p.base_dir = out.c_str();
    p.options = DZ_OPT_DIRNAMES | DZ_OPT_OVERWRITE;
    p.password = password.c_str();
    p.report = &Report;
    const int32_t r = unz(&p);
    FreeLibrary(lib);
    std::printf("%.3f\n", Now() - start);
    return r < 0 ? 1 : 0;
}

struct Item {
    bool folder;
    DWORD size;
    std::wstring path;
};

int Bare(const std::string& listing, const std::string& out) {
    std::vector<Item> items;
    DWORD largest = 0;
    std::ifstream in(listing);
    std::string kind;
    while (in >> kind) {
        Item item{kind == "D", 0, {}};
        if (!item.folder) in >> item.size;
        std::string name;
        in.get();
        std::getline(in, name);
        for (char& c : name)
            if (c == '/') c = '\\';
        item.path = Wide(out + "\\" + name);
        if (item.size > largest) largest = item.size;
        items.push_back(std::move(item));
    }
    const std::vector<char> data(largest, 'x');

    const double start = Now();
    for (const Item& item : items) {
        if (item.folder) {
            if (!CreateDirectoryW(item.path.c_str(), nullptr)) return 1;
            continue;
        }
        HANDLE h = CreateFileW(item.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return 1;
        DWORD done = 0;
        const BOOL written = WriteFile(h, data.data(), item.size, &done, nullptr);
        CloseHandle(h);
        if (!written || done != item.size) return 1;
    }
    std::printf("%.3f\n", Now() - start);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "library" && argc == 6) return Library(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "bare" && argc == 4) return Bare(argv[2], argv[3]);
    std::fprintf(stderr, "usage: unzip_wine_bench library DLL ARCHIVE OUTDIR PASSWORD | bare LISTING OUTDIR\n");
    return 2;
}
