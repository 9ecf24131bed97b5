// One HTTP exchange with the tracking server: a request to one address, with or without an XML
// body, the whole answer collected in memory and, when asked, descrambled.
//
// A request without a body is a GET; a body makes it a POST carrying exactly those bytes and the
// one header "Content-Type: text/xml". Nothing else is configured: redirects are not followed,
// there is no time limit of our own, no proxy and no user-agent are set. The HTTP status is not
// examined: an error page is an answer like any other.
//
// The transfer can be stopped from another thread through the run's stop flag; it is then
// abandoned within about a tenth of a second, even while the server stalls.
//
// A client is used by one thread for one Post.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/stop_flag.h"
#include "tracking/response_sink.h"

struct curl_slist;

namespace updrift {

// Post results besides libcurl's own codes.
inline constexpr int kExchangeOk = 0;
// Out of memory: the transfer handle, the header list, the copy of the body or the answer buffer
// could not be made, or the answer buffer could not grow during the transfer.
inline constexpr int kExchangeOutOfMemory = 2;

class ServerClient {
public:
    // stop: the run's stop flag, or none; it must outlive the client.
    explicit ServerClient(std::string address, const StopFlag* stop = nullptr);
    ~ServerClient();
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;

    // Performs the exchange. Returns kExchangeOk with the answer stored, kExchangeOutOfMemory, or
    // the libcurl code of the option setting or transfer that failed (CURLE_ABORTED_BY_CALLBACK
    // when the stop flag ended it). After any failure the answer is empty.
    int Post(std::string_view body, bool descramble);

    // The answer of the last successful Post, with its exact length; empty otherwise.
    const std::string& Answer() const { return answer_; }
    const std::string& Address() const { return address_; }

    // The most bytes an answer may hold; a longer one fails as if memory ran out.
    void SetAnswerLimit(std::size_t limit) { answer_limit_ = limit; }

    // The only validity test applied to an answer: it is not empty.
    static bool HasAnswer(std::string_view answer) { return !answer.empty(); }

    // Undoes the server's scrambling in place; byte i counts from the start of the whole answer.
    static void Descramble(char* bytes, std::size_t length);

private:
    struct EasyDeleter {
        void operator()(void* handle) const;
    };
    struct HeaderListDeleter {
        void operator()(curl_slist* list) const;
    };

    int Transfer();

    std::string address_;
    const StopFlag* stop_;
    std::string answer_;
    std::size_t answer_limit_ = ResponseSink::kNoLimit;
    // The handle points at the header list and the body copy, so it is declared after them and
    // released before them.
    std::unique_ptr<curl_slist, HeaderListDeleter> request_headers_;
    std::string request_body_;
    std::unique_ptr<void, EasyDeleter> handle_;
};

}  // namespace updrift
