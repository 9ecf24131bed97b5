// Opening and walking the uninstall list of a large system.reg, against merely reading the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/atomic_file.h"
#include "platform/hive_cache.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace updrift;

// EnumerateUninstall aborts unless it counts exactly this many subkeys.
constexpr int kUninstallEntries = 5000;
// The registry functions take char16_t paths. These backslashes are single, unlike the escaped
// ones in the hive text.
constexpr std::u16string_view kUninstall =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A prefix whose system.reg holds 5,000 uninstall entries among other keys, as Wine writes them.
class SyntheticPrefix {
public:
    // A failed mkdtemp aborts, since without the folder no benchmark can run.
    SyntheticPrefix() {
        std::string pattern = (fs::temp_directory_path() / "updrift-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern;
        std::string text =
            "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
        char line[512];
        for (int i = 0; i < kUninstallEntries; ++i) {
            // Other keys before and between, as in a real prefix.
            std::snprintf(line, sizeof line,
                          "\n[Software\\\\Classes\\\\CLSID\\\\{%08X-0000-0000-C000-000000000046}] "
                          "1797314404\n"
                          "#time=1dd8c598789960c\n@=\"Component %d\"\n",
                          i, i);
            text += line;
        }
        // For i = 7 this writes Program00007 with version "7.7.7", EstimatedSize 0x00000103 (7 *
        // 37 = 259) and publisher "Example Vendor 7". Each %% prints one %, so UninstallString
        // holds %ProgramFiles%.
        for (int i = 0; i < kUninstallEntries; ++i) {
            std::snprintf(
                line, sizeof line,
                "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Program%05d]"
                " "
                "1797314404\n#time=1dd8c598789960c\n"
                "\"DisplayName\"=\"Example Program %d\"\n\"DisplayVersion\"=\"%d.%d.%d\"\n"
                "\"EstimatedSize\"=dword:%08x\n"
                "\"InstallLocation\"=\"C:\\\\Program Files\\\\Example %d\"\n"
                "\"Publisher\"=\"Example Vendor %d\"\n"
                "\"UninstallString\"=str(2):\"%%ProgramFiles%%\\\\Example %d\\\\uninst.exe\"\n",
                i, i, i % 10, i % 100, i, i * 37, i, i % 50, i);
            text += line;
        }
        // WINEPREFIX is set only after the hive exists, so the registry layer finds it complete.
        WriteFileAtomically(root_ / "system.reg", text, 0644);
        setenv("WINEPREFIX", root_.c_str(), 1);
        // The written text's size is kept for the throughput figures below.
        size_ = text.size();
    }
    ~SyntheticPrefix() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path SystemHive() const { return root_ / "system.reg"; }
    std::size_t Size() const { return size_; }

private:
    fs::path root_;
    std::size_t size_ = 0;
};

// This static builds the prefix once, on first use, and removes it at exit.
const SyntheticPrefix& Prefix() {
    static SyntheticPrefix prefix;
    return prefix;
}

// Subkeys are enumerated by index, 0, 1, 2 and on, until a call fails. Failing to open the key, or
// a count other than 5,000, aborts, so a broken parse cannot pass as a fast run.
int EnumerateUninstall() {
    RegKey key;
    if (RegOpenKey(RegRoot::LocalMachine, kUninstall, key) != kErrorSuccess)
        std::abort();
    std::u16string name;
    int count = 0;
    while (RegEnumKey(key, static_cast<std::uint32_t>(count), name) == kErrorSuccess) ++count;
    if (count != kUninstallEntries)
        std::abort();
    return count;
}

// This baseline measures the raw file read with no parsing, for comparison with the open
// benchmarks.
void BM_ReadFileOnly(benchmark::State& state) {
    const auto& prefix = Prefix();
    std::string bytes;
    for (auto _ : state) {
        // The same string is refilled each iteration, so its capacity is reused after the first
        // read.
        ReadWholeFile(prefix.SystemHive(), bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * prefix.Size()));
}
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMillisecond);

// The first open of a run: the file is read, parsed and indexed.
void BM_OpenEnumerateCold(benchmark::State& state) {
    const auto& prefix = Prefix();
    for (auto _ : state) {
        // Clearing the cache forces each iteration to read, parse and index system.reg again.
        ClearHiveCache();
        benchmark::DoNotOptimize(EnumerateUninstall());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * prefix.Size()));
}
BENCHMARK(BM_OpenEnumerateCold)->Unit(benchmark::kMillisecond);

// Every later open: the parsed hive is reused while the file stays the same.
void BM_OpenEnumerateCached(benchmark::State& state) {
    Prefix();
    // One untimed enumeration fills the hive cache before timing starts.
    EnumerateUninstall();
    for (auto _ : state) benchmark::DoNotOptimize(EnumerateUninstall());
}
BENCHMARK(BM_OpenEnumerateCached)->Unit(benchmark::kMillisecond);

// What the inventory does: each entry opened and three of its values read.
void BM_InventoryWalkCached(benchmark::State& state) {
    Prefix();
    EnumerateUninstall();
    // The trailing backslash lets base + name form the full path of each entry.
    const std::u16string base = std::u16string(kUninstall) + u"\\";
    for (auto _ : state) {
        RegKey uninstall;
        RegOpenKey(RegRoot::LocalMachine, kUninstall, uninstall);
        std::u16string name;
        // One buffer serves every query. The query results are ignored, so a missing value does
        // not abort.
        unsigned char buffer[512];
        for (std::uint32_t i = 0; RegEnumKey(uninstall, i, name) == kErrorSuccess; ++i) {
            RegKey entry;
            if (RegOpenKey(RegRoot::LocalMachine, base + name, entry) != kErrorSuccess)
                std::abort();
            for (const char16_t* value : {u"DisplayName", u"DisplayVersion", u"Publisher"}) {
                // size is set again before each query because it is passed by pointer.
                std::uint32_t size = sizeof buffer - 2;
                RegQueryValue(entry, value, nullptr, buffer, &size);
            }
        }
    }
}
BENCHMARK(BM_InventoryWalkCached)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
