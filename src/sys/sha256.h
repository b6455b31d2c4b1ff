#pragma once
// SHA-256 from the platform (Windows CNG) or a well-kept library (OpenSSL's libcrypto natively).
#include <cstddef>
#include <memory>
#include <string>

namespace kal::sys {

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

}  // namespace kal::sys
