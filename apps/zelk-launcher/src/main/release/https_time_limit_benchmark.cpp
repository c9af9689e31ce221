// How long the release client's HTTPS takes to give up on a server that
// accepts the connection and then says nothing, beside the request time
// limit it was given. The tests only ask that it gives up (with limits only
// a hang breaks); how close to its limit it does is measured here. The
// silent server is a socket of this process on the loopback address.
#include "main/release/https_client.h"
#include "main/release/release_settings.h"

#include <benchmark/benchmark.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Accepts every connection and keeps it open without a byte in answer.
class SilentServer {
public:
    SilentServer() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_, SOMAXCONN);
        int length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            for (;;) {
                const SOCKET connection = ::accept(listener_, nullptr, nullptr);
                if (connection == INVALID_SOCKET) return;  // the listener was closed
                held_.push_back(connection);
            }
        });
    }
    ~SilentServer() {
        ::closesocket(listener_);
        accepting_.join();
        for (const SOCKET connection : held_) ::closesocket(connection);
        ::WSACleanup();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] std::string address() const { return "https://127.0.0.1:" + std::to_string(port_) + "/update.json"; }

private:
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::thread accepting_;
    std::vector<SOCKET> held_;  // touched by the accepting thread only, until it has ended
};

// Argument: the request time limit in milliseconds. Reported: the time
// past the limit, on average, in milliseconds.
void GivesUpOnASilentServer(benchmark::State& state) {
    const SilentServer server;
    const std::chrono::milliseconds limit(state.range(0));
    std::chrono::duration<double, std::milli> past_the_limit{0};
    for (auto _ : state) {
        zelk::HttpsClient client(zelk::launcher_release_settings().trusted_roots_pem, limit);
        const auto started = std::chrono::steady_clock::now();
        const auto response = client.get(server.address(), 4096);
        past_the_limit += std::chrono::steady_clock::now() - started - limit;
        if (response || response.error().message.find("timed out") == std::string::npos) {
            state.SkipWithError(("no time out: " + (response ? std::string("an answer") : response.error().message)).c_str());
            return;
        }
    }
    state.counters["ms_past_the_limit"] = past_the_limit.count() / static_cast<double>(state.iterations());
}
BENCHMARK(GivesUpOnASilentServer)->Arg(250)->Arg(2000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
