#pragma once
// SHA-256 from the platform (Windows CNG) or a well-kept library (OpenSSL's libcrypto natively).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kal::sys {

class File;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const void* data, size_t size);
    // 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string FinalHex();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Digest of a whole file, read block by block (raises kal::Exception when it cannot be read).
std::string Sha256HexOfFile(const std::string& utf8Path);
// The same of an open file, from where it stands to its end: for a file held open from its check
// to its use, so that nobody can replace it in between.
std::string Sha256HexOf(File& file);

// Whether two digests in hexadecimal digits are the same, in whatever letter case each is written.
bool SameDigest(std::string_view a, std::string_view b);

}  // namespace kal::sys
