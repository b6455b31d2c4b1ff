#include <windows.h>
#include <bcrypt.h>

#include "sys/exception.h"
#include "sys/sha256.h"

namespace kal::sys {

namespace {

// bcrypt.dll is not one of the DLLs that Windows always takes from its own folder, so a static
// import would let a copy planted beside Setup.exe (a Downloads folder) load first. It is taken
// from the system folder at run time instead.
struct CngFunctions {
    decltype(&BCryptOpenAlgorithmProvider) open = nullptr;
    decltype(&BCryptCloseAlgorithmProvider) close = nullptr;
    decltype(&BCryptCreateHash) create = nullptr;
    decltype(&BCryptHashData) hashData = nullptr;
    decltype(&BCryptFinishHash) finish = nullptr;
    decltype(&BCryptDestroyHash) destroy = nullptr;
};

template <typename F>
void Resolve(HMODULE module, const char* name, F& target) {
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const CngFunctions& Cng() {
    static const CngFunctions functions = [] {
        CngFunctions f;
        // LOAD_LIBRARY_SEARCH_SYSTEM32 where the system knows it; the full path elsewhere.
        HMODULE module = LoadLibraryExW(L"bcrypt.dll", nullptr, 0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
        if (module == nullptr) {
            wchar_t path[MAX_PATH];
            const UINT n = GetSystemDirectoryW(path, MAX_PATH);
            if (n > 0 && n < MAX_PATH - 12) {
                lstrcatW(path, L"\\bcrypt.dll");
                module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            }
        }
        if (module == nullptr) return f;
        Resolve(module, "BCryptOpenAlgorithmProvider", f.open);
        Resolve(module, "BCryptCloseAlgorithmProvider", f.close);
        Resolve(module, "BCryptCreateHash", f.create);
        Resolve(module, "BCryptHashData", f.hashData);
        Resolve(module, "BCryptFinishHash", f.finish);
        Resolve(module, "BCryptDestroyHash", f.destroy);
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
