/*
 * Tests ServerClient against a LoopbackServer built on httplib. An empty body goes out as a GET
 * with no Content-Type, and a non-empty one as a text/xml POST of exactly its bytes. Answers of
 * any size, sized or chunked, arrive whole, and the descramble flag undoes the server's XOR. Any
 * non-empty body counts as an answer whatever its status, and redirects are not followed. Transfer
 * errors give libcurl codes, an answer over the limit fails as a whole, and a stop flag ends a
 * stalled or unstarted exchange. The ResponseSink tests cover growth by doubling and the way a
 * failure persists.
 */
#include "tracking/server_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build_config.h"
#include "support/loopback_server.h"
#include "tracking/response_sink.h"

namespace updrift {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// Bytes of every value, in an order that is not a plain repetition of the key's period.
std::string PatternBytes(std::size_t length) {
    std::string bytes(length, '\0');
    // i / 251 shifts the sequence every 251 bytes, so it does not repeat every 256. For example, i
    // = 2 gives 14, and i = 251 gives (1757 + 1) & 0xFF = 222.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The server's side of the scrambling, written out here so the client's is checked against an
// independent rule: byte i ^ key[i % 31] ^ (i & 0xFF), i counted over the whole answer.
std::string ScrambledAsTheServerDoes(std::string text) {
    const std::string key = build::kScrambleKey;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Byte 257, for example, is mixed with key[257 % 31] = key[9] and with 257 % 256 = 1.
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^
                                    static_cast<unsigned char>(key[i % key.size()]) ^ (i % 256));
    }
    return text;
}

// What the server saw of the last request.
struct SeenRequest {
    // The handler runs on the server's thread, so the test locks this before reading.
    std::mutex mutex;
    int count = 0;
    std::string method;
    std::string body;
    std::size_t content_type_headers = 0;
    std::string content_type;

    void Record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        ++count;
        method = req.method;
        body = req.body;
        // Counting the headers shows a missing or repeated Content-Type, which reading one value
        // alone would hide.
        content_type_headers = req.get_header_value_count("Content-Type");
        content_type = req.get_header_value("Content-Type");
    }
};

TEST(ServerClientRequest, WithoutBodyIsAGetWithoutContentType) {
    SeenRequest seen;
    LoopbackServer server([&](httplib::Server& http) {
        http.Get("/updrift/check_update.php",
                 [&](const httplib::Request& req, httplib::Response& res) {
                     seen.Record(req);
                     res.set_content("current", "text/plain");
                 });
    });

    ServerClient client(server.Url("/updrift/check_update.php?version=1.1.0"));
    // The second argument asks for descrambling, and it is off here.
    ASSERT_EQ(client.Post("", false), kExchangeOk);
    EXPECT_EQ(client.Answer(), "current");
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.content_type_headers, 0u);
    EXPECT_EQ(seen.body, "");
}

TEST(ServerClientRequest, WithBodyPostsExactlyItsBytesAsXml) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string bodies[] = {
        bom + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<app_scan_info scan_time=\"12\" />\n",
        bom + std::string("<a>\0zero inside</a>\xC3\xA9", 21),  // a zero byte must not end it
        bom + PatternBytes(3 * 1024 * 1024),                    // larger than one buffer
    };
    SeenRequest seen;
    LoopbackServer server([&](httplib::Server& http) {
        http.Post("/updrift/track.php", [&](const httplib::Request& req, httplib::Response& res) {
            seen.Record(req);
            res.set_content("<result/>", "text/xml");
        });
    });

    for (const auto& body : bodies) {
        SCOPED_TRACE(body.size());
        ServerClient client(server.Url("/updrift/track.php"));
        ASSERT_EQ(client.Post(body, false), kExchangeOk);
        EXPECT_EQ(client.Answer(), "<result/>");
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.content_type_headers, 1u);
        EXPECT_EQ(seen.content_type, "text/xml");
        EXPECT_EQ(seen.body.size(), body.size());
        EXPECT_TRUE(seen.body == body);  // not EXPECT_EQ: a megabyte diff helps nobody
    }
}

TEST(ServerClientAnswer, AnswersPastTheInitialBufferArriveWhole) {
    const std::string answer = PatternBytes(5 * 1024 * 1024);
    LoopbackServer server([&](httplib::Server& http) {
        http.Get("/sized", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "application/octet-stream");
        });
        // Without a length the client learns the end only from the last chunk.
        http.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [&](std::size_t offset, httplib::DataSink& sink) {
                    // offset is the number of bytes already written, so each call sends at most
                    // 100000 of the rest, and done is signalled only after the final piece.
                    const std::size_t piece = std::min<std::size_t>(100000, answer.size() - offset);
                    sink.write(answer.data() + offset, piece);
                    if (offset + piece == answer.size())
                        sink.done();
                    return true;
                });
        });
    });

    for (const char* path : {"/sized", "/chunked"}) {
        SCOPED_TRACE(path);
        ServerClient client(server.Url(path));
        ASSERT_EQ(client.Post("", false), kExchangeOk);
        EXPECT_EQ(client.Answer().size(), answer.size());
        EXPECT_TRUE(client.Answer() == answer);
    }
}

TEST(ServerClientAnswer, DescrambledAnswerEqualsTheServersPlainText) {
    LoopbackServer server([](httplib::Server& http) {
        http.Get("/updrift/source.php", [](const httplib::Request& req, httplib::Response& res) {
            const auto length = std::stoul(req.get_param_value("length"));
            res.set_content(ScrambledAsTheServerDoes(PatternBytes(length)), "text/xml");
        });
    });

    // Around the key's period (31), the index byte's wrap (256) and many transfer chunks (70000).
    for (std::size_t length : {0, 1, 30, 31, 32, 255, 256, 257, 300, 70000}) {
        SCOPED_TRACE(length);
        ServerClient client(server.Url("/updrift/source.php?length=" + std::to_string(length)));
        // With the flag on, the answer must match the plain text exactly, from empty up to 70000
        // bytes.
        ASSERT_EQ(client.Post("", true), kExchangeOk);
        EXPECT_TRUE(client.Answer() == PatternBytes(length));
    }

    // Without the flag the bytes are left as they came.
    ServerClient plain(server.Url("/updrift/source.php?length=300"));
    ASSERT_EQ(plain.Post("", false), kExchangeOk);
    EXPECT_TRUE(plain.Answer() == ScrambledAsTheServerDoes(PatternBytes(300)));
}

TEST(ServerClientDescramble, MixesKeyPositionAndIndexByte) {
    const std::string key = build::kScrambleKey;
    // The case table's key positions depend on a period of 31.
    ASSERT_EQ(key.size(), 31u);
    std::string bytes(300, '\0');
    // Descrambling zeros leaves key[i % 31] ^ (i & 0xFF) in each byte. For example, index 256
    // gives key[8] ^ 0, and index 299 gives key[20] ^ 43.
    ServerClient::Descramble(bytes.data(), bytes.size());

    struct Case {
        std::size_t index;
        std::size_t key_position;
        unsigned index_byte;
    };
    const Case cases[] = {{0, 0, 0}, {30, 30, 30}, {31, 0, 31}, {256, 8, 0}, {299, 20, 43}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(static_cast<unsigned char>(bytes[c.index]),
                  static_cast<unsigned char>(key[c.key_position]) ^ c.index_byte);
    }

    ServerClient::Descramble(bytes.data(), bytes.size());
    // Applying the same XOR twice cancels it out.
    EXPECT_EQ(bytes, std::string(300, '\0'));  // its own inverse
}

// A 500 page and a 302 body both come back as answers, and HasAnswer is false only for an empty
// body. followed staying at 0 shows the redirect was never requested.
TEST(ServerClientAnswer, AnyBodyIsAnAnswerAndOnlyAnEmptyOneFails) {
    std::atomic<int> followed{0};
    LoopbackServer server([&](httplib::Server& http) {
        http.Get("/empty",
                 [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        http.Get("/error", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("<html>Internal Server Error</html>", "text/html");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/elsewhere");
            res.set_content("moved", "text/plain");
        });
        http.Get("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
            ++followed;
            res.set_content("followed", "text/plain");
        });
    });

    struct Case {
        const char* path;
        std::string answer;
    };
    const Case cases[] = {
        {"/empty", ""},
        {"/error", "<html>Internal Server Error</html>"},
        {"/moved", "moved"},  // redirects are not followed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ServerClient client(server.Url(c.path));
        ASSERT_EQ(client.Post("", false), kExchangeOk);
        EXPECT_EQ(client.Answer(), c.answer);
        EXPECT_EQ(ServerClient::HasAnswer(client.Answer()), !c.answer.empty());
    }
    EXPECT_EQ(followed.load(), 0);
}

// Each error code comes back both with and without a body, and with descrambling on, and it always
// leaves an empty answer.
TEST(ServerClientFailure, TransferErrorsGiveTheLibcurlCodeAndNoAnswer) {
    test::RefusingPort refusing;
    struct Case {
        std::string address;
        int result;
    };
    const Case cases[] = {
        {refusing.BaseUrl() + "/updrift/track.php", CURLE_COULDNT_CONNECT},
        {"gopherish://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        for (const std::string body : {"", "<report/>"}) {
            ServerClient client(c.address);
            EXPECT_EQ(client.Post(body, true), c.result);
            EXPECT_EQ(client.Answer(), "");
        }
    }
}

TEST(ServerClientFailure, AnAnswerTheBufferCannotHoldFailsAsAWhole) {
    const std::string answer = PatternBytes(3 * 1024 * 1024);
    LoopbackServer server([&](httplib::Server& http) {
        http.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer, "application/octet-stream");
        });
    });

    ServerClient too_small(server.Url("/big"));
    // A limit one byte short gives kExchangeOutOfMemory and an empty answer, not a shortened one.
    // A limit equal to the size is enough, so the limit includes its last byte.
    too_small.SetAnswerLimit(answer.size() - 1);
    EXPECT_EQ(too_small.Post("", false), kExchangeOutOfMemory);
    EXPECT_EQ(too_small.Answer().size(), 0u);

    ServerClient just_enough(server.Url("/big"));
    just_enough.SetAnswerLimit(answer.size());
    ASSERT_EQ(just_enough.Post("", false), kExchangeOk);
    EXPECT_TRUE(just_enough.Answer() == answer);
}

TEST(ServerClientStop, AStalledTransferIsAbandonedSoonAfterTheStopRequest) {
    constexpr auto kStall = 20s;
    std::atomic<bool> part_sent{false};
    std::atomic<bool> released{false};
    std::atomic<bool> stall_ended{false};
    LoopbackServer server([&](httplib::Server& http) {
        http.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                1024 * 1024, "application/octet-stream",
                [&](std::size_t, std::size_t, httplib::DataSink& sink) {
                    // The server sends 14 bytes and then holds the connection for up to 20 seconds
                    // unless released.
                    sink.write("partial answer", 14);
                    part_sent = true;
                    const auto until = std::chrono::steady_clock::now() + kStall;
                    while (!released && std::chrono::steady_clock::now() < until) {
                        std::this_thread::sleep_for(10ms);
                    }
                    if (!released)
                        stall_ended = true;
                    return false;  // end the connection without the rest
                });
        });
    });

    StopFlag stop{false};
    std::chrono::steady_clock::time_point stop_time;
    std::thread stopper([&] {
        const auto give_up = std::chrono::steady_clock::now() + kStall;
        while (!part_sent && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(10ms);
        }
        // The 200 ms sleep lets the client reach its wait for more data before stop is set, so the
        // flag has to be noticed during an idle transfer.
        std::this_thread::sleep_for(200ms);  // let the client sit in its wait for more data
        stop_time = std::chrono::steady_clock::now();
        stop = true;
    });

    // The client keeps a pointer to stop, so stop must outlive it.
    ServerClient client(server.Url("/stall"), &stop);
    const int result = client.Post("", false);
    const auto return_time = std::chrono::steady_clock::now();
    // This is read before released is set, so it shows the client returned while the server was
    // still stalling and not because the stall ended.
    const bool server_still_stalling = !stall_ended;
    released = true;
    stopper.join();

    EXPECT_TRUE(part_sent);
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(client.Answer(), "");
    EXPECT_TRUE(server_still_stalling);
    EXPECT_LT(return_time - stop_time, 5s);
}

TEST(ServerClientStop, AStopRequestedBeforehandSendsNothing) {
    SeenRequest seen;
    LoopbackServer server([&](httplib::Server& http) {
        http.Post("/updrift/track.php", [&](const httplib::Request& req, httplib::Response& res) {
            seen.Record(req);
            res.set_content("<result/>", "text/xml");
        });
    });

    // When the flag is already set, Post aborts before any request reaches the server: seen.count
    // stays 0.
    StopFlag stop{true};
    ServerClient client(server.Url("/updrift/track.php"), &stop);
    EXPECT_EQ(client.Post("<report/>", false), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(client.Answer(), "");
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.count, 0);
}

TEST(ResponseSink, GrowsByDoublingAndKeepsEveryByte) {
    ResponseSink sink;
    ASSERT_TRUE(sink.Create());
    // Create must succeed before Append. Capacity starts at kInitialCapacity.
    EXPECT_EQ(sink.Capacity(), ResponseSink::kInitialCapacity);

    const std::string whole = PatternBytes(5 * ResponseSink::kInitialCapacity + 3);
    const std::size_t first = ResponseSink::kInitialCapacity;  // fills the buffer exactly
    ASSERT_TRUE(sink.Append(whole.data(), first));
    EXPECT_EQ(sink.Capacity(), ResponseSink::kInitialCapacity);
    ASSERT_TRUE(sink.Append(whole.data() + first, 1));  // one byte more doubles it
    EXPECT_EQ(sink.Capacity(), 2 * ResponseSink::kInitialCapacity);
    // The size becomes 5K + 3 for K = kInitialCapacity, which is more than 4K, so one Append
    // doubles twice, from 2K to 8K.
    ASSERT_TRUE(sink.Append(whole.data() + first + 1, whole.size() - first - 1));  // 2 -> 8
    EXPECT_EQ(sink.Capacity(), 8 * ResponseSink::kInitialCapacity);

    EXPECT_EQ(sink.Size(), whole.size());
    EXPECT_TRUE(sink.Take() == whole);
}

TEST(ResponseSink, RefusesAChunkItCannotHoldAndStaysFailed) {
    ResponseSink sink(10);
    ASSERT_TRUE(sink.Create());
    // WriteCallback takes size times count bytes. The first 6 fit within the limit of 10, but the
    // next 2 × 3 would make 12, so it returns 0 instead of 6, which libcurl treats as a failed
    // write.
    EXPECT_EQ(ResponseSink::WriteCallback(const_cast<char*>("abcdef"), 1, 6, &sink), 6u);
    EXPECT_EQ(ResponseSink::WriteCallback(const_cast<char*>("ghijkl"), 2, 3, &sink), 0u);
    EXPECT_TRUE(sink.Failed());
    // The failure is permanent: 7 bytes would fit within 10, yet Append still refuses.
    EXPECT_FALSE(sink.Append("g", 1));  // even a chunk that would fit: the answer is already lost
}

}  // namespace
}  // namespace updrift
