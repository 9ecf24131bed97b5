/*
 * Runs an httplib server on a kernel-chosen loopback port in its own thread. The constructor
 * returns only once the server is running, and destruction stops it and joins the thread.
 * RefusingPort holds a bound socket that never listens, so connections to its port fail.
 */
#include "support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace updrift::test {

// Routes are added before binding, and binding happens here so the port is known before the
// listening thread starts.
LoopbackServer::LoopbackServer(const Routes& routes) {
    if (routes)
        routes(http_);
    port_ = http_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("loopback server: no free port");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost and the destructor would wait forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every millisecond, for up to 30 seconds, until the accept loop is running.
    while (!http_.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("loopback server: did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    http_.stop();
    if (thread_.joinable())
        thread_.join();
}

std::string LoopbackServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

RefusingPort::RefusingPort() {
    // SOCK_CLOEXEC keeps the socket out of spawned child processes.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        throw std::runtime_error("refusing port: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a port, and getsockname reads the chosen port back.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket_);
        throw std::runtime_error("refusing port: cannot bind");
    }
    port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
    ::close(socket_);
}

std::string RefusingPort::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

}  // namespace updrift::test
