// Feeds arbitrary bytes to the check of a server's chain as a certificate: before itself, so that
// its signature counts, and alone, where a root's own signature does not.
#include <cstddef>
#include <cstdint>

#include "sys/certificate_strength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kal::sys::CertificateBytes certificate(data, size);
    const kal::sys::SimpleChain chains[] = {{certificate, certificate}, {certificate}};
    kal::sys::IsStrongChain(chains);
    return 0;
}
