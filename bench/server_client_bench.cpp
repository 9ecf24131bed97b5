// Costs of the server exchange: descrambling, collecting an answer in the growable buffer, and a
// whole 64 MiB answer received over loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tracking/response_sink.h"
#include "tracking/server_client.h"

namespace {

// A 64 MiB answer in 16 KiB pieces means 4,096 writes per iteration.
constexpr std::size_t kChunk = 16 * 1024;
constexpr std::size_t kLargeAnswer = 64u << 20;

// Byte i is (i * 7) & 0xFF, so byte 37 is 259 & 0xFF = 3.
std::string PatternBytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7) & 0xFF);
    return bytes;
}

void BM_Descramble(benchmark::State& state) {
    std::string data = PatternBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Descrambling runs in place over the previous result each time. ClobberMemory makes the
        // writes count as observed.
        updrift::ServerClient::Descramble(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Descramble)->Arg(1 << 10)->Arg(1 << 20)->Arg(64 << 20);

// The write callback's work for a 64 MiB answer arriving in 16 KiB pieces, growth included.
void BM_SinkCollect64MiB(benchmark::State& state) {
    // The callback is called with element size 1 and count 16 KiB, with the sink as the last
    // argument.
    const std::string chunk = PatternBytes(kChunk);
    for (auto _ : state) {
        updrift::ResponseSink sink;
        if (!sink.Create())
            state.SkipWithError("no memory");
        for (std::size_t written = 0; written < kLargeAnswer; written += kChunk) {
            updrift::ResponseSink::WriteCallback(const_cast<char*>(chunk.data()), 1, kChunk, &sink);
        }
        // Take moves the collected answer out of the sink.
        std::string answer = sink.Take();
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeAnswer));
}
BENCHMARK(BM_SinkCollect64MiB)->Unit(benchmark::kMillisecond);

// The floor for the above: the same pieces copied into a buffer allocated once at full size.
void BM_CopyIntoFreshBuffer64MiB(benchmark::State& state) {
    // The buffer is reserved once at full size, so appends never reallocate.
    const std::string chunk = PatternBytes(kChunk);
    for (auto _ : state) {
        std::string answer;
        answer.reserve(kLargeAnswer);
        for (std::size_t written = 0; written < kLargeAnswer; written += kChunk) {
            answer.append(chunk.data(), kChunk);
        }
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeAnswer));
}
BENCHMARK(BM_CopyIntoFreshBuffer64MiB)->Unit(benchmark::kMillisecond);

class BenchServer {
public:
    explicit BenchServer(const std::string& answer) {
        // The handler holds answer by reference, so the caller must keep it alive for the server's
        // lifetime.
        http_.Get("/answer", [&answer](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "application/octet-stream");
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        // A port of zero or less means binding failed, and construction throws.
        if (port_ <= 0)
            throw std::runtime_error("no free port");
        // The listener runs on its own thread. The constructor waits until it is running, so the
        // first request is not refused.
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BenchServer() {
        // stop comes before join, or listen would never return.
        http_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/answer"; }

private:
    httplib::Server http_;
    int port_ = -1;
    std::thread thread_;
};

// A whole exchange: connection, request, 64 MiB answer, optionally descrambled.
void BM_LoopbackAnswer64MiB(benchmark::State& state) {
    // Static, so it is built once for both arguments and outlives every server.
    static const std::string answer = PatternBytes(kLargeAnswer);
    BenchServer server(answer);
    const bool descramble = state.range(0) != 0;
    for (auto _ : state) {
        // A new client each iteration means connection setup is timed too.
        updrift::ServerClient client(server.Url());
        // Argument 1 asks Post to descramble. A failed exchange or a short answer ends the run
        // with an error.
        if (client.Post("", descramble) != updrift::kExchangeOk ||
            client.Answer().size() != kLargeAnswer) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeAnswer));
}
BENCHMARK(BM_LoopbackAnswer64MiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
