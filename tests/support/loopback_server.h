// A real HTTP server on 127.0.0.1, on a free port, for tests that exchange with a server.
//
//   LoopbackServer server([](httplib::Server& http) {
//       http.Get("/updrift/source.php", [](const httplib::Request&, httplib::Response& res) {
//           res.set_content("<rules/>", "text/xml");
//       });
//   });
//   ScratchEnv env;  env.Set("UPDRIFT_SERVER_URL", server.BaseUrl());
//
// Routes are registered before the server starts, so the request threads never see them change.
// Handlers run on the server's own threads: share data with the test through atomics or a mutex.
// The server stops (and waits for its handlers to return) when the object is destroyed.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

namespace updrift::test {

class LoopbackServer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    explicit LoopbackServer(const Routes& routes);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing "/".
    std::string BaseUrl() const;
    // BaseUrl() + path; path starts with "/".
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

private:
    httplib::Server http_;
    int port_ = -1;
    std::thread thread_;
};

// A port on 127.0.0.1 where connections are refused: it is bound but never listened on, so no
// one else can take it while the object lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const;

private:
    int socket_ = -1;
    int port_ = -1;
};

}  // namespace updrift::test
