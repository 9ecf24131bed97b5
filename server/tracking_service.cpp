/*
 * Turns each server request into an HttpAnswer. The rule document comes from the cached catalog
 * snapshot. A scan report is parsed, evaluated against the catalog, stored under a fresh token and
 * answered with an XML result document. The version check compares the client's version with the
 * configured latest one, and the results, home and not-found pages are rendered from stored data.
 * Every function works on the one ServiceContext that all requests share: its store, catalog
 * cache, config, saved-report counter and parse semaphore. Store failures are logged and answered
 * with 503, malformed input with 400 or 404, and old reports are pruned after every kPruneEvery-th
 * saved report.
 */
#include "tracking_service.h"

#include <chrono>
#include <cstdio>

#include "result_document.h"
#include "result_token.h"
#include "results_page.h"
#include "scan_report.h"
#include "update_finder.h"
#include "version_compare.h"

namespace updrift::server {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kText = "text/plain; charset=utf-8";
// Old reports are cleared after every so many new ones, not on every request.
constexpr std::uint64_t kPruneEvery = 256;

// Every answer in this file starts here. shared_body is left unset, so the plain body is what gets
// sent.
HttpAnswer MakeAnswer(int status, std::string content_type, std::string body) {
    HttpAnswer answer;
    answer.status = status;
    answer.content_type = std::move(content_type);
    answer.body = std::move(body);
    return answer;
}

HttpAnswer TextAnswer(int status, std::string text) {
    // A newline is appended so that an error text, such as a parser message, arrives as one
    // complete line.
    return MakeAnswer(status, kText, std::move(text) + "\n");
}

// The store's error text goes only to stderr. The client always gets the same fixed 503 text,
// never the store's message.
HttpAnswer StoreFailure(const std::string& what, const std::string& error) {
    std::fprintf(stderr, "updrift-server: %s: %s\n", what.c_str(), error.c_str());
    return TextAnswer(503, "the server cannot reach its database");
}

// Whole seconds since the system clock's epoch. This is the unit of received_at and of the prune
// cutoff.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

HttpAnswer AnswerRuleDocument(ServiceContext& context) {
    auto catalog = context.catalog.Get(context.store);
    if (!catalog)
        return StoreFailure("building the rule document", catalog.error);
    // The shared pointer is copied so that the answer below co-owns the snapshot.
    std::shared_ptr<const CatalogSnapshot> snapshot = *catalog.value;
    HttpAnswer answer = MakeAnswer(200, "application/octet-stream", {});
    // Aliasing constructor: shared_body points at scrambled_rules but owns the whole snapshot. The
    // rule text stays alive while the answer is sent, even after the cache drops that snapshot,
    // and it is never copied per request.
    answer.shared_body = std::shared_ptr<const std::string>(snapshot, &snapshot->scrambled_rules);
    return answer;
}

HttpAnswer AnswerScanReport(ServiceContext& context, std::string_view body,
                            std::string_view public_base) {
    // Declared outside the block so the parse result outlives the slot that guards it.
    ReportParseResult parsed;
    {
        // Released on every way out, an allocation failure included.
        struct Slot {
            std::counting_semaphore<>& slots;
            // Blocks until a parse slot is free. With the initial count of 2, a third concurrent
            // report waits here.
            explicit Slot(std::counting_semaphore<>& s) : slots(s) { slots.acquire(); }
            ~Slot() { slots.release(); }
        } slot(context.parse_slots);
        // Only parsing holds a slot. The slot is given back before catalog lookup, evaluation and
        // storage run.
        parsed = ParseScanReport(body);
    }
    if (!parsed.ok)
        return TextAnswer(400, "not a scan report: " + parsed.error);
    const ScanReport& report = parsed.report;

    auto catalog = context.catalog.Get(context.store);
    if (!catalog)
        return StoreFailure("reading the catalog", catalog.error);

    // Without a token the report cannot be stored or linked, so the request ends here with 503.
    auto token = NewResultToken();
    if (!token)
        return TextAnswer(503, "the server has no random numbers for a results page");

    StoredReport stored;
    stored.token = *token;
    stored.received_at = Now();
    stored.client_version = report.client_version;
    stored.system_name = report.system_name;
    stored.show_all_programs = report.show_all_programs;
    stored.hide_beta_versions = report.hide_beta_versions;
    stored.show_detailed_program_info = report.show_detailed_program_info;
    // Products are looked up by ProductKey inside FindUpdates.
    stored.outcome = FindUpdates(report, (*catalog.value)->products);
    // The full installed list is stored only when the user asked to see all programs.
    if (report.show_all_programs)
        stored.installed = report.installed;
    if (auto error = context.store.SaveReport(stored))
        return StoreFailure("saving a report", *error);
    // The atomic increment gives each save a distinct count, so only the 256th, 512th, and so on,
    // request prunes. A prune failure is only logged: the report is already saved and the client
    // still gets its answer.
    if (++context.reports_saved % kPruneEvery == 0) {
        if (auto error = PruneOldReports(context)) {
            std::fprintf(stderr, "updrift-server: clearing old reports: %s\n", error->c_str());
        }
    }

    std::string url = std::string(public_base) + "/updrift/results/" + stored.token;
    return MakeAnswer(200, "text/xml; charset=utf-8", BuildResultDocument(stored.outcome, url));
}

HttpAnswer AnswerVersionCheck(ServiceContext& context, std::string_view client_version,
                              std::string_view public_base) {
    // A version the server cannot place is treated as outdated: the client is sent to the
    // download rather than left on something unknown.
    if (IsComparableVersion(client_version) &&
        CompareVersions(client_version, context.config.latest_version) >= 0) {
        // The client is equal to or newer than latest_version. An empty body means there is
        // nothing to download.
        return MakeAnswer(200, kText, "");
    }
    // Without a configured download_url, the server's own "/updrift" page is sent.
    std::string url = context.config.download_url.empty() ? std::string(public_base) + "/updrift"
                                                          : context.config.download_url;
    return MakeAnswer(200, kText, url);
}

HttpAnswer AnswerResultsPage(ServiceContext& context, std::string_view token) {
    // A text that is not in token form gets 404 without any store query.
    if (!IsResultToken(token))
        return AnswerNotFound();
    auto found = context.store.FindReport(token);
    if (!found)
        return StoreFailure("reading a report", found.error);
    // A store error (503 above) is kept apart from a token that matches no stored report (404).
    if (!*found.value)
        return AnswerNotFound();
    return MakeAnswer(200, kHtml, RenderResultsPage(**found.value));
}

HttpAnswer AnswerHomePage(ServiceContext& context) {
    auto summary = context.store.Summary();
    if (!summary)
        return StoreFailure("reading the catalog", summary.error);
    HomePageFacts facts;
    facts.catalog = *summary.value;
    facts.latest_client_version = context.config.latest_version;
    facts.download_url = context.config.download_url;
    return MakeAnswer(200, kHtml, RenderHomePage(facts));
}

HttpAnswer AnswerNotFound() {
    return MakeAnswer(404, kHtml, RenderNotFoundPage());
}

std::optional<std::string> PruneOldReports(ServiceContext& context) {
    // The cutoff is counted in seconds; for example, 30 days gives 30 × 86400 = 2,592,000 seconds
    // before now.
    std::int64_t cutoff =
        Now() - static_cast<std::int64_t>(context.config.keep_report_days) * 86400;
    auto pruned = context.store.PruneReports(cutoff);
    if (!pruned)
        return pruned.error;
    return std::nullopt;
}

}  // namespace updrift::server
