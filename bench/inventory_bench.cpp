// The installed-programs inventory of a prefix with 5,000 uninstall entries, and a walk of 2,000
// rule items, each beside the time it takes merely to read the hive file from disk.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "build_config.h"
#include "core/scramble.h"
#include "detection/inventory.h"
#include "detection/program_store.h"
#include "detection/scan_definitions.h"
#include "platform/hive_cache.h"

namespace {

namespace fs = std::filesystem;
using namespace updrift;

// kUninstallEntries counts both the filler CLSID keys and the uninstall keys, so system.reg gets
// 5,000 of each. kRuleItems sets the number of rule items and, halved, the number of program
// folders.
constexpr int kUninstallEntries = 5000;
constexpr int kRuleItems = 2000;

// Parent folders are created first, and trunc replaces any earlier content rather than appending
// to it. Write errors are not checked.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file is drained through its stream buffer into one string. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A scratch world for the benchmarks: its own prefix and XDG folders, removed at exit.
//   system.reg: 5,000 uninstall entries (every tenth a system component, every twentieth an
//   update) among unrelated keys, and 2,000 vendor keys for registry rules;
//   user.reg: 200 uninstall entries of the user;
//   drive_c/Program Files: 1,000 program folders for file rules.
class SyntheticWorld {
public:
    // Everything lives under one mkdtemp folder, and a failed mkdtemp aborts the process. HOME,
    // XDG_CONFIG_HOME and WINEPREFIX point into that folder before any hive is written, so code
    // that reads them finds only this world.
    SyntheticWorld() {
        std::string pattern =
            (fs::temp_directory_path() / "updrift-inventory-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
        prefix_ = root_ / "prefix";
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("WINEPREFIX", prefix_.c_str(), 1);

        // The doubled backslashes in the C literal come out as the escaped single backslashes that
        // Wine's registry text uses.
        std::string system =
            "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
        // One 768-byte block serves every snprintf below. A longer block would be cut short, not
        // overflow.
        char block[768];
        // The filler keys are written before the uninstall keys, so lookups pass thousands of
        // unrelated keys first.
        for (int i = 0; i < kUninstallEntries; ++i) {
            std::snprintf(block, sizeof block,
                          "\n[Software\\\\Classes\\\\CLSID\\\\{%08X-0000-0000-C000-000000000046}] "
                          "1797314404\n#time=1dd8c598789960c\n@=\"Component %d\"\n",
                          i, i);
            system += block;
        }
        // For i = 5 this writes App00005 with name "_gamma Program 9574" (39595 % 10007), version
        // "5.5", publisher "Vendor 5" and a ParentKeyName, because 5 % 20 == 5. For i = 10 the
        // entry is "Beta Program 9141" and it gains SystemComponent.
        for (int i = 0; i < kUninstallEntries; ++i) {
            std::snprintf(
                block, sizeof block,
                "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App%05d] "
                "1797314404\n#time=1dd8c598789960c\n"
                "\"DisplayName\"=\"%s Program %d\"\n\"DisplayVersion\"=\"%d.%d\"\n"
                "\"Publisher\"=\"Vendor %d\"\n%s%s"
                "\"UninstallString\"=\"C:\\\\Program Files\\\\App %d\\\\uninst.exe\"\n",
                i, (i % 3 == 0) ? "alpha" : (i % 3 == 1 ? "Beta" : "_gamma"), (i * 7919) % 10007,
                i % 10, i % 100, i % 40,
                (i % 10 == 0) ? "\"SystemComponent\"=dword:00000001\n" : "",
                (i % 20 == 5) ? "\"ParentKeyName\"=\"App00000\"\n" : "", i);
            system += block;
        }
        // ProgramFilesDir is written once, between the uninstall keys and the rule vendor keys.
        system +=
            "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1797314404\n"
            "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n";
        // Each RuleVendor\ProductNNNN key holds only a Version value, for example "7.0" under
        // Product0007.
        for (int i = 0; i < kRuleItems; ++i) {
            std::snprintf(block, sizeof block,
                          "\n[Software\\\\RuleVendor\\\\Product%04d] 1797314404\n"
                          "\"Version\"=\"%d.0\"\n",
                          i, i);
            system += block;
        }
        WriteFile(prefix_ / "system.reg", system);

        // This hive's header names the user root, so its 200 uninstall keys, each with only a
        // DisplayName, belong to the user, not the machine.
        std::string user =
            "WINE REGISTRY Version 2\n;; All keys relative to "
            "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"
            "\n\n#arch=win64\n";
        for (int i = 0; i < 200; ++i) {
            std::snprintf(block, sizeof block,
                          "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
                          "UserApp%03d] 1797314404\n\"DisplayName\"=\"User Program %d\"\n",
                          i, i);
            user += block;
        }
        WriteFile(prefix_ / "user.reg", user);

        fs::create_directories(prefix_ / "dosdevices");
        fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
        // Folders "Tool 0" to "Tool 999" each get a tool.exe holding plain text rather than an
        // executable image.
        for (int i = 0; i < kRuleItems / 2; ++i) {
            WriteFile(
                prefix_ / "drive_c" / "Program Files" / ("Tool " + std::to_string(i)) / "tool.exe",
                "not a PE image");
        }
        rules_ = BuildRules();
    }

    // The error_code overload is used so a failed removal at exit cannot throw from the
    // destructor.
    ~SyntheticWorld() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path SystemHive() const { return prefix_ / "system.reg"; }
    const std::string& Rules() const { return rules_; }

private:
    // Each item: a registry rule that finds its value for even items and misses for odd ones,
    // then a file rule with two folders, the second existing for half of the items.
    static std::string BuildRules() {
        // The XML uses single backslashes in key_path, unlike the hive text. Item 3 asks for value
        // "Absent" and lists folders "Missing 3" then "Tool 1". Because of i / 2, items 2k and
        // 2k+1 share folder "Tool k", covering all 1,000 folders.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scan_definitions>\n";
        char block[1024];
        for (int i = 0; i < kRuleItems; ++i) {
            std::snprintf(block, sizeof block,
                          "<item><reg><product_name>Product %d</product_name>"
                          "<publisher>Rule Vendor</publisher>"
                          "<reg_path key_path=\"HKEY_LOCAL_MACHINE\\Software\\RuleVendor\\"
                          "Product%04d\" value_name=\"%s\"/></reg>"
                          "<file><product_name>Product %d</product_name>"
                          "<file_path>Missing %d</file_path><file_path>Tool %d</file_path>"
                          "<file_name>tool.exe</file_name></file></item>\n",
                          i, i, (i % 2 == 0) ? "Version" : "Absent", i, i, i / 2);
            text += block;
        }
        return text + "</scan_definitions>\n";
    }

    fs::path root_;
    fs::path prefix_;
    std::string rules_;
};

// This function-local static builds the world on its first call and shares it with every
// benchmark. It is destroyed at exit, which removes the folder.
SyntheticWorld& World() {
    static SyntheticWorld world;
    return world;
}

// This baseline measures only disk I/O for system.reg, with no parsing.
void BM_ReadSystemHiveFromDisk(benchmark::State& state) {
    const fs::path hive = World().SystemHive();
    for (auto _ : state) benchmark::DoNotOptimize(ReadFile(hive));
    // Bytes processed are iterations times the file size, so the report shows read throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(hive)));
}
BENCHMARK(BM_ReadSystemHiveFromDisk)->Unit(benchmark::kMillisecond);

// Each run parses the hives afresh, as the first run after the prefix changed does.
void BM_BuildInventoryColdHives(benchmark::State& state) {
    // World() is called only for its side effect: the environment and files must exist before the
    // first build.
    World();
    std::size_t listed = 0;
    for (auto _ : state) {
        // Clearing the hive cache inside the loop makes every iteration parse both hives again.
        ClearHiveCache();
        auto inventory = BuildInstalledInventory();
        listed = inventory->size();
        benchmark::DoNotOptimize(inventory);
    }
    // listed comes from the last iteration, and shows how many of the 5,200 written entries the
    // inventory lists.
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_BuildInventoryColdHives)->Unit(benchmark::kMillisecond);

// The hives already parsed by an earlier run of an unchanged prefix.
void BM_BuildInventoryWarmHives(benchmark::State& state) {
    World();
    // One untimed build fills the hive cache, so the timed loop measures only reuse.
    BuildInstalledInventory();
    for (auto _ : state) benchmark::DoNotOptimize(BuildInstalledInventory());
}
BENCHMARK(BM_BuildInventoryWarmHives)->Unit(benchmark::kMillisecond);

void BM_WalkRulesColdHives(benchmark::State& state) {
    const std::string& rules = World().Rules();
    std::size_t detected = 0;
    for (auto _ : state) {
        // The cache is cleared and a fresh ProgramStore is made each iteration, so detections
        // never carry over between runs.
        ClearHiveCache();
        ProgramStore store;
        WalkScanDefinitions(rules, store);
        detected = store.detectedPrograms.size();
    }
    state.counters["items"] = kRuleItems;
    state.counters["detected"] = static_cast<double>(detected);
}
BENCHMARK(BM_WalkRulesColdHives)->Unit(benchmark::kMillisecond);

// The whole step of a run: download of the scrambled document over loopback, then the walk.
void BM_SyncDefinitionsOverLoopback(benchmark::State& state) {
    // A copy of the rule document is scrambled in place with the build key; that copy is what the
    // loopback server answers for source.php.
    std::string answer = World().Rules();
    ScrambleInPlace(reinterpret_cast<unsigned char*>(answer.data()), answer.size(),
                    build::kScrambleKey);
    httplib::Server server;
    // The handler holds answer by reference. This holds up because the server is stopped and its
    // thread joined before answer goes out of scope.
    server.Get("/updrift/source.php", [&answer](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "text/xml");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    // listen runs on its own thread. Polling is_running keeps the first request from racing the
    // listener's start.
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setenv("UPDRIFT_SERVER_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);

    int result = 0;
    for (auto _ : state) {
        ProgramStore store;
        // The progress callback ignores its arguments, and a new store per iteration keeps results
        // apart.
        result = SyncDefinitions([](int, long) {}, store);
    }
    state.counters["result"] = result;
    // The server must stop before join, or listen never returns. The variable is unset so later
    // code does not reach a dead server.
    server.stop();
    thread.join();
    unsetenv("UPDRIFT_SERVER_URL");
}
BENCHMARK(BM_SyncDefinitionsOverLoopback)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
