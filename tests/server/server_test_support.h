// Helpers of the server tests: reports written the way the client writes them, a small catalog,
// and a server running in-process on a free loopback port with its own database file.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "server_app.h"
#include "support/scratch_env.h"

namespace updrift::server::test {

struct ClientProgram {
    std::string kind = "file";
    std::string name;
    std::string publisher;
    std::string version;
};

struct ClientReport {
    bool show_all = false;
    bool hide_beta = false;
    bool show_detail = false;
    std::vector<ClientProgram> detected;
    std::vector<ClientProgram> installed;  // kind unused
    std::vector<std::string> hide_ids;
    std::vector<std::string> hide_programs;
};

// The request body as the client sends it: built with TinyXML's document model, printed by
// its printer, UTF-8 with a byte-order mark.
std::string BuildClientReport(const ClientReport& report);

Release MakeRelease(std::string id, std::string version, bool beta = false);
Product MakeProduct(std::string name, std::vector<Release> releases);

// What the client takes from an answer: the "result" attributes and the items beside it.
struct ClientAnswerItem {
    std::string product_name;
    std::string version;
    std::string id;
};
struct ClientAnswer {
    bool has_result = false;
    std::string url;
    std::string new_updates;
    std::string beta_updates;
    std::vector<ClientAnswerItem> items;
};
ClientAnswer ReadAnswerLikeClient(const std::string& body);

class RunningServer {
public:
    // Serves the catalog from a fresh database file in a private folder.
    explicit RunningServer(const Catalog& catalog, ServerConfig config = {});

    httplib::Client& Client() { return *client_; }
    ServerApp& App() { return *app_; }
    std::string BaseUrl() const { return app_->LocalUrl(); }
    const std::string& DatabasePath() const { return database_; }

    // Posts a report as the client does (Content-Type text/xml).
    httplib::Result PostReport(const std::string& body);

private:
    updrift::test::ScratchEnv env_;
    std::string database_;
    std::unique_ptr<ServerApp> app_;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace updrift::server::test
