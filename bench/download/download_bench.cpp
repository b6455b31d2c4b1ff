// Fetches one URL into one file with the installer's client, as the installer does, and prints
// the seconds taken and the process's peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "http/http_client.h"
#include "sys/file.h"

namespace {

class FileSink : public kal::http::ByteSink {
public:
    explicit FileSink(kal::sys::File& file) : file_(file) {}
    void Write(const void* data, size_t size) override { file_.Write(data, size); }

private:
    kal::sys::File& file_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
        return 2;
    }
    try {
        kal::sys::File file = kal::sys::File::Open(argv[2], kal::sys::FileMode::CreateExclusive);
        FileSink sink(file);
        kal::http::HttpClient client;
        int32_t position = 0;
        client.OnWork = [&](kal::http::HttpClient&, kal::http::WorkMode, int32_t count) { position = count; };
        const auto start = std::chrono::steady_clock::now();
        client.Get(argv[1], sink);
        file.Close();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("seconds=%.3f peak_rss_kib=%ld last_position=%d\n", seconds, usage.ru_maxrss, position);
        return 0;
    } catch (const kal::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
