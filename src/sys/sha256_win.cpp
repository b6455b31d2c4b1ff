#include <windows.h>
#include <bcrypt.h>

#include "sys/dynlib.h"
#include "sys/exception.h"
#include "sys/sha256.h"

namespace kal::sys {

namespace {

// bcrypt.dll is taken from the system folder at run time rather than imported: see LoadSystem.
struct CngFunctions {
    DynamicLibrary library;
    decltype(&BCryptOpenAlgorithmProvider) open = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) close = nullptr;
    decltype(&BCryptCreateHash) create = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finish = nullptr;
    decltype(&BCryptDestroyHash) destroy = nullptr;
};

const CngFunctions& Cng() {
    static const CngFunctions functions = [] {
        CngFunctions f;
        try {
            f.library = DynamicLibrary::LoadSystem("bcrypt.dll");
        } catch (const Exception&) {
            return f;  // reported as "not available" by the first hash
        }
        f.open = f.library.Function<decltype(f.open)>("BCryptOpenAlgorithmProvider");
        f.close = f.library.Function<decltype(f.close)>("BCryptCloseAlgorithmProvider");
        f.create = f.library.Function<decltype(f.create)>("BCryptCreateHash");
        f.hashData = f.library.Function<decltype(f.hashData)>("BCryptHashData");
        f.finish = f.library.Function<decltype(f.finish)>("BCryptFinishHash");
        f.destroy = f.library.Function<decltype(f.destroy)>("BCryptDestroyHash");
        return f;
    }();
    return functions;
}

bool Ok(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::Impl {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Impl() {
        if (hash != nullptr) Cng().destroy(hash);
        if (algorithm != nullptr) Cng().close(algorithm, 0);
    }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    const CngFunctions& cng = Cng();
    if (!cng.open || !cng.close || !cng.create || !cng.hashData || !cng.finish || !cng.destroy)
        throw Exception("SHA-256 is not available");
    if (!Ok(cng.open(&impl_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Ok(cng.create(impl_->algorithm, &impl_->hash, nullptr, 0, nullptr, 0, 0)))
        throw Exception("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
    auto* p = static_cast<PUCHAR>(const_cast<void*>(data));
    while (size > 0) {
        const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (!Ok(Cng().hashData(impl_->hash, p, chunk, 0))) throw Exception("SHA-256 failed");
        p += chunk;
        size -= chunk;
    }
}

std::string Sha256::FinalHex() {
    UCHAR digest[32];
    if (!Ok(Cng().finish(impl_->hash, digest, sizeof digest, 0))) throw Exception("SHA-256 failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (UCHAR b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace kal::sys
