// Where the server keeps its catalog and the reports it answered. SQLite is the embedded default
// (sqlite_catalog_store.h); a shared database for several server machines implements the same
// interface. Implementations are safe to call from the HTTP worker threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog.h"
#include "scan_report.h"
#include "update_finder.h"

namespace updrift::server {

// A value or the reason there is none.
template <typename T>
struct StoreResult {
    std::optional<T> value;
    std::string error;

    explicit operator bool() const { return value.has_value(); }
    static StoreResult Fail(std::string message) { return {std::nullopt, std::move(message)}; }
};

// A report as its results page shows it: what the server answered, kept under its token.
struct StoredReport {
    std::string token;
    std::int64_t received_at = 0;  // seconds since the epoch
    std::string client_version;
    std::string system_name;
    bool show_all_programs = false;
    bool hide_beta_versions = false;
    bool show_detailed_program_info = false;
    TrackingOutcome outcome;
    std::vector<InstalledProgram> installed;  // kept only when the user asked for all programs
};

struct CatalogSummary {
    std::int64_t products = 0;
    std::int64_t releases = 0;
};

enum class ImportMode {
    kMerge,    // products of the file replace those of the same name; the others stay
    kReplace,  // the file becomes the whole catalog
};

class CatalogStore {
public:
    virtual ~CatalogStore() = default;

    // All or nothing: on failure the catalog is unchanged.
    virtual std::optional<std::string> ImportCatalog(const Catalog& catalog, ImportMode mode) = 0;
    // Changes with every import, also one made by another process or machine.
    virtual StoreResult<std::int64_t> CatalogGeneration() = 0;
    // Every product with its rules and releases, in name order.
    virtual StoreResult<std::vector<Product>> LoadCatalog() = 0;
    virtual StoreResult<CatalogSummary> Summary() = 0;

    virtual std::optional<std::string> SaveReport(const StoredReport& report) = 0;
    // The report stored under the token; an empty optional when there is none.
    virtual StoreResult<std::optional<StoredReport>> FindReport(std::string_view token) = 0;
    // Removes reports received before the given time; how many went.
    virtual StoreResult<std::int64_t> PruneReports(std::int64_t received_before) = 0;
};

}  // namespace updrift::server
