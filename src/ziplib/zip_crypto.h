#pragma once
// The traditional zip encryption: three keys stirred by every plain byte.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kal::ziplib {

class ZipDecrypter {
public:
    explicit ZipDecrypter(const std::string& password);
    void Decrypt(unsigned char* data, size_t size);
    // Decrypts the 12-byte header in place and compares its last byte with the expected one.
    bool CheckHeader(unsigned char header[12], uint8_t expected);

private:
    void Update(uint8_t plain);
    uint32_t key0_ = 0x12345678, key1_ = 0x23456789, key2_ = 0x34567890;
};

}  // namespace kal::ziplib
