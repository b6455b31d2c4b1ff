#pragma once
// A proxy for the installer in front of the download server: it passes each request on and each
// answer back, but once the first bytes of one file's body have gone it holds back the rest
// until it is let go. The installer then sits inside that download for as long as a test needs.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "driver.h"
#include "sys/tcp_socket.h"

namespace kal::e2e {

class HeldDownload {
public:
    // Holds the answer to the request whose target ends with heldName.
    HeldDownload(uint16_t serverPort, std::string heldName);
    // Lets go and stops.
    ~HeldDownload();
    HeldDownload(const HeldDownload&) = delete;
    HeldDownload& operator=(const HeldDownload&) = delete;

    uint16_t Port() const { return port_; }
    // True once the held answer's head and first body bytes have gone to the installer.
    bool WaitUntilHeld(Millis timeout);
    void LetGo();

private:
    void Serve();
    void Relay(sys::Socket& client);
    void Hold();

    uint16_t serverPort_;
    std::string heldName_;
    sys::ListenSocket listener_;
    uint16_t port_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool letGo_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace kal::e2e
