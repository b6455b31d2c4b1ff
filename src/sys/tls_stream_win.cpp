// TLS through Schannel (SSPI). Schannel is told to leave the server's certificate to us
// (manual validation): the system's chain engine then checks it, so that the reason for a
// refusal can be named, and the check is the same on every Windows that runs the installer.
#define SECURITY_WIN32
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "sys/certificate_strength.h"
#include "sys/dynlib.h"
#include "sys/text.h"
#include "sys/tls_stream.h"
#include "sys/unique_handle.h"

namespace kal::sys {

namespace {

// secur32.dll and crypt32.dll are taken from the system folder at run time rather than imported
// (see DynamicLibrary::LoadSystem).
struct TlsApi {
    DynamicLibrary secur32, crypt32;
    PSecurityFunctionTableW sspi = nullptr;
    decltype(&CertGetCertificateChain) getChain = nullptr;
    decltype(&CertVerifyCertificateChainPolicy) verifyPolicy = nullptr;
    decltype(&CertFreeCertificateChain) freeChain = nullptr;
    decltype(&CertFreeCertificateContext) freeCertificate = nullptr;
};

const TlsApi& Api() {
    static const TlsApi api = [] {
        TlsApi a;
        try {
            a.secur32 = DynamicLibrary::LoadSystem("secur32.dll");
            a.crypt32 = DynamicLibrary::LoadSystem("crypt32.dll");
        } catch (const Exception&) {
            return a;
        }
        if (auto init = a.secur32.Function<INIT_SECURITY_INTERFACE_W>("InitSecurityInterfaceW")) a.sspi = init();
        a.getChain = a.crypt32.Function<decltype(a.getChain)>("CertGetCertificateChain");
        a.verifyPolicy = a.crypt32.Function<decltype(a.verifyPolicy)>("CertVerifyCertificateChainPolicy");
        a.freeChain = a.crypt32.Function<decltype(a.freeChain)>("CertFreeCertificateChain");
        a.freeCertificate = a.crypt32.Function<decltype(a.freeCertificate)>("CertFreeCertificateContext");
        return a;
    }();
    if (api.sspi == nullptr || !api.getChain || !api.verifyPolicy || !api.freeChain || !api.freeCertificate)
        throw Exception("Secure connections are not available on this system.");
    return api;
}

// The largest handshake message we wait for; a server's certificate chain is far smaller.
constexpr size_t MaxHandshakeBytes = 1024 * 1024;
// What one receive may bring once the handshake is done, beyond one record.
constexpr size_t BulkBytes = 64 * 1024;
// How long the chain engine may spend fetching revocation lists and issuers in all.
constexpr DWORD RevocationTimeoutMs = 15000;

// An SSPI handle, released by the function of the table that Release names.
template <SECURITY_STATUS(SEC_ENTRY* SecurityFunctionTableW::*Release)(PSecHandle)>
struct SspiFree {
    void operator()(SecHandle h) const { (Api().sspi->*Release)(&h); }
};
using Credentials = UniqueHandle<SecHandle, SspiFree<&SecurityFunctionTableW::FreeCredentialsHandle>>;
using Context = UniqueHandle<SecHandle, SspiFree<&SecurityFunctionTableW::DeleteSecurityContext>>;

// Memory that Schannel allocated for us (ISC_REQ_ALLOCATE_MEMORY).
struct ContextBufferFree {
    void operator()(void* p) const { Api().sspi->FreeContextBuffer(p); }
};
using ContextBuffer = UniqueHandle<void*, ContextBufferFree>;

struct CertificateFree {
    void operator()(PCCERT_CONTEXT c) const { Api().freeCertificate(c); }
};
struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT c) const { Api().freeChain(c); }
};
using CertificateRef = UniqueHandle<PCCERT_CONTEXT, CertificateFree>;
using ChainRef = UniqueHandle<PCCERT_CHAIN_CONTEXT, ChainFree>;

// Revocation that could not be checked (no revocation server named or reachable) passes, as
// with the system's own checks of servers; a revoked certificate does not.
constexpr DWORD RevocationUnknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

TlsFailure FailureOfChain(DWORD errors) {
    if (errors & CERT_TRUST_IS_REVOKED) return TlsFailure::Revoked;
    if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return TlsFailure::Expired;
    if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_CYCLIC))
        return TlsFailure::UntrustedIssuer;
    return TlsFailure::Invalid;
}

// The check of signatures and keys is the program's own (see certificate_strength.h), over every
// simple chain: Windows builds more than one where a trust list (CTL) vouches for the end of a
// chain, and the weak link may be in any.
bool IsStrong(const CERT_CHAIN_CONTEXT& chain) {
    std::vector<SimpleChain> simpleChains(chain.cChain);
    for (DWORD i = 0; i < chain.cChain; ++i) {
        const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[i];
        for (DWORD j = 0; j < simple.cElement; ++j) {
            const CERT_CONTEXT& certificate = *simple.rgpElement[j]->pCertContext;
            simpleChains[i].emplace_back(certificate.pbCertEncoded, certificate.cbCertEncoded);
        }
    }
    return IsStrongChain(simpleChains);
}

TlsFailure FailureOfPolicy(DWORD error) {
    switch (static_cast<HRESULT>(error)) {
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_UNTRUSTEDCA:
    case CERT_E_UNTRUSTEDTESTROOT:
    case CERT_E_CHAINING:
        return TlsFailure::UntrustedIssuer;
    case CERT_E_EXPIRED:
    case CERT_E_VALIDITYPERIODNESTING:
        return TlsFailure::Expired;
    case CERT_E_CN_NO_MATCH:
        return TlsFailure::WrongName;
    case CERT_E_REVOKED:
    case CRYPT_E_REVOKED:
        return TlsFailure::Revoked;
    default:
        return TlsFailure::Invalid;
    }
}

// SSL policy check that leaves revocation out (wininet.h's SECURITY_FLAG_IGNORE_REVOCATION):
// the chain's own status has been judged for it already.
constexpr DWORD PolicyIgnoresRevocation = 0x00000080;

constexpr DWORD Tls12OrNewer = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;

}  // namespace

struct TlsStream::Impl {
    Socket socket;
    std::string host;
    std::wstring target;
    Credentials credentials;
    Context context;
    DWORD requestFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                         ISC_REQ_MANUAL_CRED_VALIDATION;
    SecPkgContext_StreamSizes sizes{};
    // Encrypted bytes received and not yet used: incoming[begin, end).
    std::vector<char> incoming;
    size_t begin = 0, end = 0;
    // Decrypted bytes not yet handed out. DecryptMessage decrypts in place, so they lie in
    // incoming, before begin; nothing is received until they have been taken.
    const char* plain = nullptr;
    size_t plainSize = 0;
    bool established = false, ended = false, endedCleanly = false;

    [[noreturn]] void Fail(TlsFailure reason) const { throw TlsError(host, reason); }

    size_t Pending() const { return end - begin; }

    // Receives more encrypted bytes behind the pending ones, in a buffer of at most limit bytes;
    // false when the peer has closed.
    bool ReceiveMore(size_t limit, std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
        if (end == incoming.size()) {
            if (begin > 0) {
                std::memmove(incoming.data(), incoming.data() + begin, Pending());
                end -= begin;
                begin = 0;
            } else {
                // One message that does not fit: more than any peer may send at once.
                if (incoming.size() >= limit) Fail(established ? TlsFailure::Interrupted : TlsFailure::Handshake);
                incoming.resize(std::min(std::max<size_t>(incoming.size() * 2, 16384), limit));
            }
        }
        const size_t n = socket.Receive(incoming.data() + end, incoming.size() - end, deadline);
        end += n;
        return n > 0;
    }

    // After a call that used the pending bytes: what it left over (SECBUFFER_EXTRA) stays pending.
    void KeepExtra(const SecBuffer* extra) {
        if (extra != nullptr && extra->cbBuffer > 0 && extra->cbBuffer <= Pending()) begin = end - extra->cbBuffer;
        else begin = end = 0;
    }

    // TLS 1.2 only, not 1.3: neither wine 8's nor wine 10's Schannel speaks 1.3 (measured, also
    // with SCH_CREDENTIALS), so a 1.3 path cannot be tested here. Under 1.3 Schannel reports
    // post-handshake messages such as session tickets as SEC_I_RENEGOTIATE, which Receive refuses
    // as a renegotiation; offering 1.3 means handing those to InitializeSecurityContext first.
    void AcquireCredentials() {
        SCHANNEL_CRED cred{};
        cred.dwVersion = SCHANNEL_CRED_VERSION;
        cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
        TimeStamp expiry;
        wchar_t package[] = UNISP_NAME_W;
        CredHandle acquired{};
        if (Api().sspi->AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &cred, nullptr,
                                                  nullptr, &acquired, &expiry) != SEC_E_OK)
            Fail(TlsFailure::Handshake);
        credentials.Reset(acquired);
    }

    // One call of InitializeSecurityContext: the first one (no input) creates the context. What it
    // has for the server is sent at once, also when it fails (an alert).
    SECURITY_STATUS Step(SecBufferDesc* input) {
        SecBuffer token{0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc out{SECBUFFER_VERSION, 1, &token};
        ULONG attributes = 0;
        CredHandle cred = credentials.Get();
        CtxtHandle current = context.Get(), created{};
        const SECURITY_STATUS status = Api().sspi->InitializeSecurityContextW(
            &cred, input != nullptr ? &current : nullptr, target.data(), requestFlags, 0, 0, input, 0,
            input != nullptr ? nullptr : &created, &out, &attributes, nullptr);
        const ContextBuffer owned(token.pvBuffer);
        if (input == nullptr && status == SEC_I_CONTINUE_NEEDED) context.Reset(created);
        if (token.cbBuffer > 0 && token.pvBuffer != nullptr) socket.SendAll(token.pvBuffer, token.cbBuffer);
        return status;
    }

    // What the server sent last says why.
    [[noreturn]] void FailHandshake() const {
        Fail(FailureOfReply(reinterpret_cast<const unsigned char*>(incoming.data() + begin), Pending()));
    }

    void Handshake() {
        // The whole handshake gets the time of one stall: a server that trickles its bytes cannot
        // hold on for longer.
        const auto deadline = std::chrono::steady_clock::now() + socket.StallLimit();
        if (Step(nullptr) != SEC_I_CONTINUE_NEEDED) Fail(TlsFailure::Handshake);
        bool needInput = true, withoutClientCertificate = false;
        for (;;) {
            if (needInput && !ReceiveMore(MaxHandshakeBytes, deadline)) FailHandshake();
            SecBuffer in[2] = {{static_cast<unsigned long>(Pending()), SECBUFFER_TOKEN, incoming.data() + begin},
                               {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
            const SECURITY_STATUS status = Step(&inDesc);
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                needInput = true;
                continue;
            }
            if (status == SEC_I_INCOMPLETE_CREDENTIALS) {
                // The server asks for a client certificate; we have none and go on without, once.
                if (withoutClientCertificate) Fail(TlsFailure::Handshake);
                withoutClientCertificate = true;
                requestFlags |= ISC_REQ_USE_SUPPLIED_CREDS;
                needInput = false;
                continue;
            }
            if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) FailHandshake();
            KeepExtra(in[1].BufferType == SECBUFFER_EXTRA ? &in[1] : nullptr);
            if (status == SEC_E_OK) return;
            needInput = Pending() == 0;
        }
    }

    void CheckProtocol() {
        CtxtHandle h = context.Get();
        SecPkgContext_ConnectionInfo info{};
        if (Api().sspi->QueryContextAttributesW(&h, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK ||
            (info.dwProtocol & Tls12OrNewer) == 0)
            Fail(TlsFailure::NoCommonVersion);
        if (Api().sspi->QueryContextAttributesW(&h, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK)
            Fail(TlsFailure::Handshake);
        // Room for several records, so that one receive brings many: each receive costs a wait.
        incoming.resize(std::max(incoming.size(), MaxRecord() + BulkBytes));
    }

    size_t MaxRecord() const { return sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer; }

    void CheckCertificate() {
        const TlsApi& api = Api();
        CtxtHandle h = context.Get();
        CertificateRef server;
        if (api.sspi->QueryContextAttributesW(&h, SECPKG_ATTR_REMOTE_CERT_CONTEXT, server.Receive()) != SEC_E_OK ||
            !server)
            Fail(TlsFailure::Invalid);

        char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
        LPSTR usages[] = {serverAuth};
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        para.dwUrlRetrievalTimeout = RevocationTimeoutMs;
        // The system's own rules for weak signatures and keys; IsStrong below holds where the chain
        // engine ignores them.
        CERT_STRONG_SIGN_PARA strong{};
        strong.cbSize = sizeof strong;
        strong.dwInfoChoice = CERT_STRONG_SIGN_OID_INFO_CHOICE;
        char strongPolicy[] = szOID_CERT_STRONG_SIGN_OS_1;
        strong.pszOID = strongPolicy;
        para.pStrongSignPara = &strong;
        // Revocation as the system checks it for servers: every certificate but the root, with the
        // intermediates the server sent.
        ChainRef chain;
        if (!api.getChain(nullptr, server.Get(), nullptr, server.Get()->hCertStore, &para,
                          CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                          nullptr, chain.Receive()))
            Fail(TlsFailure::Invalid);
        // The chain's status first: not every policy engine counts a chain that ends without a
        // root (an unknown issuer) as a fault.
        const DWORD errors = chain.Get()->TrustStatus.dwErrorStatus & ~RevocationUnknown;
        if (errors != 0) Fail(FailureOfChain(errors));
        if (!IsStrong(*chain.Get())) Fail(TlsFailure::Invalid);

        // Then the policy for servers, which checks the name as well.
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.fdwChecks = PolicyIgnoresRevocation;
        ssl.pwszServerName = target.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        if (!api.verifyPolicy(CERT_CHAIN_POLICY_SSL, chain.Get(), &policy, &status)) Fail(TlsFailure::Invalid);
        if (status.dwError != 0) Fail(FailureOfPolicy(status.dwError));
    }
};

TlsStream::TlsStream() = default;
TlsStream::~TlsStream() = default;
TlsStream::TlsStream(TlsStream&& other) noexcept = default;
TlsStream& TlsStream::operator=(TlsStream&& other) noexcept = default;

TlsStream TlsStream::Open(Socket socket, const std::string& host) {
    Api();
    TlsStream stream;
    stream.impl_ = std::make_unique<Impl>();
    Impl& s = *stream.impl_;
    s.socket = std::move(socket);
    s.host = host;
    s.target = Utf8ToWide(host);
    s.AcquireCredentials();
    s.Handshake();
    s.CheckProtocol();
    s.CheckCertificate();
    s.established = true;
    return stream;
}

void TlsStream::SendAll(const void* data, size_t size) {
    Impl& s = *impl_;
    const auto* p = static_cast<const char*>(data);
    std::vector<char> record(s.sizes.cbHeader + s.sizes.cbMaximumMessage + s.sizes.cbTrailer);
    while (size > 0) {
        const unsigned long n = size < s.sizes.cbMaximumMessage ? static_cast<unsigned long>(size) : s.sizes.cbMaximumMessage;
        std::memcpy(record.data() + s.sizes.cbHeader, p, n);
        SecBuffer buffers[4] = {{s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                                {n, SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
                                {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + n},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        CtxtHandle h = s.context.Get();
        if (Api().sspi->EncryptMessage(&h, 0, &desc, 0) != SEC_E_OK) s.Fail(TlsFailure::Interrupted);
        s.socket.SendAll(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        p += n;
        size -= n;
    }
}

size_t TlsStream::Receive(void* buffer, size_t size) {
    Impl& s = *impl_;
    for (;;) {
        if (s.plainSize > 0) {
            const size_t n = std::min(size, s.plainSize);
            std::memcpy(buffer, s.plain, n);
            s.plain += n;
            s.plainSize -= n;
            return n;
        }
        if (s.ended) return 0;
        if (s.Pending() > 0) {
            SecBuffer buffers[4] = {{static_cast<unsigned long>(s.Pending()), SECBUFFER_DATA, s.incoming.data() + s.begin},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
            CtxtHandle h = s.context.Get();
            const SECURITY_STATUS status = Api().sspi->DecryptMessage(&h, &desc, 0, nullptr);
            if (status == SEC_E_OK) {
                const SecBuffer* extra = nullptr;
                for (const SecBuffer& b : buffers) {
                    if (b.BufferType == SECBUFFER_DATA) {
                        s.plain = static_cast<const char*>(b.pvBuffer);
                        s.plainSize = b.cbBuffer;
                    }
                    if (b.BufferType == SECBUFFER_EXTRA) extra = &b;
                }
                s.KeepExtra(extra);
                continue;
            }
            if (status == SEC_I_CONTEXT_EXPIRED) {
                s.ended = s.endedCleanly = true;
                return 0;
            }
            // Anything else, a request to renegotiate included: a download has no use for a
            // second handshake in the middle of the stream.
            if (status != SEC_E_INCOMPLETE_MESSAGE) s.Fail(TlsFailure::Interrupted);
        }
        if (!s.ReceiveMore(s.incoming.size())) {
            s.ended = true;
            return 0;
        }
    }
}

bool TlsStream::EndedCleanly() const { return impl_->ended && impl_->endedCleanly; }

}  // namespace kal::sys
