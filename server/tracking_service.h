// What the server answers on each of its addresses, apart from HTTP itself: the rule document,
// the answer to a scan report, the version check and the pages. server_app.cpp maps requests
// onto these functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "catalog_store.h"
#include "server_config.h"

namespace updrift::server {

struct HttpAnswer {
    int status = 200;
    std::string content_type;
    std::string body;
};

// The scrambled rule document, rebuilt only when the catalog has changed since it was made.
class RuleDocumentCache {
public:
    // The document for the store's current catalog, or the store's error.
    StoreResult<std::string> Get(CatalogStore& store, std::string_view key);

private:
    std::mutex mutex_;
    std::int64_t generation_ = -1;
    std::string scrambled_;
};

struct ServiceContext {
    ServiceContext(CatalogStore& store_in, const ServerConfig& config_in) : store(store_in), config(config_in) {}

    CatalogStore& store;
    const ServerConfig& config;  // with defaults filled in
    RuleDocumentCache rules;
    std::atomic<std::uint64_t> reports_saved{0};
};

HttpAnswer AnswerRuleDocument(ServiceContext& context);
// public_base: scheme and host for the results page address, without a trailing "/".
HttpAnswer AnswerScanReport(ServiceContext& context, std::string_view body, std::string_view public_base);
HttpAnswer AnswerVersionCheck(ServiceContext& context, std::string_view client_version,
                              std::string_view public_base);
HttpAnswer AnswerResultsPage(ServiceContext& context, std::string_view token);
HttpAnswer AnswerHomePage(ServiceContext& context);
HttpAnswer AnswerNotFound();

// Removes the reports older than the configured number of days; nothing or the store's error.
std::optional<std::string> PruneOldReports(ServiceContext& context);

}  // namespace updrift::server
