#include "scripted_server.h"

namespace kal::test {

using namespace std::chrono_literals;

ScriptedServer::ScriptedServer(std::vector<Exchange> script)
    : listener_(sys::ListenSocket::OnLoopback()), port_(listener_.Port()), script_(std::move(script)) {
    thread_ = std::thread([this] { Run(); });
}

ScriptedServer::~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string ScriptedServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedServer::Requests() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> ScriptedServer::Stop() {
    stop_ = true;
    return Requests();
}

void ScriptedServer::Run() {
    for (const Exchange& exchange : script_) {
        sys::Socket client;
        for (int waited = 0; !client.IsOpen(); waited += 100) {
            if (stop_ || waited >= 10000) return;
            try {
                client = listener_.Accept(100ms);
            } catch (const sys::SocketError&) {
            }
        }
        try {
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 1000000) {
                const size_t n = client.Receive(buffer, sizeof buffer);
                if (n == 0) break;
                request.append(buffer, n);
                if (exchange.answerAtFirstBytes) break;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            if (exchange.trickle == 0ms) client.SendAll(exchange.answer.data(), exchange.answer.size());
            for (size_t i = 0; exchange.trickle > 0ms && i < exchange.answer.size() && !stop_; ++i) {
                client.SendAll(&exchange.answer[i], 1);
                std::this_thread::sleep_for(exchange.trickle);
            }
            for (auto held = 0ms; held < exchange.holdOpen && !stop_; held += 50ms) std::this_thread::sleep_for(50ms);
        } catch (const Exception&) {
            // The client may stop reading and close first; that is part of several scripts.
        }
    }
}

}  // namespace kal::test
