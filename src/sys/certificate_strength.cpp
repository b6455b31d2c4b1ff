#include "sys/certificate_strength.h"

#include <algorithm>
#include <optional>
#include <string>

#include "sys/der_reader.h"

namespace kal::sys {

namespace {

using der::Bytes;
using der::Element;
using der::Reader;
namespace tag = der::tag;

// The identifiers of what is accepted. Every other one is refused, among them those of the same
// algorithms with MD2, MD4, MD5, SHA-1 or SHA-224, under their PKCS #1, ANSI X9 and older OIW
// names, DSA of every kind, and hashes that Windows 7 does not know.
namespace oid {
const char* const RsaPkcs1Sha2[] = {"1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13"};
const char* const EcdsaSha2[] = {"1.2.840.10045.4.3.2", "1.2.840.10045.4.3.3", "1.2.840.10045.4.3.4"};
const char* const Sha2[] = {"2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2.3"};
constexpr const char* RsaPss = "1.2.840.113549.1.1.10";  // a signature, and a key only for it
constexpr const char* Mgf1 = "1.2.840.113549.1.1.8";
constexpr const char* RsaKey = "1.2.840.113549.1.1.1";
constexpr const char* EcKey = "1.2.840.10045.2.1";
}  // namespace oid

// The curves that public authorities issue keys on, and the only ones that Windows 7's
// Schannel knows; each is 256 bits or more.
struct Curve {
    const char* oid;
    size_t bits;
};
constexpr Curve Curves[] = {{"1.2.840.10045.3.1.7", 256}, {"1.3.132.0.34", 384}, {"1.3.132.0.35", 521}};

constexpr size_t MinimumRsaBits = 2048;

template <size_t N>
bool IsOneOf(const std::string& oid, const char* const (&list)[N]) {
    return std::find(std::begin(list), std::end(list), oid) != std::end(list);
}

struct Algorithm {
    std::string oid;
    std::optional<Element> parameters;
};

// AlgorithmIdentifier: an identifier and what it may take.
Algorithm ReadAlgorithm(Reader& from) {
    Reader fields = from.Enter(tag::Sequence);
    Algorithm algorithm{der::DottedOid(fields.Next(tag::Oid).content), std::nullopt};
    if (!fields.AtEnd()) algorithm.parameters = fields.Next();
    fields.ExpectEnd();
    return algorithm;
}

// One AlgorithmIdentifier that fills the whole of an element.
Algorithm AlgorithmIn(Bytes element) {
    Reader reader(element);
    Algorithm algorithm = ReadAlgorithm(reader);
    reader.ExpectEnd();
    return algorithm;
}

// The standards want NULL here, and some encoders leave it out; both mean none.
bool TakesNothing(const Algorithm& algorithm) {
    return !algorithm.parameters || (algorithm.parameters->tag == tag::Null && algorithm.parameters->content.empty());
}

bool IsStrongHash(const Algorithm& hash) { return IsOneOf(hash.oid, oid::Sha2) && TakesNothing(hash); }

// RSASSA-PSS-params: the hash, the mask generation function, the salt's length, the trailer.
// Each field left out takes its default, SHA-1 for the first two, so that the parameters must
// name a strong hash, and MGF1 with the same one.
bool IsStrongPss(const Algorithm& pss) {
    if (!pss.parameters || pss.parameters->tag != tag::Sequence) return false;
    Reader fields(pss.parameters->content);
    if (!fields.NextIs(tag::Context(0))) return false;
    const Algorithm hash = AlgorithmIn(fields.Next(tag::Context(0)).content);
    if (!IsStrongHash(hash)) return false;
    if (!fields.NextIs(tag::Context(1))) return false;
    const Algorithm mask = AlgorithmIn(fields.Next(tag::Context(1)).content);
    if (mask.oid != oid::Mgf1 || !mask.parameters) return false;
    const Algorithm maskHash = AlgorithmIn(mask.parameters->encoding);
    if (maskHash.oid != hash.oid || !TakesNothing(maskHash)) return false;
    if (fields.NextIs(tag::Context(2))) {
        Reader salt = fields.Enter(tag::Context(2));
        der::UnsignedBits(salt.Next(tag::Integer).content);
        salt.ExpectEnd();
    }
    if (fields.NextIs(tag::Context(3))) {
        // The one trailer there is: 0xbc.
        Reader trailer = fields.Enter(tag::Context(3));
        const Bytes value = trailer.Next(tag::Integer).content;
        trailer.ExpectEnd();
        if (value.size() != 1 || value[0] != 1) return false;
    }
    fields.ExpectEnd();
    return true;
}

bool IsStrongSignature(const Algorithm& signature) {
    if (signature.oid == oid::RsaPss) return IsStrongPss(signature);
    return (IsOneOf(signature.oid, oid::RsaPkcs1Sha2) || IsOneOf(signature.oid, oid::EcdsaSha2)) &&
           TakesNothing(signature);
}

// SubjectPublicKeyInfo: the key's algorithm and the key itself, whose size for RSA is that of its
// modulus, and for EC that of its curve, with a point that lies on a curve of that size.
bool IsStrongKey(Bytes subjectPublicKeyInfo) {
    Reader fields(subjectPublicKeyInfo);
    const Algorithm algorithm = ReadAlgorithm(fields);
    const Bytes key = der::WholeBytes(fields.Next(tag::BitString).content);
    fields.ExpectEnd();
    if (algorithm.oid == oid::RsaKey || algorithm.oid == oid::RsaPss) {
        // A PSS key may name the hashes it is to be used with: then strong ones.
        if (algorithm.oid == oid::RsaKey ? !TakesNothing(algorithm) : algorithm.parameters && !IsStrongPss(algorithm))
            return false;
        Reader outer(key);
        Reader rsa = outer.Enter(tag::Sequence);
        outer.ExpectEnd();
        const size_t modulusBits = der::UnsignedBits(rsa.Next(tag::Integer).content);
        der::UnsignedBits(rsa.Next(tag::Integer).content);
        rsa.ExpectEnd();
        return modulusBits >= MinimumRsaBits;
    }
    if (algorithm.oid == oid::EcKey) {
        // A named curve; a curve spelled out in the parameters is none of those accepted.
        if (!algorithm.parameters || algorithm.parameters->tag != tag::Oid) return false;
        const std::string curve = der::DottedOid(algorithm.parameters->content);
        const auto* found = std::find_if(std::begin(Curves), std::end(Curves), [&](const Curve& c) { return curve == c.oid; });
        if (found == std::end(Curves)) return false;
        // 04 X Y, or 02 or 03 and X alone.
        const size_t coordinate = (found->bits + 7) / 8;
        return (key.size() == 1 + 2 * coordinate && key[0] == 4) ||
               (key.size() == 1 + coordinate && (key[0] == 2 || key[0] == 3));
    }
    return false;
}

bool IsStrongCertificate(CertificateBytes certificate, bool lastOfChain) {
    Reader whole(certificate);
    Reader fields = whole.Enter(tag::Sequence);
    whole.ExpectEnd();
    Reader tbs = fields.Enter(tag::Sequence);
    const Element signature = fields.Next(tag::Sequence);
    fields.Next(tag::BitString);
    fields.ExpectEnd();

    if (tbs.NextIs(tag::Context(0))) tbs.Next();  // the version
    tbs.Next(tag::Integer);                        // the serial number
    const Element signedWith = tbs.Next(tag::Sequence);
    const Element issuer = tbs.Next(tag::Sequence);
    tbs.Next(tag::Sequence);  // the validity
    const Element subject = tbs.Next(tag::Sequence);
    const Element key = tbs.Next(tag::Sequence);

    const bool ownSignatureOfRoot = lastOfChain && std::ranges::equal(issuer.encoding, subject.encoding);
    if (!ownSignatureOfRoot) {
        // The algorithm is named twice, inside what is signed and beside the signature, and
        // verifiers differ in which of the two they read: both must be the same.
        if (!std::ranges::equal(signedWith.encoding, signature.encoding)) return false;
        if (!IsStrongSignature(AlgorithmIn(signature.encoding))) return false;
    }
    return IsStrongKey(key.content);
}

}  // namespace

bool IsStrongChain(std::span<const SimpleChain> chains) {
    if (chains.empty()) return false;
    try {
        for (const SimpleChain& chain : chains) {
            if (chain.empty()) return false;
            for (size_t i = 0; i < chain.size(); ++i)
                if (!IsStrongCertificate(chain[i], i + 1 == chain.size())) return false;
        }
    } catch (const der::Malformed&) {
        return false;
    }
    return true;
}

}  // namespace kal::sys
