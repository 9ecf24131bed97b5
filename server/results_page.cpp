/*
 * Builds the HTML pages as strings. Every page starts with PageStart and ends with kPageEnd.
 * RenderResultsPage adds a summary and the ProgramTable of findings, and, when the user asked for
 * all programs, the InstalledTable too. ProgramRow writes one finding per row, with columns that
 * depend on the report's detail setting. Cell and Link pass every shown text and address through
 * EscapeHtml. The classes that RowClass and Cell set pick the colours in kStyle.
 */
#include "results_page.h"

#include <ctime>

#include "html_text.h"

namespace updrift::server {

namespace {

// The tr.update, tr.beta and tr.hidden rules depend on the row classes from RowClass and the
// status class that ProgramRow gives its cell.
constexpr const char* kStyle = R"css(
body { font-family: sans-serif; margin: 2em auto; max-width: 70em; padding: 0 1em; color: #222; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
table { border-collapse: collapse; width: 100%; margin: 1em 0 2em; }
caption { text-align: left; font-weight: bold; padding: 0.4em 0; }
th, td { border-bottom: 1px solid #ccc; padding: 0.35em 0.6em; text-align: left; vertical-align: top; }
th { background: #eef2f6; }
tr.update td.status { color: #0a6a0a; font-weight: bold; }
tr.beta td.status { color: #8a5a00; font-weight: bold; }
tr.hidden { color: #777; }
.summary { font-size: 1.1em; }
.note { color: #555; font-size: 0.9em; }
)css";

// The no-referrer setting keeps browsers from sending this page's address, which the home page
// calls private, to the sites its links lead to.
std::string PageStart(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"referrer\" content=\"no-referrer\">\n<title>" +
           EscapeHtml(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

const char* kPageEnd = "</body>\n</html>\n";

// Only the text is escaped; css_class is written as given, so it must be a literal class name.
std::string Cell(const std::string& text, const char* css_class = nullptr) {
    std::string out = css_class ? std::string("<td class=\"") + css_class + "\">" : "<td>";
    return out + EscapeHtml(text) + "</td>";
}

// An empty address gives no link at all, not an empty anchor.
std::string Link(const std::string& url, const std::string& label) {
    if (url.empty())
        return "";
    return "<a href=\"" + EscapeHtml(url) + "\" rel=\"noreferrer noopener\">" + EscapeHtml(label) +
           "</a>";
}

std::string StatusText(const ProgramFinding& finding) {
    switch (finding.status) {
        case UpdateStatus::kUpdate:
            return "Update available";
        case UpdateStatus::kBetaUpdate:
            return "Beta available";
        case UpdateStatus::kUpToDate:
            return "Up to date";
        case UpdateStatus::kUnknownVersion:
            return "Installed version unknown";
        case UpdateStatus::kNotInCatalog:
            return "Not in the catalog";
    }
    // Reached only for a status value outside the listed ones.
    return "";
}

const char* RowClass(const ProgramFinding& finding) {
    // Hidden wins over status, so a hidden update is drawn grey, not green.
    if (finding.hidden)
        return "hidden";
    switch (finding.status) {
        case UpdateStatus::kUpdate:
            return "update";
        case UpdateStatus::kBetaUpdate:
            return "beta";
        default:
            return "current";
    }
}

std::string UtcTime(std::int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char buffer[32];
    // A four-digit year gives 20 characters, well within the 32-byte buffer.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M UTC", &parts);
    return buffer;
}

std::string ProgramRow(const ProgramFinding& finding, bool details) {
    const Release* offer = finding.offered ? &*finding.offered : nullptr;
    // The newest column prefers the offered release's version, then newest_version, then the
    // newest beta; when all are empty it shows a dash.
    std::string newest = offer ? offer->version : finding.newest_version;
    if (newest.empty())
        newest = finding.newest_beta_version;
    std::string row = std::string("<tr class=\"") + RowClass(finding) + "\">";
    row += Cell(finding.product_name, "name");
    if (details)
        row += Cell(finding.publisher, "publisher");
    row += Cell(finding.installed_version.empty() ? "unknown" : finding.installed_version,
                "installed");
    row += Cell(newest.empty() ? "-" : newest, "newest");
    row += Cell(StatusText(finding), "status");
    // A dash stands for "nothing offered", as distinct from a stable offer ("No").
    row += Cell(offer ? (offer->beta ? "Yes" : "No") : "-", "beta");
    row += Cell(finding.hidden ? "Hidden" : "No", "hidden");
    row += "<td class=\"links\">" + (offer ? Link(offer->download_url, "Download") : std::string());
    if (details) {
        std::string info = offer ? offer->info_url : std::string();
        if (!info.empty())
            row += " " + Link(info, "Release notes");
        if (!finding.home_url.empty())
            row += " " + Link(finding.home_url, "Home page");
    }
    row += "</td>";
    // With details a row has 11 cells, otherwise 7. These counts match the header and the colspan
    // of the empty-table row.
    if (details) {
        row += Cell(offer ? offer->date : "", "date");
        row += Cell(offer ? offer->release_id : "", "release-id");
        std::string about = finding.description;
        if (offer && !offer->notes.empty())
            about += (about.empty() ? "" : " ") + offer->notes;
        // The newest beta is mentioned unless the offered release is itself a beta.
        if (!finding.newest_beta_version.empty() && (!offer || !offer->beta)) {
            about += (about.empty() ? "" : " ") + std::string("Newest beta: ") +
                     finding.newest_beta_version + ".";
        }
        row += Cell(about, "about");
    }
    return row + "</tr>\n";
}

std::string ProgramTable(const StoredReport& report) {
    const bool details = report.show_detailed_program_info;
    std::string table =
        "<table id=\"programs\">\n<caption>Detected "
        "programs</caption>\n<thead><tr><th>Program</th>";
    if (details)
        table += "<th>Publisher</th>";
    table +=
        "<th>Installed</th><th>Newest</th><th>Status</th><th>Beta</th><th>Hidden</th><th>Links</"
        "th>";
    if (details)
        table += "<th>Released</th><th>Release id</th><th>About</th>";
    table += "</tr></thead>\n<tbody>\n";
    std::size_t rows = 0;
    // Offered releases first, then what is current, then what the server could not place.
    auto rank = [](const ProgramFinding& finding) {
        if (finding.offered)
            return 0;
        if (finding.status == UpdateStatus::kNotInCatalog)
            return 2;
        return 1;
    };
    // Three passes over the findings keep the report's order within each rank. Rank 2 rows,
    // programs not in the catalog, appear only with show all programs.
    for (int wanted = 0; wanted <= 2; ++wanted) {
        for (const ProgramFinding& finding : report.outcome.programs) {
            if (rank(finding) != wanted)
                continue;
            if (wanted == 2 && !report.show_all_programs)
                continue;
            table += ProgramRow(finding, details);
            ++rows;
        }
    }
    // rows counts only the rows shown, so a report holding only unknown programs, with show all
    // programs off, also gets this message.
    if (rows == 0) {
        table += "<tr><td colspan=\"" + std::string(details ? "11" : "7") +
                 "\">No program of the catalog was found on this computer.</td></tr>\n";
    }
    return table + "</tbody>\n</table>\n";
}

std::string InstalledTable(const StoredReport& report) {
    std::string table =
        "<table id=\"installed\">\n<caption>Installed programs (uninstall list)</caption>\n"
        "<thead><tr><th>Program</th><th>Publisher</th><th>Version</th></tr></thead>\n<tbody>\n";
    for (const InstalledProgram& program : report.installed) {
        table += "<tr>" + Cell(program.display_name) + Cell(program.publisher) +
                 Cell(program.display_version) + "</tr>\n";
    }
    // The empty message spans the table's three columns.
    if (report.installed.empty())
        table += "<tr><td colspan=\"3\">The uninstall list is empty.</td></tr>\n";
    return table + "</tbody>\n</table>\n";
}

}  // namespace

std::string RenderResultsPage(const StoredReport& report) {
    const TrackingOutcome& outcome = report.outcome;
    std::string page = PageStart("Updrift results");
    page += "<h1>Updrift results</h1>\n<p class=\"summary\" id=\"summary\">";
    page += std::to_string(outcome.new_updates) + " new " +
            (outcome.new_updates == 1 ? "update" : "updates");
    page += ", " + std::to_string(outcome.beta_updates) + " beta " +
            (outcome.beta_updates == 1 ? "update" : "updates");
    // The program count covers every finding, including the not-in-catalog ones the table may
    // leave out.
    page += " for " + std::to_string(outcome.programs.size()) + " detected " +
            (outcome.programs.size() == 1 ? "program" : "programs") + ".</p>\n";
    // The time is escaped like every other text, even though it holds only digits and fixed
    // characters.
    page += "<p class=\"note\">Scan received " + EscapeHtml(UtcTime(report.received_at));
    if (!report.system_name.empty())
        page += " from " + EscapeHtml(report.system_name);
    if (!report.client_version.empty())
        page += ", Updrift " + EscapeHtml(report.client_version);
    page += ".";
    if (report.hide_beta_versions)
        page += " Beta releases are not shown, as you chose.";
    page += "</p>\n";
    page += ProgramTable(report);
    // The uninstall list is kept only when the user asked for all programs, so it is shown under
    // the same condition.
    if (report.show_all_programs)
        page += InstalledTable(report);
    page +=
        "<p class=\"note\">Hidden releases and programs stay listed here so that you can show "
        "them again in Updrift's results dialog; they are not counted.</p>\n";
    return page + kPageEnd;
}

std::string RenderHomePage(const HomePageFacts& facts) {
    std::string page = PageStart("Updrift");
    page +=
        "<h1>Updrift</h1>\n<p class=\"summary\">This server tells Updrift which of the Windows "
        "programs in a Wine prefix have newer releases.</p>\n";
    page += "<p>The catalog knows " + std::to_string(facts.catalog.products) + " products and " +
            std::to_string(facts.catalog.releases) + " releases.</p>\n";
    // The version comes from configuration, not from the store, but it is still escaped; the
    // catalog counts are plain numbers.
    page += "<p>The newest Updrift is version " + EscapeHtml(facts.latest_client_version);
    if (!facts.download_url.empty())
        page += " (" + Link(facts.download_url, "download") + ")";
    page +=
        ".</p>\n<p class=\"note\">After every scan Updrift opens the page with your results; "
        "its address is private to you.</p>\n";
    return page + kPageEnd;
}

std::string RenderNotFoundPage() {
    return PageStart("Not found") +
           "<h1>Not found</h1>\n<p>There is nothing at this address. Results pages are kept for a "
           "limited time; run a new scan in Updrift to get a fresh one.</p>\n" +
           kPageEnd;
}

}  // namespace updrift::server
