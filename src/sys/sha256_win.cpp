#include <windows.h>
#include <bcrypt.h>

#include "sys/exception.h"
#include "sys/sha256.h"

namespace kal::sys {

struct Sha256::Impl {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Impl() {
        if (hash != nullptr) BCryptDestroyHash(hash);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

namespace {
bool Ok(NTSTATUS status) { return status >= 0; }
}  // namespace

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    if (!Ok(BCryptOpenAlgorithmProvider(&impl_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Ok(BCryptCreateHash(impl_->algorithm, &impl_->hash, nullptr, 0, nullptr, 0, 0)))
        throw Exception("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    auto* p = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (!Ok(BCryptHashData(impl_->hash, p, chunk, 0))) throw Exception("SHA-256 failed");
        p += chunk;
        size -= chunk;
    }
}

std::string Sha256::FinalHex() {
    UCHAR digest[32];
    if (!Ok(BCryptFinishHash(impl_->hash, digest, sizeof digest, 0))) throw Exception("SHA-256 failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (UCHAR b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace kal::sys
