#include "server_app.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "tracking_service.h"

namespace updrift::server {

namespace {

bool IsHostHeader(const std::string& host) {
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

std::string HostForUrl(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

void Send(httplib::Response& res, const HttpAnswer& answer) {
    res.status = answer.status;
    if (answer.content_type.rfind("text/html", 0) == 0) {
        // The pages run no script and load nothing; a results page address is private, so no
        // link on it may pass the address on.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; "
                       "form-action 'none'; frame-ancestors 'none'");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Cache-Control", "no-store");
    }
    res.set_header("X-Content-Type-Options", "nosniff");
    if (answer.shared_body) {
        std::shared_ptr<const std::string> body = answer.shared_body;
        res.set_content_provider(
            body->size(), answer.content_type.c_str(),
            [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, length);
            });
        return;
    }
    res.set_content(answer.body, answer.content_type.c_str());
}

// Refuses before the body is read, closing the connection since the body stays unread.
httplib::Server::HandlerResponse Refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
}

}  // namespace

ServerApp::ServerApp(ServerConfig config, std::unique_ptr<CatalogStore> store)
    : config_(WithDefaults(std::move(config))),
      store_(std::move(store)),
      context_(std::make_unique<ServiceContext>(*store_, config_)),
      http_(std::make_unique<httplib::Server>()) {
    Limit();
    Route();
}

ServerApp::~ServerApp() {
    Stop();
}

void ServerApp::Limit() {
    // cpp-httplib's default sets SO_REUSEPORT, which lets a second server bind the same port
    // and quietly take half of the connections. SO_REUSEADDR alone still allows a restart
    // while old connections linger, and a busy port is reported.
    http_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Headers and body leave in separate writes; without this, delayed acknowledgement holds
    // each answer back for tens of milliseconds.
    http_->set_tcp_nodelay(true);
    const std::size_t max_payload = config_.max_payload_bytes;
    http_->set_payload_max_length(max_payload);
    // cpp-httplib bounds a body only by its Content-Length; a chunked body, one without a
    // length, or a compressed one could grow without end, so those are refused before they
    // are read. A declared length a little over the limit is read and dropped so the client
    // sees the 413; a far larger one is refused at once.
    http_->set_pre_routing_handler(
        [max_payload](const httplib::Request& req, httplib::Response& res) {
            if (req.has_header("Transfer-Encoding")) {
                return Refuse(res, 411, "send the body with a Content-Length");
            }
            std::string encoding = req.get_header_value("Content-Encoding");
            if (!encoding.empty() && encoding != "identity") {
                return Refuse(res, 415, "compressed bodies are not accepted");
            }
            if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
                if (!req.has_header("Content-Length"))
                    return Refuse(res, 411, "send the body with a Content-Length");
                std::string length = req.get_header_value("Content-Length");
                unsigned long long declared = 0;
                bool numeric = !length.empty() && length.size() <= 19 &&
                               length.find_first_not_of("0123456789") == std::string::npos;
                if (numeric)
                    declared = std::stoull(length);
                if (!numeric)
                    return Refuse(res, 400, "bad Content-Length");
                if (declared > 4ull * max_payload)
                    return Refuse(res, 413, "the request is too large");
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return;
        if (res.status == 404) {
            Send(res, AnswerNotFound());
        } else if (res.status == 413) {
            res.set_content("the request is too large\n", "text/plain; charset=utf-8");
        } else {
            res.set_content("request refused\n", "text/plain; charset=utf-8");
        }
    });
    http_->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error\n", "text/plain; charset=utf-8");
        });
    if (config_.access_log) {
        http_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %s %d %zu\n", req.remote_addr.c_str(), req.method.c_str(),
                         req.path.c_str(), res.status, res.body.size());
        });
    }
}

void ServerApp::Route() {
    ServiceContext& context = *context_;
    const ServerConfig& config = config_;
    // The address under which the client and its browser reach this server.
    auto public_base = [&config, this](const httplib::Request& req) {
        if (!config.public_url.empty())
            return config.public_url;
        std::string host = req.get_header_value("Host");
        if (IsHostHeader(host))
            return "http://" + host;
        return LocalUrl();
    };

    http_->Get("/updrift/source.php", [&context](const httplib::Request&, httplib::Response& res) {
        Send(res, AnswerRuleDocument(context));
    });
    http_->Post("/updrift/track.php",
                [&context, public_base](const httplib::Request& req, httplib::Response& res) {
                    Send(res, AnswerScanReport(context, req.body, public_base(req)));
                });
    http_->Get("/updrift/check_update.php", [&context, public_base](const httplib::Request& req,
                                                                    httplib::Response& res) {
        Send(res, AnswerVersionCheck(context, req.get_param_value("version"), public_base(req)));
    });
    http_->Get(R"(/updrift/results/([^/]*))",
               [&context](const httplib::Request& req, httplib::Response& res) {
                   Send(res, AnswerResultsPage(context, req.matches[1].str()));
               });
    for (const char* home : {"/", "/updrift", "/updrift/"}) {
        http_->Get(home, [&context](const httplib::Request&, httplib::Response& res) {
            Send(res, AnswerHomePage(context));
        });
    }
}

std::optional<std::string> ServerApp::Start() {
    if (thread_.joinable())
        return "already serving";
    if (auto error = ValidateConfig(config_))
        return error;
    if (config_.port == 0) {
        port_ = http_->bind_to_any_port(config_.listen_address);
        if (port_ <= 0)
            return "cannot listen on " + config_.listen_address;
    } else {
        if (!http_->bind_to_port(config_.listen_address, config_.port)) {
            return "cannot listen on " + HostForUrl(config_.listen_address) + ":" +
                   std::to_string(config_.port);
        }
        port_ = config_.port;
    }
    if (auto error = PruneOldReports(*context_))
        return "database: " + *error;
    listen_ended_ = false;
    thread_ = std::thread([this] {
        http_->listen_after_bind();
        listen_ended_ = true;
    });
    // stop() only reaches a server whose accept loop runs, so Start returns once it does.
    while (!http_->is_running() && !listen_ended_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (listen_ended_) {
        thread_.join();
        return "cannot serve on " + LocalUrl();
    }
    return std::nullopt;
}

void ServerApp::Stop() {
    if (!thread_.joinable())
        return;
    http_->stop();
    thread_.join();
}

std::string ServerApp::LocalUrl() const {
    std::string host = config_.listen_address;
    if (host == "0.0.0.0")
        host = "127.0.0.1";
    if (host == "::")
        host = "::1";
    return "http://" + HostForUrl(host) + ":" + std::to_string(port_);
}

}  // namespace updrift::server
