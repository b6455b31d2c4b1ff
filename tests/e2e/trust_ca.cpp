// Makes a throw-away certificate authority trusted, or no longer trusted, inside the Windows
// (wine) installation that runs this program, the way Windows documents it: the certificate goes
// into, or out of, the local machine's "Root" system store, in its registry part. (wine shows the
// whole "Root" store as a copy in memory: a certificate deleted there comes back in the next
// process.) Nothing outside that store changes.
//   e2e_trust_ca add CA.der      also removes the throw-away roots left behind by earlier runs
//   e2e_trust_ca remove CA.der   (a Unix path is taken as wine names it)
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver.h"

namespace {

// The name that tools/test-certs.sh gives every authority it makes.
constexpr wchar_t kThrowAwayPrefix[] = L"Throw-away test CA ";

struct Store {
    HCERTSTORE handle;
    Store()
        : handle(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root")) {}
    ~Store() {
        if (handle != nullptr) CertCloseStore(handle, 0);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
};

struct Certificate {
    PCCERT_CONTEXT context;
    explicit Certificate(const std::vector<unsigned char>& der)
        : context(der.empty() ? nullptr
                              : CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()))) {}
    ~Certificate() {
        if (context != nullptr) CertFreeCertificateContext(context);
    }
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
};

// Deletes every certificate of the store for which drop holds.
template <typename Predicate>
void DeleteWhere(HCERTSTORE store, Predicate drop) {
    std::vector<PCCERT_CONTEXT> doomed;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store, c))
        if (drop(c)) doomed.push_back(CertDuplicateCertificateContext(c));
    // Deleting frees each duplicate, also when it fails.
    for (PCCERT_CONTEXT c : doomed) CertDeleteCertificateFromStore(c);
}

bool IsThrowAway(PCCERT_CONTEXT c) {
    wchar_t name[256] = {};
    CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    return std::wstring(name).rfind(kThrowAwayPrefix, 0) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring action = argc == 3 ? argv[1] : L"";
    if (action != L"add" && action != L"remove") {
        std::fwprintf(stderr, L"usage: %ls add|remove CA.der\n", argv[0]);
        return 2;
    }
    const std::wstring file = kal::e2e::WindowsPath(argv[2]);
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    const std::vector<unsigned char> der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Certificate ca(der);
    if (ca.context == nullptr) {
        std::fwprintf(stderr, L"%ls: no DER certificate in %ls\n", argv[0], file.c_str());
        return 1;
    }
    Store root;
    if (root.handle == nullptr) {
        std::fwprintf(stderr, L"%ls: cannot open the Root store (error %lu)\n", argv[0], GetLastError());
        return 1;
    }
    if (action == L"remove") {
        DeleteWhere(root.handle, [&ca](PCCERT_CONTEXT c) {
            return CertCompareCertificate(X509_ASN_ENCODING, c->pCertInfo, ca.context->pCertInfo) != FALSE;
        });
        return 0;
    }
    DeleteWhere(root.handle, IsThrowAway);
    if (!CertAddCertificateContextToStore(root.handle, ca.context, CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        std::fwprintf(stderr, L"%ls: cannot add the certificate (error %lu)\n", argv[0], GetLastError());
        return 1;
    }
    return 0;
}
