// updrift-server's HTTP side: the addresses of the client's protocol and the pages, on
// cpp-httplib, with the request limits that keep hostile input harmless. Tests and the
// end-to-end run start it in-process on a free port.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalog_store.h"
#include "server_config.h"

namespace httplib {
class Server;
}

namespace updrift::server {

struct ServiceContext;

class ServerApp {
public:
    // config as ParseCommandLine gives it (defaults filled in); port 0 picks a free port.
    ServerApp(ServerConfig config, std::unique_ptr<CatalogStore> store);
    ~ServerApp();  // stops serving
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // Binds the address and serves on a background thread. Nothing on success, else why not.
    std::optional<std::string> Start();
    // Ends serving: requests in progress finish, then the background thread ends.
    void Stop();

    int Port() const { return port_; }
    // http://<listen address>:<port>, the address clients on this machine use.
    std::string LocalUrl() const;
    CatalogStore& Store() { return *store_; }

private:
    void Route();
    void Limit();

    ServerConfig config_;
    std::unique_ptr<CatalogStore> store_;
    std::unique_ptr<ServiceContext> context_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::atomic<bool> listen_ended_{false};
    int port_ = 0;
};

}  // namespace updrift::server
