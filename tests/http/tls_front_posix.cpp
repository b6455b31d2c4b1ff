// Natively the test program makes its own certificates and starts its own relay, which ends with
// the program (its standard input is a pipe that only this program holds open).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tls_front.h"

extern char** environ;

namespace kal::test {

namespace {

struct State {
    std::string folder;
    pid_t relay = -1;
    int lifeline = -1;  // the write end of the relay's standard input
    uint16_t port = 0;
};

// One state for the whole process, made on the first call and shared by the functions below.
State& Current() {
    static State state;
    return state;
}

// Needs s.folder filled in, since the script is given it and the port file is looked for there.
// Returns once a port can be read from that file, and throws after 500 waits of 20 ms, 10 s in
// all.
void StartRelay(State& s) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("no pipe for the relay");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    // If the child kept the write end of its own standard input, it would never see that input
    // close.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const std::string script = KAL_SOURCE_DIR "/tools/tls-relay.py";
    const std::string portFile = s.folder + "/relay.port";
    std::string args[] = {"python3", script, s.folder, portFile, "--until-stdin-closes"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
    const int spawned = posix_spawnp(&s.relay, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    if (spawned != 0) {
        close(pipeFds[1]);
        throw std::runtime_error("cannot start tools/tls-relay.py");
    }
    // Held open from here on. When this program ends in whatever way, the system closes it and the
    // relay reads the end of its input.
    s.lifeline = pipeFds[1];
    for (int waited = 0; waited < 10000; waited += 20) {
        std::ifstream in(portFile);
        unsigned port = 0;
        // A port file that is missing or still empty yields no number, and the loop tries again.
        if (in >> port) {
            s.port = static_cast<uint16_t>(port);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("tools/tls-relay.py did not start");
}

}  // namespace

std::string TestCertificates::Folder() {
    State& s = Current();
    if (s.folder.empty()) {
        char pattern[] = "/tmp/kal-tls-certs-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
        const std::string command = "bash '" KAL_SOURCE_DIR "/tools/test-certs.sh' '" + std::string(pattern) + "' >/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("tools/test-certs.sh failed");
        // Set only after the script has succeeded, so that a call after a failure starts over with
        // a new folder.
        s.folder = pattern;
        // The client trusts the system's roots; for OpenSSL the variable names them.
        setenv("SSL_CERT_FILE", (s.folder + "/ca.pem").c_str(), 1);
    }
    return s.folder;
}

void TestCertificates::Remove() {
    State& s = Current();
    if (s.relay > 0) {
        // The relay is told to end both ways and then waited for, so that it is gone before its
        // folder is deleted and leaves no zombie.
        close(s.lifeline);
        kill(s.relay, SIGTERM);
        waitpid(s.relay, nullptr, 0);
    }
    if (!s.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(s.folder, ignored);
        unsetenv("SSL_CERT_FILE");
    }
    // With the defaults back, a second Remove does nothing, and a later Folder or RelayPort makes
    // everything anew.
    s = State{};
}

uint16_t RelayPort() {
    State& s = Current();
    if (s.relay <= 0) {
        // Must come first: it fills in the folder of the same State that s refers to, which
        // StartRelay reads.
        TestCertificates::Folder();
        StartRelay(s);
    }
    return s.port;
}

bool UnderWine() { return false; }

}  // namespace kal::test
