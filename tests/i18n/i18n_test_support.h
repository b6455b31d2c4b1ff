#pragma once
// Helpers of the translation tests: the catalogues msgfmt made at build time, scratch folders,
// and MO files built byte by byte for the cases msgfmt never writes.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/file.h"

namespace kal::i18n::test {

// A catalogue made by msgfmt from tests/i18n/data. The build passes a Linux path; under wine a
// path that starts with "/" only resolves while the current drive is Z:, so name the drive.
inline std::string BuiltCatalogue(const std::string& name) {
    std::string folder = KAL_TEST_CATALOGS;
#ifdef _WIN32
    if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
#endif
    return folder + "/" + name;
}

inline std::string ReadAll(const std::string& path) {
    sys::File f = sys::File::Open(path, sys::FileMode::OpenRead);
    std::string bytes(static_cast<size_t>(f.Size()), '\0');
    f.ReadExact(bytes.data(), bytes.size());
    return bytes;
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    sys::File f = sys::File::Open(path, sys::FileMode::CreateWrite);
    f.Write(bytes.data(), bytes.size());
}

// A fresh empty folder below the test's temporary folder, removed again at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = ::testing::TempDir() + "kal_i18n_" + info->name() + "_" + std::to_string(std::random_device{}());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct MoEntry {
    std::string original;
    std::string translation;
};

inline void PutU32(std::string& bytes, size_t at, uint32_t value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        const int shift = bigEndian ? 24 - 8 * i : 8 * i;
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// Offsets inside a file made by BuildMo
inline size_t OriginalDescriptor(size_t index) { return 28 + 8 * index; }
inline size_t TranslationDescriptor(size_t count, size_t index) { return 28 + 8 * count + 8 * index; }

// An MO file as msgfmt lays it out (header, both tables, no hash table, then the strings), with
// the entries in the order given.
inline std::string BuildMo(const std::vector<MoEntry>& entries, bool bigEndian) {
    const size_t n = entries.size();
    std::string bytes(28 + 16 * n, '\0');
    PutU32(bytes, 0, 0x950412de, bigEndian);
    PutU32(bytes, 8, static_cast<uint32_t>(n), bigEndian);
    PutU32(bytes, 12, 28, bigEndian);
    PutU32(bytes, 16, static_cast<uint32_t>(28 + 8 * n), bigEndian);
    PutU32(bytes, 24, static_cast<uint32_t>(28 + 16 * n), bigEndian);
    auto add = [&](size_t descriptor, const std::string& text) {
        PutU32(bytes, descriptor, static_cast<uint32_t>(text.size()), bigEndian);
        PutU32(bytes, descriptor + 4, static_cast<uint32_t>(bytes.size()), bigEndian);
        bytes += text;
        bytes += '\0';
    };
    for (size_t i = 0; i < n; ++i) add(OriginalDescriptor(i), entries[i].original);
    for (size_t i = 0; i < n; ++i) add(TranslationDescriptor(n, i), entries[i].translation);
    return bytes;
}

inline const char* kUtf8Header = "Content-Type: text/plain; charset=UTF-8\n";

}  // namespace kal::i18n::test
