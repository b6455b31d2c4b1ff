// Which signatures and keys a server's chain may hold, and the DER reader under it: certificates
// put together here byte by byte, with the identifiers that openssl no longer signs with.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "sys/certificate_strength.h"
#include "sys/der_reader.h"

namespace kal::sys {
namespace {

// --- DER, written out -----------------------------------------------------------------------

std::string Tlv(unsigned char tag, const std::string& content) {
    // An element is a tag byte, then the length, then the content. Nothing here looks at the
    // content, so an outer Tlv can wrap inner ones to any depth.
    std::string out(1, static_cast<char>(tag));
    const size_t n = content.size();
    // Below 128 the length is a single byte. Anything longer takes the long form with two length
    // bytes, so 200 bytes give 82 00 c8. Content must stay under 65,536 bytes, since higher bits
    // of the length are dropped.
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        out += '\x82';
        // The high byte goes first: 256 bytes of content are written as 82 01 00.
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    }
    return out + content;
}

std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += p;
    return out;
}

std::string Seq(std::initializer_list<std::string> parts) { return Tlv(0x30, Join(parts)); }
// 0xa0 marks a context-specific tag that holds other elements, and n fills its low five bits. Keep
// n below 31, because 31 in those bits announces a tag of several bytes.
std::string Context(unsigned n, const std::string& content) { return Tlv(static_cast<unsigned char>(0xa0 | n), content); }
// The bytes go in as given, high byte first. DER integers are signed, so a caller who wants a
// positive number whose top bit is set must put a zero byte in front.
std::string Integer(const std::string& bytes) { return Tlv(0x02, bytes); }
// The first content byte of a bit string counts the unused bits in its last byte. It is zero
// because whole bytes are passed in.
std::string BitString(const std::string& bytes) { return Tlv(0x03, std::string(1, '\0') + bytes); }
// Must stay above the constants built from it: globals of one source file that are initialized at
// run time are set up in the order they are written.
const std::string Null = Tlv(0x05, "");

// From the dotted form: the reverse of what the reader under test does, kept as plain as can be.
std::string Oid(const std::string& dotted) {
    std::vector<unsigned long> numbers;
    size_t start = 0;
    // Takes each number that has a dot after it. The last one has none and is added after the
    // loop.
    for (size_t dot; (dot = dotted.find('.', start)) != std::string::npos; start = dot + 1)
        numbers.push_back(std::stoul(dotted.substr(start, dot - start)));
    numbers.push_back(std::stoul(dotted.substr(start)));
    // The first two numbers share one encoded value, 40 times the first plus the second: 1.2
    // becomes 42, the byte 2a. An identifier therefore needs at least two numbers, and the
    // encoding below starts at index 1.
    numbers[1] += numbers[0] * 40;
    std::string content;
    for (size_t i = 1; i < numbers.size(); ++i) {
        // Base 128, built from the low end: the last byte keeps its top bit clear, and each byte
        // put in front has it set to say that more follow. 840 is 6 * 128 + 72, so it becomes 86
        // 48.
        std::string groups(1, static_cast<char>(numbers[i] & 0x7f));
        for (unsigned long rest = numbers[i] >> 7; rest != 0; rest >>= 7)
            groups.insert(groups.begin(), static_cast<char>(0x80 | (rest & 0x7f)));
        content += groups;
    }
    return Tlv(0x06, content);
}

// Leaving the parameters out is not the same encoding as giving NULL, hence two overloads. The
// cases use both for RSA.
std::string Algorithm(const std::string& oid) { return Seq({Oid(oid)}); }
std::string Algorithm(const std::string& oid, const std::string& parameters) { return Seq({Oid(oid), parameters}); }

const char* const kSha1 = "1.3.14.3.2.26";
const char* const kSha224 = "2.16.840.1.101.3.4.2.4";
const char* const kSha256 = "2.16.840.1.101.3.4.2.1";
const char* const kSha384 = "2.16.840.1.101.3.4.2.2";
const char* const kSha512 = "2.16.840.1.101.3.4.2.3";
// Serves in two places: as a signature algorithm and, in the key cases, as the algorithm of an RSA
// key meant for PSS.
const char* const kPss = "1.2.840.113549.1.1.10";
const char* const kMgf1 = "1.2.840.113549.1.1.8";
const char* const kRsaKey = "1.2.840.113549.1.1.1";
const char* const kEcKey = "1.2.840.10045.2.1";
const char* const kP256 = "1.2.840.10045.3.1.7";

// The default of Certificate below, and the algorithm that the unreadable certificates carry
// beside their signature. It has to be set up before kRoot, which is built from it.
const std::string kSha256Rsa = Algorithm("1.2.840.113549.1.1.11", Null);

// RSASSA-PSS-params with each field given, or left out where empty.
std::string PssParameters(const std::string& hash, const std::string& mask, const std::string& salt = "",
                          const std::string& trailer = "") {
    // Each field sits in its own context tag, 0 to 3, in rising order. A field left out takes the
    // standard's default, which for the hash and for the mask is SHA-1, so an empty argument is a
    // weak choice and not a neutral one.
    std::string fields;
    if (!hash.empty()) fields += Context(0, hash);
    if (!mask.empty()) fields += Context(1, mask);
    if (!salt.empty()) fields += Context(2, salt);
    if (!trailer.empty()) fields += Context(3, trailer);
    // With every field left out this is still an empty sequence, 30 00. That differs from an
    // algorithm with no parameters at all, and the cases try both.
    return Tlv(0x30, fields);
}

std::string Pss(const char* hash, const char* maskHash) {
    // The hash of the message and the hash inside the mask function are separate fields, so they
    // are separate arguments: the cases need pairs that disagree.
    return Algorithm(kPss, PssParameters(Algorithm(hash, Null), Algorithm(kMgf1, Algorithm(maskHash, Null))));
}

// An RSA key whose modulus has exactly that many bits.
std::string RsaKey(size_t bits, const std::string& algorithm = Algorithm(kRsaKey, Null)) {
    // Rounds up to whole bytes, so 2047 and 2048 bits both take 256. The filler has no effect on
    // the bit count, which the first byte alone decides.
    std::string modulus((bits + 7) / 8, '\x5a');
    // Sets only the highest bit wanted: for 2048 bits the first byte is 80, for 2047 it is 40.
    // That puts the two cases exactly on either side of the limit.
    modulus[0] = static_cast<char>(1u << ((bits - 1) % 8));
    // Without the zero byte a modulus with its top bit set would read as negative. A 2048-bit
    // modulus thus takes 257 bytes of content.
    if (modulus[0] & 0x80) modulus.insert(modulus.begin(), '\0');
    return Seq({algorithm, BitString(Seq({Integer(modulus), Integer("\x01\x00\x01")}))});
}

// An EC key on the named curve: a point of that form and size.
std::string EcKey(const char* curve, size_t pointBytes, char form = 4) {
    // pointBytes includes the form byte. For P-256 that is 1 + 32 + 32 = 65 uncompressed, form 4,
    // or 1 + 32 = 33 compressed, form 2 or 3. The coordinates are filler, so the cases turn on
    // curve, form and size.
    return Seq({Algorithm(kEcKey, Oid(curve)), BitString(form + std::string(pointBytes - 1, '\x11'))});
}

std::string Name(const std::string& commonName) {
    // A name is a sequence of sets of attributes. This one has a single set with a single
    // attribute, the common name as a UTF-8 string.
    return Seq({Tlv(0x31, Seq({Oid("2.5.4.3"), Tlv(0x0c, commonName)}))});
}

// Issued by "Authority" to "localhost", signed with RSA and SHA-256, with a 2048-bit RSA key,
// unless told otherwise. The signature itself is noise: the chain engine has checked it.
class Certificate {
public:
    // The setters return the object so that calls can be strung together on a temporary. The
    // reference dies with that temporary, so end the expression with Der() or Tbs(), which return
    // strings of their own.
    Certificate& SignedWith(const std::string& algorithm) { signedWith_ = algorithm; return *this; }
    // Takes the whole key element, algorithm included, as RsaKey and EcKey return it.
    Certificate& Key(const std::string& key) { key_ = key; return *this; }
    // Equal names make a certificate that issued itself, which is how the tests build a root.
    Certificate& Names(const std::string& issuer, const std::string& subject) {
        issuer_ = issuer;
        subject_ = subject;
        return *this;
    }

    std::string Tbs() const {
        // The order is fixed by X.509: version (2 stands for v3), serial number, signature
        // algorithm, issuer, validity, subject, key. The algorithm named here is part of what is
        // signed, and Der() names it a second time outside.
        return Seq({Context(0, Integer("\x02")), Integer("\x15\x7e"), signedWith_, Name(issuer_),
                    Seq({Tlv(0x17, "260101000000Z"), Tlv(0x17, "270101000000Z")}), Name(subject_), key_});
    }
    // Static, so that a test can put a certificate together by hand from Tbs() and this. 256 bytes
    // is the size of a signature by a 2048-bit RSA key.
    static std::string Signature() { return BitString(std::string(256, '\x33')); }
    // Both copies of the algorithm come from signedWith_, so they agree here. A certificate whose
    // copies differ has to be assembled from Tbs().
    std::string Der() const { return Seq({Tbs(), signedWith_, Signature()}); }

private:
    // The default issuer is the subject of kRoot, so an untouched certificate fits directly under
    // that root.
    std::string signedWith_ = kSha256Rsa, key_ = RsaKey(2048), issuer_ = "Authority", subject_ = "localhost";
};

const std::string kMd5Rsa = Algorithm("1.2.840.113549.1.1.4", Null);
// Strong in signature and key, so when a chain ending in it is refused, the cause lies in another
// certificate.
const std::string kRoot = Certificate().Names("Authority", "Authority").Der();

CertificateBytes Bytes(const std::string& der) {
    return {reinterpret_cast<const unsigned char*>(der.data()), der.size()};
}

// The certificates' bytes must outlive the chains that point at them.
struct Chains {
    // The outer list holds simple chains, the inner one the certificates of a chain, with the
    // server's first and the root last.
    std::vector<std::vector<std::string>> ders;

    bool Strong() const {
        // Built anew for each call, over the strings in ders, which stay in place until the call
        // returns. No chains, or a chain without certificates, are passed on as they are, because
        // the tests ask about both.
        std::vector<SimpleChain> chains;
        for (const auto& chain : ders) {
            SimpleChain& simple = chains.emplace_back();
            for (const std::string& der : chain) simple.push_back(Bytes(der));
        }
        return IsStrongChain(chains);
    }
};

// The server's certificate, issued by the root.
bool StrongUnderTheRoot(const std::string& server) { return Chains{{{server, kRoot}}}.Strong(); }

// --- what is accepted ------------------------------------------------------------------------

TEST(CertificateStrength, OnlyRsaAndEcdsaWithSha2Sign) {
    // Only the signature algorithm changes from row to row; key and names keep their defaults. For
    // PSS the accepted rows use the same SHA-2 hash for message and mask, and a trailer, where
    // given, of 1.
    const struct {
        const char* reason;
        std::string algorithm;
        bool strong;
    } cases[] = {
        {"RSA, SHA-256", kSha256Rsa, true},
        {"RSA, SHA-384", Algorithm("1.2.840.113549.1.1.12", Null), true},
        {"RSA, SHA-512, its NULL left out", Algorithm("1.2.840.113549.1.1.13"), true},
        {"ECDSA, SHA-256", Algorithm("1.2.840.10045.4.3.2"), true},
        {"ECDSA, SHA-384", Algorithm("1.2.840.10045.4.3.3"), true},
        {"ECDSA, SHA-512", Algorithm("1.2.840.10045.4.3.4"), true},
        {"RSA-PSS, SHA-256", Pss(kSha256, kSha256), true},
        {"RSA-PSS, SHA-384", Pss(kSha384, kSha384), true},
        {"RSA-PSS, SHA-512, salt and trailer given",
         Algorithm(kPss, PssParameters(Algorithm(kSha512), Algorithm(kMgf1, Algorithm(kSha512)), Integer("\x40"),
                                       Integer("\x01"))),
         true},

        {"RSA, MD2", Algorithm("1.2.840.113549.1.1.2", Null), false},
        {"RSA, MD4", Algorithm("1.2.840.113549.1.1.3", Null), false},
        {"RSA, MD5", Algorithm("1.2.840.113549.1.1.4", Null), false},
        {"RSA, SHA-1", Algorithm("1.2.840.113549.1.1.5", Null), false},
        {"RSA, SHA-224", Algorithm("1.2.840.113549.1.1.14", Null), false},
        {"RSA, SHA3-256", Algorithm("2.16.840.1.101.3.4.3.14", Null), false},
        {"OIW: RSA, MD4", Algorithm("1.3.14.3.2.2", Null), false},
        {"OIW: RSA, MD5", Algorithm("1.3.14.3.2.3", Null), false},
        {"OIW: RSA, MD4, the second", Algorithm("1.3.14.3.2.4", Null), false},
        {"OIW: DSA, SHA", Algorithm("1.3.14.3.2.13"), false},
        {"OIW: RSA, SHA", Algorithm("1.3.14.3.2.15", Null), false},
        {"OIW: DSA, SHA-1", Algorithm("1.3.14.3.2.27"), false},
        {"OIW: RSA, SHA-1", Algorithm("1.3.14.3.2.29", Null), false},
        {"OIW directory: RSA, MD2", Algorithm("1.3.14.7.2.3.1", Null), false},
        {"DSA, SHA-1", Algorithm("1.2.840.10040.4.3"), false},
        {"DSA, SHA-256", Algorithm("2.16.840.1.101.3.4.3.2"), false},
        {"ECDSA, SHA-1", Algorithm("1.2.840.10045.4.1"), false},
        {"ECDSA, SHA-224", Algorithm("1.2.840.10045.4.3.1"), false},
        {"RSA, SHA-256, with parameters it has none of", Algorithm("1.2.840.113549.1.1.11", Oid(kSha256)), false},
        {"RSA-PSS without parameters: SHA-1 throughout", Algorithm(kPss), false},
        {"RSA-PSS, every field at its default", Algorithm(kPss, PssParameters("", "")), false},
        {"RSA-PSS, SHA-1 named", Pss(kSha1, kSha1), false},
        {"RSA-PSS, SHA-224", Pss(kSha224, kSha224), false},
        {"RSA-PSS, SHA-256, the mask at its default", Algorithm(kPss, PssParameters(Algorithm(kSha256), "")), false},
        {"RSA-PSS, SHA-256, the mask with SHA-1", Pss(kSha256, kSha1), false},
        {"RSA-PSS, SHA-256, the mask with SHA-512", Pss(kSha256, kSha512), false},
        {"RSA-PSS, SHA-256, a mask function other than MGF1",
         Algorithm(kPss, PssParameters(Algorithm(kSha256), Algorithm("1.2.840.113549.1.1.9", Algorithm(kSha256)))), false},
        {"RSA-PSS, SHA-256, another trailer",
         Algorithm(kPss, PssParameters(Algorithm(kSha256), Algorithm(kMgf1, Algorithm(kSha256)), "", Integer("\x02"))),
         false},
        {"RSA-PSS, parameters that are no sequence", Algorithm(kPss, Null), false},
        {"RSA-PSS, SHA-256, a field after the trailer",
         Algorithm(kPss, PssParameters(Algorithm(kSha256), Algorithm(kMgf1, Algorithm(kSha256)), "",
                                       Integer("\x01") + Context(4, Null))),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The certificate goes before the root because there its signature counts. As the last of
        // the chain, a self-signed one would pass with a weak algorithm.
        EXPECT_EQ(StrongUnderTheRoot(Certificate().SignedWith(c.algorithm).Der()), c.strong);
    }
}

TEST(CertificateStrength, KeysOfEveryKindAreCheckedForSize) {
    // For a key, missing PSS parameters mean no restriction on the hash, so a 2048-bit one is
    // accepted. For a signature they mean SHA-1, which the test above expects to be refused.
    const std::string pssKey = Algorithm(kPss);
    // Only the key changes here. The negative modulus is 256 bytes starting with 80 and no zero
    // byte before it: read as unsigned it would have 2048 bits and pass for long enough.
    const struct {
        const char* reason;
        std::string key;
        bool strong;
    } cases[] = {
        {"RSA, 2048 bits", RsaKey(2048), true},
        {"RSA, 3072 bits", RsaKey(3072), true},
        {"RSA, its NULL left out", RsaKey(2048, Algorithm(kRsaKey)), true},
        {"RSA-PSS, 2048 bits", RsaKey(2048, pssKey), true},
        {"RSA-PSS, 2048 bits, for SHA-256 only", RsaKey(2048, Pss(kSha256, kSha256)), true},
        {"EC, P-256", EcKey(kP256, 65), true},
        {"EC, P-256, compressed", EcKey(kP256, 33, 3), true},
        {"EC, P-384", EcKey("1.3.132.0.34", 97), true},
        {"EC, P-521", EcKey("1.3.132.0.35", 133), true},

        {"RSA, 2047 bits", RsaKey(2047), false},
        {"RSA, 1024 bits", RsaKey(1024), false},
        {"RSA-PSS, 1024 bits", RsaKey(1024, pssKey), false},
        {"RSA-PSS, 2048 bits, for SHA-1 only", RsaKey(2048, Pss(kSha1, kSha1)), false},
        {"RSA, a negative modulus", Seq({Algorithm(kRsaKey, Null), BitString(Seq({Integer(std::string(256, '\x80')),
                                                                                   Integer("\x03")}))}),
         false},
        {"DSA, 2048 bits",
         Seq({Algorithm("1.2.840.10040.4.1", Seq({Integer(std::string(256, '\x11')), Integer(std::string(32, '\x11')),
                                                   Integer(std::string(256, '\x11'))})),
              BitString(Integer(std::string(256, '\x22')))}),
         false},
        {"EC, P-224", EcKey("1.3.132.0.33", 57), false},
        {"EC, P-192", EcKey("1.2.840.10045.3.1.1", 49), false},
        {"EC, secp256k1: 256 bits, not a curve accepted", EcKey("1.3.132.0.10", 65), false},
        {"EC, a curve spelled out", Seq({Algorithm(kEcKey, Seq({Integer("\x01")})), BitString("\x04" + std::string(64, 1))}),
         false},
        {"EC, P-256 with a point of P-224's size", EcKey(kP256, 57), false},
        {"EC, P-256 with a point of an unknown form", EcKey(kP256, 65, 5), false},
        {"Ed25519", Seq({Algorithm("1.3.101.112"), BitString(std::string(32, '\x44'))}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The signature stays RSA with SHA-256 even over an EC key. The two need not match,
        // because the signature is made with the issuer's key and not with this one.
        EXPECT_EQ(StrongUnderTheRoot(Certificate().Key(c.key).Der()), c.strong);
    }
}

TEST(CertificateStrength, EveryCertificateOfEverySimpleChainCounts) {
    const std::string server = Certificate().Der();
    const std::string root = kRoot;
    // This root and the next separate two rules: a root's signature on itself does not count, but
    // the size of its key does. Each is weak in just one of the two.
    const std::string md5Root = Certificate().Names("Authority", "Authority").SignedWith(kMd5Rsa).Der();
    const std::string shortRoot = Certificate().Names("Authority", "Authority").Key(RsaKey(1024)).Der();
    const std::string intermediate = Certificate().Names("Authority", "Intermediate").Der();
    const std::string md5Intermediate = Certificate().Names("Authority", "Intermediate").SignedWith(kMd5Rsa).Der();
    const std::string underIntermediate = Certificate().Names("Intermediate", "localhost").Der();
    // Used in two positions. Alone it is the last of its chain and its own signature is ignored;
    // with a root after it, the same bytes are refused for MD5.
    const std::string selfIssuedServer = Certificate().Names("localhost", "localhost").SignedWith(kMd5Rsa).Der();
    // The last of a chain that a trust list vouches for, not a root.
    const std::string listed = Certificate().Names("Other authority", "Authority").SignedWith(kMd5Rsa).Der();
    // The outer braces make the Chains, the next ones its list, the innermost one simple chain.
    // The rows with two chains put the weak one second, so a check that stopped after the first
    // would fail them.
    const struct {
        const char* reason;
        Chains chains;
        bool strong;
    } cases[] = {
        {"server and root", {{{server, root}}}, true},
        {"a root that signed itself with MD5", {{{server, md5Root}}}, true},
        {"a root with a 1024-bit key", {{{server, shortRoot}}}, false},
        {"an intermediate signed with MD5", {{{underIntermediate, md5Intermediate, root}}}, false},
        {"a strong intermediate", {{{underIntermediate, intermediate, root}}}, true},
        {"a server that signed itself with MD5, trusted itself", {{{selfIssuedServer}}}, true},
        {"the same before a root", {{{selfIssuedServer, root}}}, false},
        {"the last of a chain signed with MD5 by another", {{{server, listed}}}, false},
        {"a second simple chain, strong", {{{server, root}, {server, root}}}, true},
        {"a second simple chain with an MD5 signature", {{{server, root}, {md5Intermediate, root}}}, false},
        {"a second simple chain with a 1024-bit root", {{{server, root}, {server, shortRoot}}}, false},
        {"no chain", {}, false},
        {"an empty simple chain", {{{server, root}, {}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(c.chains.Strong(), c.strong);
    }
}

TEST(CertificateStrength, CertificatesThatCannotBeReadAreRefused) {
    const Certificate server;
    const std::string good = server.Der();
    const std::string signature = Certificate::Signature();
    // There is no column for the verdict, since every row must be refused. The first two differ
    // from a good certificate only in that the algorithm inside and the one beside the signature
    // disagree.
    const struct {
        const char* reason;
        std::string der;
    } cases[] = {
        {"MD5 inside what is signed, SHA-256 beside the signature",
         Seq({Certificate().SignedWith(kMd5Rsa).Tbs(), kSha256Rsa, signature})},
        {"the reverse", Seq({server.Tbs(), kMd5Rsa, signature})},
        {"a byte after the certificate", good + '\0'},
        {"an element after the signature", Seq({server.Tbs(), kSha256Rsa, signature, Null})},
        {"the signature missing", Seq({server.Tbs(), kSha256Rsa})},
        {"no key", Seq({Seq({Context(0, Integer("\x02")), Integer("\x01"), kSha256Rsa, Name("A"), Seq({}), Name("B")}),
                         kSha256Rsa, signature})},
        {"a set, not a sequence", Tlv(0x31, server.Tbs() + kSha256Rsa + signature)},
        {"nothing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(StrongUnderTheRoot(c.der));
    }
    // Cut anywhere, a good certificate has lost something that tells.
    ASSERT_TRUE(StrongUnderTheRoot(good));
    // The full size is left out, as the line above has just shown that it passes. A cut within the
    // first four bytes breaks the outer tag or length; any later one leaves fewer bytes than that
    // length promises.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(StrongUnderTheRoot(good.substr(0, size))) << "cut to " << size << " bytes";
}

// --- the reader ------------------------------------------------------------------------------

der::Bytes B(const std::string& s) { return {reinterpret_cast<const unsigned char*>(s.data()), s.size()}; }

TEST(DerReader, LengthsHoldWithinWhatHoldsThem) {
    const struct {
        const char* reason;
        // Rows that contain a zero byte give their size as well, because a string made from a bare
        // literal ends at the first zero.
        std::string bytes;
        std::string content;  // of the one element read; empty: Malformed
    } cases[] = {
        {"short form", "\x04\x02hi", "hi"},
        {"long form, one byte", "\x04\x81\x02hi", "hi"},
        {"long form, four bytes", std::string("\x04\x84\x00\x00\x00\x02hi", 8), "hi"},
        {"nothing", "", ""},
        {"a tag alone", "\x04", ""},
        {"content cut short", "\x04\x03hi", ""},
        {"a length's bytes cut short", std::string("\x04\x82\x00", 3), ""},
        {"a length near 2^32", "\x04\x84\xff\xff\xff\xfehi", ""},
        {"a length of five bytes", std::string("\x04\x85\x00\x00\x00\x00\x02hi", 9), ""},
        {"an indefinite length", std::string("\x24\x80\x04\x02hi\x00\x00", 8), ""},
        {"a tag of several bytes", "\x1f\x81\x01\x02hi", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        der::Reader reader(B(c.bytes));
        // Empty stands for a refusal, so this table cannot describe a valid element with no
        // content.
        if (c.content.empty()) {
            // The length near 2^32 guards against overflow: six header bytes plus fffffffe wrap to
            // 4 in 32 bits, which would seem to fit within the eight bytes given.
            EXPECT_THROW(reader.Next(), der::Malformed);
        } else {
            const der::Element element = reader.Next();
            EXPECT_EQ(std::string(element.content.begin(), element.content.end()), c.content);
            // The encoding covers tag and length as well as content. For 04 81 02 and two letters
            // it is five bytes, while the content is two.
            EXPECT_EQ(element.encoding.size(), c.bytes.size());
            EXPECT_TRUE(reader.AtEnd());
        }
    }
}

TEST(DerReader, ObjectIdentifiers) {
    // The first value splits by size: 2a is 42, giving 1.2, while 88 37 is 8 * 128 + 55 = 1079,
    // and taking off 80 gives 2.999. The largest accepted value is 2^32 - 1, shown as
    // 2.4294967215; the last row encodes 2^32 and is refused. So are a number cut short, as in 2a
    // 86, and one padded with a leading 80.
    const struct {
        std::string content;
        std::string dotted;  // empty: Malformed
    } cases[] = {
        {"\x2a\x86\x48\x86\xf7\x0d\x01\x01\x0b", "1.2.840.113549.1.1.11"},
        {"\x2b\x0e\x03\x02\x1d", "1.3.14.3.2.29"},
        {"\x88\x37\x03", "2.999.3"},
        {std::string("\x00", 1), "0.0"},
        {"\x8f\xff\xff\xff\x7f", "2.4294967215"},
        {"", ""},
        {"\x2a\x86", ""},
        {"\x2a\x80\x01", ""},
        {"\x90\x80\x80\x80\x00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dotted);
        if (c.dotted.empty()) EXPECT_THROW(der::DottedOid(B(c.content)), der::Malformed);
        else EXPECT_EQ(der::DottedOid(B(c.content)), c.dotted);
    }
}

}  // namespace
}  // namespace kal::sys
