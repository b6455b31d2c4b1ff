#include "held_download.h"

#include <vector>

#include "sys/exception.h"

namespace kal::e2e {

namespace {

constexpr size_t kBlock = 16 * 1024;
const std::string kHeadEnd = "\r\n\r\n";

}  // namespace

HeldDownload::HeldDownload(uint16_t serverPort, std::string heldName)
    : serverPort_(serverPort),
      heldName_(std::move(heldName)),
      listener_(sys::ListenSocket::OnLoopback()),
      port_(listener_.Port()) {
    // Started in the body, when all members that Serve uses have been initialised.
    thread_ = std::thread([this] { Serve(); });
}

HeldDownload::~HeldDownload() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both are needed: letGo_ frees a thread that waits in Hold, stop_ ends the loop in Serve.
        // Without either, join could wait forever.
        stop_ = letGo_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool HeldDownload::WaitUntilHeld(Millis timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return held_; });
}

void HeldDownload::LetGo() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        letGo_ = true;
    }
    changed_.notify_all();
}

void HeldDownload::Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return letGo_; });
}

void HeldDownload::Serve() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        try {
            // The short limit brings the loop back to its look at stop_ when no client comes.
            sys::Socket client = listener_.Accept(Millis(200));
            Relay(client);
        } catch (const Exception&) {
            // No client yet, or one that went away: the next one is served all the same.
        }
    }
}

void HeldDownload::Relay(sys::Socket& client) {
    std::vector<char> block(kBlock);
    std::string head;
    while (head.find(kHeadEnd) == std::string::npos) {
        const size_t n = client.Receive(block.data(), block.size());
        if (n == 0) return;
        head.append(block.data(), n);
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    // The space marks the end of the target: "main.zip " matches "GET /x/main.zip HTTP/1.1" but
    // not "GET /x/main.zip.bak HTTP/1.1".
    const bool hold = requestLine.find(heldName_ + " ") != std::string::npos;
    // The server closes after its answer, so that the relay knows where the answer ends.
    head.insert(head.find(kHeadEnd) + 2, "Connection: close\r\n");
    sys::Socket server = sys::Socket::Connect("127.0.0.1", serverPort_);
    server.SendAll(head.data(), head.size());

    std::string answerHead;
    bool bodyBegun = false;
    for (;;) {
        const size_t n = server.Receive(block.data(), block.size());
        if (n == 0) return;
        client.SendAll(block.data(), n);
        if (!hold || bodyBegun) continue;
        answerHead.append(block.data(), n);
        const size_t end = answerHead.find(kHeadEnd);
        // Strictly greater: with the blank line found at 100, 104 bytes are the head alone and 105
        // include the first body byte.
        if (end != std::string::npos && answerHead.size() > end + kHeadEnd.size()) {
            bodyBegun = true;
            Hold();
        }
    }
}

}  // namespace kal::e2e
