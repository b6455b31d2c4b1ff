#pragma once
// A loopback server that plays a script: for each connection, in order, it reads the request,
// records it, sends raw answer bytes and closes (optionally after holding the line open).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/tcp_socket.h"

namespace kal::test {

struct Exchange {
    std::string answer;
    // Keeps the connection open this long after the answer (a server that stalls).
    std::chrono::milliseconds holdOpen{0};
    // Answers once the first bytes have come, whatever they are: a server that cannot read them.
    bool answerAtFirstBytes = false;
    // Sends the answer a byte at a time, this long apart: a server that trickles.
    std::chrono::milliseconds trickle{0};
};

class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Exchange> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    uint16_t Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Waits until the script has been played (or no client came for a while).
    std::vector<std::string> Requests();
    // Ends the script now and returns what arrived so far.
    std::vector<std::string> Stop();

private:
    void Run();
    sys::ListenSocket listener_;
    uint16_t port_;
    std::vector<Exchange> script_;
    std::vector<std::string> requests_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kal::test
