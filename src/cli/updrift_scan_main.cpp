// updrift-scan: a tracking run on the terminal. Prints each stage as the window shows it and
// the outcome; exit status 0 when the run completed, 3 when the server could not be reached,
// 4 when its answers were unusable, 2 on a usage error, 130 when interrupted.
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_settings.h"
#include "app/status_text.h"
#include "app/updrift_app.h"
#include "cli/json_writer.h"
#include "detection/inventory.h"
#include "detection/program_store.h"
#include "tracking/results_page.h"
#include "tracking/scan_run.h"
#include "tracking/server_urls.h"

namespace {

using namespace updrift;

// Points at the running scan's stop flag only while ScanWorker runs; a signal after the run
// returns changes nothing.
StopFlag* g_stop = nullptr;

void OnInterrupt(int) {
    // Only stores into the flag; main checks it once ScanWorker returns.
    if (g_stop) g_stop->store(true);
}

void PrintUsage(std::FILE* to) {
    std::fputs(
        "Usage: updrift-scan [--json] [--open] [--quiet]\n"
        "Runs one tracking run against the tracking server and prints its outcome.\n"
        "  --json   print the outcome as JSON on standard output (stages go to standard error)\n"
        "  --open   open the results page in the browser chosen in the settings\n"
        "  --quiet  print only the outcome\n"
        "The server is $UPDRIFT_SERVER_URL when set; the Wine prefix is $WINEPREFIX or ~/.wine.\n",
        to);
}

std::string Line(std::u16string_view text) {
    // The window shows "\r\n" as a line break; the terminal wants "\n".
    std::string out;
    for (char c : Utf16ToUtf8(text)) {
        if (c != '\r') out += c;
    }
    return out;
}

void PrintJson(const RunResults& results, const ProgramStore& store,
               const InstalledInventory* inventory, int status) {
    auto text = [](const auto& field) { return JsonString(Utf16ToUtf8(field.View())); };
    std::printf("{\n  \"completed\": %s,\n", status == 0 ? "true" : "false");
    std::printf("  \"result_url\": %s,\n", text(results.ResultUrl).c_str());
    std::printf("  \"new_updates\": %s,\n", text(results.NewUpdates).c_str());
    std::printf("  \"beta_updates\": %s,\n", text(results.BetaUpdates).c_str());
    std::printf("  \"detected_programs\": [");
    // Each element is preceded by a newline, later ones by a comma too; the closing bracket gets
    // its own indented line only when the array is not empty, so an empty one prints as "[]".
    const char* separator = "\n";
    for (const auto& [key, record] : store.detectedPrograms) {
        std::printf("%s    {\"product_name\": %s, \"publisher\": %s, \"version\": %s, \"kind\": \"%s\"}",
                    separator, text(record->productName).c_str(), text(record->publisher).c_str(),
                    text(record->version).c_str(), record->kind == KIND_FILE ? "file" : "reg");
        separator = ",\n";
    }
    std::printf("%s],\n  \"reported_releases\": [", store.detectedPrograms.empty() ? "" : "\n  ");
    separator = "\n";
    for (const auto& [key, record] : store.reportedReleases) {
        std::printf("%s    {\"product_name\": %s, \"version\": %s, \"id\": %s}", separator,
                    text(record->productName).c_str(), text(record->version).c_str(),
                    text(record->releaseId).c_str());
        separator = ",\n";
    }
    std::printf("%s],\n", store.reportedReleases.empty() ? "" : "\n  ");
    // 0 when the run left no inventory.
    std::printf("  \"installed_programs\": %zu\n}\n", inventory ? inventory->size() : 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bool json = false, open = false, quiet = false;
    // Options may come in any order; an unknown one ends with status 2 before any settings are
    // read.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json")) {
            json = true;
        } else if (!std::strcmp(argv[i], "--open")) {
            open = true;
        } else if (!std::strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            PrintUsage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "updrift-scan: unknown option %s\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        }
    }

    auto settings = std::make_unique<AppSettings>();
    // Peek rather than Load, so a terminal run never writes the registry.
    PeekSettings(*settings);

    // In JSON mode stage lines go to standard error so standard output holds only the JSON.
    std::FILE* stages = json ? stderr : stdout;
    // Stays 1 when the run reported none of completed, connect error or failed; if several arrive,
    // the last one decides.
    int status = 1;
    RunResults results;
    RunHost host;
    host.progress = [&](int code, long) {
        if (code == SP_COMPLETED) status = 0;
        if (code == SP_CONNECT_ERROR) status = 3;
        if (code == SP_FAILED) status = 4;
        const std::u16string text = StatusTextFor(code);
        if (!quiet && !text.empty()) std::fprintf(stages, "%s\n", Line(text).c_str());
    };
    host.applyResults = [&](const RunResults& r) { results = r; };
    host.openResultsPage = [&](const std::u16string& url) { OpenResultsPage(url, *settings); };

    // Only its AppDir is used here.
    const CUpdriftApp app;  // the program's folders: the "debug" folder sits beside it
    auto run = MakeScanRun(1, *settings, app.AppDir.Str(), /*quietRun=*/!open, host);
    g_stop = &run->stop;
    // Handlers go in only after g_stop points at the flag.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    ScanWorker(run);
    g_stop = nullptr;

    // An interrupt wins over any status: the abort line prints even with --quiet, and the exit
    // status is 130.
    if (StopRequested(&run->stop)) {
        std::fprintf(stages, "%s\n", Line(StatusTextFor(SP_ABORTED)).c_str());
        return 130;
    }
    // The summary lines appear only for a completed run in plain, non-quiet mode; JSON carries the
    // same fields.
    if (status == 0 && !quiet && !json) {
        std::printf("%s\n", Line(CompletionText(results.NewUpdates.View(), results.BetaUpdates.View(),
                                                settings->HideBeta))
                                .c_str());
        std::printf("Results: %s\n", Utf16ToUtf8(results.ResultUrl.View()).c_str());
    }
    // JSON prints for every outcome other than an interrupt, with completed false unless status is
    // 0.
    if (json) PrintJson(results, *run->store, run->inventory.get(), status);
    return status;
}
