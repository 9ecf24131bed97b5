// updrift-server under load: scan reports of 500 programs against a catalog of 10,000 products,
// posted over HTTP on 127.0.0.1 to a server running in this process, and the process's memory.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "build_config.h"
#include "catalog_cache.h"
#include "scan_report.h"
#include "server_app.h"
#include "sqlite_catalog_store.h"
#include "update_finder.h"

namespace {

using namespace updrift::server;

// The catalog has 10,000 products, each with a file rule, a registry rule and three releases.
// Reports list 500 programs.
constexpr int kCatalogProducts = 10000;
constexpr int kReportPrograms = 500;

// VmRSS (now) or VmHWM (peak) of a process, in MiB.
double MemoryMiB(const std::string& pid = "self", const char* field = "VmRSS:") {
    // The value in /proc/<pid>/status is in kB, so "VmRSS:   20480 kB" gives 20.0. stod stops at "
    // kB". A missing file or field returns 0.
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    }
    return 0;
}
// This is the current resident memory of this process.
double ResidentMiB() {
    return MemoryMiB();
}

// Product 42 gets publisher "Bench Publisher 42" (42 % 97) and releases bench-42-1 to bench-42-3
// with versions "1.0.42", "2.0.42" and "3.0.42". Only the third release is marked beta.
Catalog BigCatalog() {
    Catalog catalog;
    for (int i = 0; i < kCatalogProducts; ++i) {
        std::string n = std::to_string(i);
        Product product;
        product.name = "Bench Product " + n;
        product.publisher = "Bench Publisher " + std::to_string(i % 97);
        DetectionRule file;
        file.file_paths = {"Bench\\Product " + n, "%ProgramFiles(x86)%\\Bench\\Product " + n};
        file.file_names = {"product" + n + ".exe"};
        DetectionRule reg;
        reg.kind = RuleKind::kRegistry;
        reg.registry_locations = {{"HKEY_LOCAL_MACHINE\\Software\\Bench\\Product " + n, "Version"}};
        product.rules = {file, reg};
        for (int r = 1; r <= 3; ++r) {
            Release release;
            release.release_id = "bench-" + n + "-" + std::to_string(r);
            release.version = std::to_string(r) + ".0." + std::to_string(i % 50);
            release.beta = r == 3;
            release.date = "2024-01-0" + std::to_string(r);
            release.download_url = "https://bench.example/" + n + "/" + std::to_string(r);
            product.releases.push_back(release);
        }
        catalog.products.push_back(std::move(product));
    }
    return catalog;
}

// The body a client sends: TinyXML's printer, UTF-8 with a byte-order mark.
std::string Report(int programs) {
    // TinyXML takes ownership of each node given to LinkEndChild, so the document frees them all.
    // The hide lists each get one empty item.
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = document.LinkEndChild(new TiXmlElement("up_drift_scan"))->ToElement();
    auto* client = root->LinkEndChild(new TiXmlElement("client"))->ToElement();
    client->SetAttribute("scan_time", 900);
    client->SetAttribute("version", "1.1.0");
    auto* setting = root->LinkEndChild(new TiXmlElement("setting"))->ToElement();
    setting->SetAttribute("show_all_programs", 0);
    setting->SetAttribute("hide_beta_versions", 0);
    setting->SetAttribute("show_detailed_program_info", 1);
    auto* scan_info = root->LinkEndChild(new TiXmlElement("app_scan_info"));
    auto text = [](TiXmlNode* parent, const char* name, const std::string& value) {
        parent->LinkEndChild(new TiXmlElement(name))->LinkEndChild(new TiXmlText(value));
    };
    for (int p = 0; p < programs; ++p) {
        // Spread over the catalog; a fifth of the programs are unknown to it.
        int i = p * (kCatalogProducts / programs);
        auto* rule = scan_info->LinkEndChild(new TiXmlElement("item"))
                         ->LinkEndChild(new TiXmlElement("file"));
        text(rule, "product_name",
             p % 5 == 4 ? "Unlisted " + std::to_string(p) : "Bench Product " + std::to_string(i));
        text(rule, "publisher", "Bench Publisher");
        text(rule, "version", std::to_string(1 + p % 3) + ".0." + std::to_string(i % 50));
    }
    root->LinkEndChild(new TiXmlElement("app_reg_info"));
    root->LinkEndChild(new TiXmlElement("app_hide_id"))->LinkEndChild(new TiXmlElement("item"));
    root->LinkEndChild(new TiXmlElement("app_hide_program"))
        ->LinkEndChild(new TiXmlElement("item"));
    TiXmlPrinter printer;
    document.Accept(&printer);
    // The three bytes are the UTF-8 byte-order mark, placed before the printed XML.
    return "\xEF\xBB\xBF" + printer.Str();
}

// One server for all benchmarks, set up on first use.
struct BenchServer {
    // folder and database point to the temporary SQLite file that the child-process benchmark also
    // opens.
    std::filesystem::path folder;
    std::filesystem::path database;
    std::unique_ptr<ServerApp> app;
    std::string report;
    double rss_before_mib = 0;
    double rss_after_catalog_mib = 0;

    // The order matters. Memory is read first, then the catalog is imported and the app started.
    // The warm request runs last, so the second reading includes the loaded catalog. Any failure
    // throws.
    BenchServer() {
        rss_before_mib = ResidentMiB();
        char pattern[] = "/tmp/updrift-server-bench-XXXXXX";
        folder = mkdtemp(pattern);
        database = folder / "bench.db";
        OpenedStore opened = OpenSqliteCatalogStore(database.string());
        if (!opened.store)
            throw std::runtime_error(opened.error);
        if (auto error = opened.store->ImportCatalog(BigCatalog(), ImportMode::kReplace))
            throw std::runtime_error(*error);
        ServerConfig config;
        // Port 0 lets the app take a free port, which is read back through Port().
        config.port = 0;
        app = std::make_unique<ServerApp>(config, std::move(opened.store));
        if (auto error = app->Start())
            throw std::runtime_error(*error);
        report = Report(kReportPrograms);
        // The first request loads the catalog into the server's cache; measure after it.
        httplib::Client client("127.0.0.1", app->Port());
        auto warm = client.Get("/updrift/source.php");
        if (!warm || warm->status != 200)
            throw std::runtime_error("no rule document");
        rss_after_catalog_mib = ResidentMiB();
    }
    ~BenchServer() {
        // The app is reset first so the server stops before its database folder is deleted.
        app.reset();
        std::filesystem::remove_all(folder);
    }
};

// One shared server is built the first time any benchmark asks for it.
BenchServer& Server() {
    static BenchServer server;
    return server;
}

// These three counters show memory before the catalog, after it was loaded, and at the end of this
// benchmark.
void AddMemory(benchmark::State& state) {
    BenchServer& server = Server();
    state.counters["rss_start_MiB"] = server.rss_before_mib;
    state.counters["rss_catalog_MiB"] = server.rss_after_catalog_mib;
    state.counters["rss_now_MiB"] = ResidentMiB();
}

void BM_TrackReport500(benchmark::State& state) {
    BenchServer& server = Server();
    httplib::Client client("127.0.0.1", server.app->Port());
    // Keep-alive lets each thread's client reuse one connection, so connection setup stays out of
    // the per-report time.
    client.set_keep_alive(true);
    for (auto _ : state) {
        auto res = client.Post("/updrift/track.php", server.report, "text/xml");
        if (!res || res->status != 200) {
            state.SkipWithError("report not answered");
            break;
        }
        benchmark::DoNotOptimize(res->body.data());
    }
    state.SetItemsProcessed(state.iterations());  // items = reports
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(server.report.size()));
    // Only thread 0 adds the memory counters, so they come from one reading rather than from each
    // of the threads.
    if (state.thread_index() == 0)
        AddMemory(state);
}
BENCHMARK(BM_TrackReport500)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same benchmark runs with four threads, each with its own client, against the one server.
BENCHMARK(BM_TrackReport500)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(4);

void BM_RuleDocument(benchmark::State& state) {
    BenchServer& server = Server();
    httplib::Client client("127.0.0.1", server.app->Port());
    client.set_keep_alive(true);
    int64_t bytes = 0;
    for (auto _ : state) {
        auto res = client.Get("/updrift/source.php");
        if (!res || res->status != 200) {
            state.SkipWithError("rule document not served");
            break;
        }
        // The byte count sums the bodies actually received, not an assumed size.
        bytes += static_cast<int64_t>(res->body.size());
    }
    state.SetBytesProcessed(bytes);
    AddMemory(state);
}
BENCHMARK(BM_RuleDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseReport500(benchmark::State& state) {
    std::string report = Report(kReportPrograms);
    for (auto _ : state) {
        ReportParseResult parsed = ParseScanReport(report);
        // This measures parsing alone, with no network and no catalog.
        benchmark::DoNotOptimize(parsed.report.detected.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseReport500)->Unit(benchmark::kMillisecond);

// The steps of a report after parsing, without HTTP: finding its updates in the cached catalog
// (argument 0), and also keeping it in the database (argument 1).
void BM_FindAndKeepReport500(benchmark::State& state) {
    BenchServer& server = Server();
    // This cache is separate from the server's own. Its first Get loads the catalog before timing,
    // so later Gets in the loop are lookups.
    ReportParseResult parsed = ParseScanReport(server.report);
    CatalogStore& store = server.app->Store();
    CatalogCache cache(updrift::build::kScrambleKey);
    auto catalog = cache.Get(store);
    static std::int64_t serial = 0;  // tokens stay unique across the runs of this benchmark
    for (auto _ : state) {
        auto current = cache.Get(store);
        StoredReport stored;
        std::string number = std::to_string(++serial);
        // The serial is padded on the left with 'f' to 32 characters, so serial 7 gives 31 'f's
        // followed by "7".
        stored.token = std::string(32 - number.size(), 'f') + number;
        stored.outcome = FindUpdates(parsed.report, (*current.value)->products);
        // With argument 0 the && skips the save entirely. With argument 1, a true result from
        // SaveReport counts as failure.
        if (state.range(0) == 1 && store.SaveReport(stored)) {
            state.SkipWithError("report not saved");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindAndKeepReport500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The updrift-server program on its own, serving the same database: its memory after it has
// loaded the catalog and answered reports. Counters only; the time is that of the whole run.
void BM_ServerProcessMemory(benchmark::State& state) {
    BenchServer& server = Server();
    // The server binary is looked for in the folder of the running executable, found through
    // /proc/self/exe.
    std::string binary =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "updrift-server").string();
    if (!std::filesystem::exists(binary)) {
        state.SkipWithError("updrift-server is not built next to this benchmark");
        return;
    }
    for (auto _ : state) {
        // The pipe carries the child's standard output, so the parent can read its first line.
        int out[2];
        if (pipe(out) != 0)
            break;
        pid_t pid = fork();
        // In the child, stdout goes to the pipe and updrift-server runs with port 0 on the shared
        // database. If exec fails, _exit(127) ends the child.
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(binary.c_str(), binary.c_str(), "--port", "0", "--db", server.database.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes its write end, so read sees end of file if the child exits without
        // printing.
        close(out[1]);
        std::string banner;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') banner += c;
        int port = std::stoi(banner.substr(banner.rfind(':') + 1));
        std::string pid_text = std::to_string(pid);
        // Memory is sampled with the child idle, after the rule document, and after 50 reports.
        // VmHWM then gives the peak.
        state.counters["rss_idle_MiB"] = MemoryMiB(pid_text);
        httplib::Client client("127.0.0.1", port);
        client.Get("/updrift/source.php");
        state.counters["rss_catalog_MiB"] = MemoryMiB(pid_text);
        for (int i = 0; i < 50; ++i) client.Post("/updrift/track.php", server.report, "text/xml");
        state.counters["rss_after_50_reports_MiB"] = MemoryMiB(pid_text);
        state.counters["rss_peak_MiB"] = MemoryMiB(pid_text, "VmHWM:");
        // SIGTERM ends the child, and waitpid reaps it so no zombie stays behind.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(out[0]);
    }
}
// Iterations(1) starts exactly one child process per run.
BENCHMARK(BM_ServerProcessMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
