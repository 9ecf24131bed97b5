// What the server answers on each of its addresses, apart from HTTP itself: the rule document,
// the answer to a scan report, the version check and the pages. server_app.cpp maps requests
// onto these functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "catalog_cache.h"
#include "catalog_store.h"
#include "server_config.h"

namespace updrift::server {

struct HttpAnswer {
    int status = 200;
    std::string content_type;
    std::string body;
    // A large body shared by many answers (the rule document), sent from where it lies instead of
    // copied for every request; used instead of body when set.
    std::shared_ptr<const std::string> shared_body;
};

struct ServiceContext {
    ServiceContext(CatalogStore& store_in, const ServerConfig& config_in)
        : store(store_in), config(config_in), catalog(config_in.scramble_key) {}

    CatalogStore& store;
    const ServerConfig& config;  // with defaults filled in
    CatalogCache catalog;
    std::atomic<std::uint64_t> reports_saved{0};
    // A parsed report of the largest size takes tens of MiB; this many are parsed at once at
    // most, whatever the number of HTTP worker threads.
    std::counting_semaphore<> parse_slots{2};
};

HttpAnswer AnswerRuleDocument(ServiceContext& context);
// public_base: scheme and host for the results page address, without a trailing "/".
HttpAnswer AnswerScanReport(ServiceContext& context, std::string_view body,
                            std::string_view public_base);
HttpAnswer AnswerVersionCheck(ServiceContext& context, std::string_view client_version,
                              std::string_view public_base);
HttpAnswer AnswerResultsPage(ServiceContext& context, std::string_view token);
HttpAnswer AnswerHomePage(ServiceContext& context);
HttpAnswer AnswerNotFound();

// Removes the reports older than the configured number of days; nothing or the store's error.
std::optional<std::string> PruneOldReports(ServiceContext& context);

}  // namespace updrift::server
