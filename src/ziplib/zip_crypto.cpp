/*
 * Turns a password into three 32-bit keys and decrypts a stream with them, each plain byte
 * changing the keys for the next. An entry's bytes must therefore pass through one object in order
 * and without gaps, the 12-byte header before the data, though how they are cut into calls makes
 * no difference.
 */
#include "ziplib/zip_crypto.h"

#include <array>

namespace kal::ziplib {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrc = MakeCrcTable();

inline uint32_t CrcByte(uint32_t crc, uint8_t b) { return kCrc[(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

ZipDecrypter::ZipDecrypter(const std::string& password) {
    for (unsigned char c : password) Update(c);
}

inline void ZipDecrypter::Update(uint8_t plain) {
    key0_ = CrcByte(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = CrcByte(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void ZipDecrypter::Decrypt(unsigned char* data, size_t size) {
    // Local copies can stay in registers; data may alias the members, which would otherwise be
    // stored for every byte.
    uint32_t k0 = key0_, k1 = key1_, k2 = key2_;
    for (size_t i = 0; i < size; ++i) {
        // Sixteen bits keep the product below within 32 bits.
        const uint32_t t = (k2 | 2) & 0xFFFF;
        const uint8_t plain = static_cast<uint8_t>(data[i] ^ ((t * (t ^ 1)) >> 8));
        data[i] = plain;
        k0 = CrcByte(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = CrcByte(k2, static_cast<uint8_t>(k1 >> 24));
    }
    key0_ = k0;
    key1_ = k1;
    key2_ = k2;
}

bool ZipDecrypter::CheckHeader(unsigned char header[12], uint8_t expected) {
    Decrypt(header, 12);
    return header[11] == expected;
}

}  // namespace kal::ziplib
