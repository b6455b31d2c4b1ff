#pragma once
// Which signatures and keys a server's certificate chain may hold: a list of what is accepted,
// so that whatever is not on it is refused, the old identifiers of weak hashes included. The
// check is the program's own because the chain engines of Windows 7 and of wine ignore the
// system's strong-signature rules and let MD5, SHA-1 and short keys through.
#include <span>
#include <vector>

namespace kal::sys {

// A certificate in its DER encoding.
using CertificateBytes = std::span<const unsigned char>;
// A simple chain as the system's chain engine builds it: the server's certificate (or, in a later
// chain, the signer of a trust list) first, the certificate the system trusts last.
using SimpleChain = std::vector<CertificateBytes>;

// Whether each certificate of each simple chain is signed with RSA (PKCS #1 v1.5 or PSS) or
// ECDSA and SHA-256, SHA-384 or SHA-512, and holds an RSA key of 2048 bits or more or an EC key
// on P-256, P-384 or P-521. A root's own signature (the last certificate, signed by itself) does
// not count: trust in a root comes from the store, not from its signature. A certificate that
// cannot be read does not pass, nor does a chain of none.
bool IsStrongChain(std::span<const SimpleChain> chains);

}  // namespace kal::sys
