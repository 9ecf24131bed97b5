// Decides, for every program of a scan report, which release (if any) the client is told
// about, and counts the new and beta updates.
//
// Per program: S is the newest stable release newer than the installed version; B is the newest
// beta newer than both (only when the user does not hide betas). The release offered is the
// first of S, B that the user has not hidden; when both are hidden, the hidden one is still
// offered (so the user can show it again) but not counted. A program on the user's hidden list
// is offered the same way and never counted. Programs whose installed version holds no number
// cannot be placed and are offered nothing.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "scan_report.h"

namespace updrift::server {

enum class UpdateStatus {
    kUpdate,          // a newer stable release is offered
    kBetaUpdate,      // a newer beta release is offered
    kUpToDate,        // nothing newer is known
    kUnknownVersion,  // the installed version cannot be compared
    kNotInCatalog,    // the catalog does not know the program
};

struct ProgramFinding {
    std::string product_name;  // as the report spelled it
    std::string publisher;
    std::string kind;
    std::string installed_version;
    UpdateStatus status = UpdateStatus::kNotInCatalog;
    bool hidden = false;              // the offered release or the whole program is hidden
    std::optional<Release> offered;   // the release sent back to the client
    std::string newest_version;       // newest stable release known, whatever is installed
    std::string newest_beta_version;  // newest beta newer than that, if any
    std::string home_url;
    std::string description;

    bool Counted() const { return offered && !hidden; }
};

struct TrackingOutcome {
    std::vector<ProgramFinding> programs;  // in report order, one per product key
    int new_updates = 0;
    int beta_updates = 0;
};

using ProductsByKey = std::unordered_map<std::string, Product>;

// products: the catalog entries for the report's programs, keyed by ProductKey.
TrackingOutcome FindUpdates(const ScanReport& report, const ProductsByKey& products);

}  // namespace updrift::server
