// Under Windows the relay is the test run's: tools/test-servers.sh started it with the servers'
// certificates, whose authority the prefix trusts, and wrote where it listens.
#include <windows.h>

#include <fstream>
#include <stdexcept>

#include "tls_front.h"

namespace kal::test {

uint16_t RelayPort() {
    // A Unix path, as wine names it.
    std::ifstream in("Z:" KAL_TEST_SERVERS_STATE "/tls-relay.port");
    unsigned port = 0;
    if (!(in >> port)) throw std::runtime_error("no TLS relay: " KAL_TEST_SERVERS_STATE "/tls-relay.port is missing");
    return static_cast<uint16_t>(port);
}

// The test run's certificates belong to its servers, which remove them.
std::string TestCertificates::Folder() { return KAL_TEST_SERVERS_STATE "/tls"; }
void TestCertificates::Remove() {}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kal::test
