/*
 * Matches each detected program of a scan report against its catalog product and picks the one
 * release to offer, applying the beta setting and both hide lists. FindUpdates builds HideLists
 * once. For each program it fills a ProgramFinding from the report and, when the catalog holds
 * that product key, lets Evaluate set the newest versions, status, offered release and hidden
 * flag. Findings are deduplicated by product key: the first position is kept, filled with the last
 * entry. The update counts are taken afterwards from the surviving findings only.
 */
#include "update_finder.h"

#include <unordered_set>

#include "version_compare.h"

namespace updrift::server {

namespace {

struct HideLists {
    std::unordered_set<std::string> release_ids;
    std::unordered_set<std::string> program_keys;

    // Release ids are kept as given, while program names go through ProductKey so they match the
    // same way catalog lookup does.
    explicit HideLists(const ScanReport& report)
        : release_ids(report.hidden_release_ids.begin(), report.hidden_release_ids.end()) {
        for (const std::string& name : report.hidden_programs)
            program_keys.insert(ProductKey(name));
    }
};

// The newest release matching want_beta, or none.
const Release* Newest(const std::vector<Release>& releases, bool want_beta) {
    // Only a strictly greater version replaces the current one, so of two equal versions the
    // earlier release wins.
    const Release* newest = nullptr;
    for (const Release& release : releases) {
        if (release.beta != want_beta)
            continue;
        if (!newest || CompareVersions(release.version, newest->version) > 0)
            newest = &release;
    }
    return newest;
}

void Evaluate(const ScanReport& report, const Product& product, const HideLists& hide,
              ProgramFinding& finding) {
    // Catalog details are filled before any version check, so unknown-version and up-to-date
    // findings carry them too.
    finding.home_url = product.home_url;
    finding.description = product.description;
    const Release* newest_stable = Newest(product.releases, false);
    const Release* newest_beta = Newest(product.releases, true);
    if (newest_stable)
        finding.newest_version = newest_stable->version;
    // A beta is named only when it is newer than the newest stable. With stable 2.0 and beta
    // 1.9-rc, no beta version is reported.
    if (newest_beta &&
        (!newest_stable || IsNewerVersion(newest_beta->version, newest_stable->version))) {
        finding.newest_beta_version = newest_beta->version;
    }
    // An installed version without a digit keeps the newest versions set above but is offered
    // nothing.
    if (!IsComparableVersion(finding.installed_version)) {
        finding.status = UpdateStatus::kUnknownVersion;
        return;
    }

    const Release* stable =
        newest_stable && IsNewerVersion(newest_stable->version, finding.installed_version)
            ? newest_stable
            : nullptr;
    const Release* beta = nullptr;
    // A non-empty newest_beta_version implies newest_beta is set and newer than the newest stable,
    // so B is also newer than the installed version.
    if (!report.hide_beta_versions && !finding.newest_beta_version.empty() &&
        IsNewerVersion(newest_beta->version, finding.installed_version)) {
        beta = newest_beta;
    }
    bool program_hidden = hide.program_keys.count(ProductKey(finding.product_name)) > 0;
    auto is_hidden = [&](const Release* release) {
        return program_hidden || hide.release_ids.count(release->release_id) > 0;
    };

    // Example: installed 1.0, stable 1.5 hidden by its release id, beta 2.0b not hidden. The beta
    // is offered and counted. If both were hidden, 1.5 would be offered with hidden set.
    const Release* offered = nullptr;
    if (stable && !is_hidden(stable)) {
        offered = stable;
    } else if (beta && !is_hidden(beta)) {
        offered = beta;
    } else {
        offered = stable ? stable : beta;
    }
    if (!offered) {
        finding.status = UpdateStatus::kUpToDate;
        return;
    }
    finding.offered = *offered;
    // When the whole program is hidden, every offer ends up hidden, so it is never counted.
    finding.hidden = is_hidden(offered);
    finding.status = offered->beta ? UpdateStatus::kBetaUpdate : UpdateStatus::kUpdate;
}

}  // namespace

TrackingOutcome FindUpdates(const ScanReport& report, const ProductsByKey& products) {
    TrackingOutcome outcome;
    HideLists hide(report);
    // The client keys its programs by name without regard to ASCII case; a report naming one
    // twice is answered once, with the later entry, as the client's own map would keep it.
    std::unordered_map<std::string, std::size_t> position_by_key;
    for (const ReportedProgram& program : report.detected) {
        std::string key = ProductKey(program.product_name);
        ProgramFinding finding;
        finding.product_name = program.product_name;
        finding.publisher = program.publisher;
        finding.kind = program.kind;
        finding.installed_version = program.version;
        auto product = products.find(key);
        if (product != products.end())
            Evaluate(report, product->second, hide, finding);
        // The key's first position is recorded. A later duplicate overwrites the finding there, so
        // the report order of first appearance stays.
        auto [slot, inserted] = position_by_key.emplace(key, outcome.programs.size());
        if (inserted) {
            outcome.programs.push_back(std::move(finding));
        } else {
            outcome.programs[slot->second] = std::move(finding);
        }
    }
    // Counting runs after deduplication, so an overwritten finding is never counted.
    for (const ProgramFinding& finding : outcome.programs) {
        if (!finding.Counted())
            continue;
        if (finding.offered->beta) {
            ++outcome.beta_updates;
        } else {
            ++outcome.new_updates;
        }
    }
    return outcome;
}

}  // namespace updrift::server
