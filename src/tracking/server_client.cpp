#include "tracking/server_client.h"

#include <curl/curl.h>

#include <mutex>
#include <new>
#include <utility>

#include "build_config.h"
#include "core/scramble.h"

namespace updrift {

namespace {

// How long one wait for network activity may last before the stop flag is looked at again.
constexpr int kStopCheckMilliseconds = 50;

void InitialiseLibcurlOnce() {
    // curl_global_init is not safe to run on two threads at once; once per process is enough.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Keeps the easy handle attached to the multi handle for the transfer, detached on every path.
class AttachedTransfer {
public:
    AttachedTransfer(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {}
    ~AttachedTransfer() { curl_multi_remove_handle(multi_, easy_); }
    AttachedTransfer(const AttachedTransfer&) = delete;
    AttachedTransfer& operator=(const AttachedTransfer&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

// The multi interface fails only for want of memory or through misuse; either way the exchange
// could not be set up.
int MultiFailure(CURLMcode) {
    return kExchangeOutOfMemory;
}

}  // namespace

void ServerClient::EasyDeleter::operator()(void* handle) const {
    curl_easy_cleanup(handle);
}

void ServerClient::HeaderListDeleter::operator()(curl_slist* list) const {
    curl_slist_free_all(list);
}

ServerClient::ServerClient(std::string address, const StopFlag* stop)
    : address_(std::move(address)), stop_(stop) {
    InitialiseLibcurlOnce();
}

ServerClient::~ServerClient() = default;

int ServerClient::Post(std::string_view body, bool descramble) {
    answer_.clear();
    handle_.reset(curl_easy_init());
    if (!handle_)
        return kExchangeOutOfMemory;
    CURL* curl = handle_.get();

    CURLcode code = curl_easy_setopt(curl, CURLOPT_URL, address_.c_str());
    if (code != CURLE_OK)
        return code;

    ResponseSink sink(answer_limit_);
    code = curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ResponseSink::WriteCallback);
    if (code != CURLE_OK)
        return code;
    code = curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (code != CURLE_OK)
        return code;

    if (!body.empty()) {
        request_headers_.reset(curl_slist_append(nullptr, "Content-Type: text/xml"));
        if (!request_headers_)
            return kExchangeOutOfMemory;
        code = curl_easy_setopt(curl, CURLOPT_HTTPHEADER, request_headers_.get());
        if (code != CURLE_OK)
            return code;

        try {
            request_body_.assign(body);
        } catch (const std::bad_alloc&) {
            return kExchangeOutOfMemory;
        }
        // The length is given, so bytes after a zero byte are sent too.
        code = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request_body_.data());
        if (code != CURLE_OK)
            return code;
        code = curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(request_body_.size()));
        if (code != CURLE_OK)
            return code;
    }

    if (!sink.Create())
        return kExchangeOutOfMemory;

    const int result = Transfer();
    // A buffer that could not grow ends the transfer with a write error; report the real cause.
    if (sink.Failed())
        return kExchangeOutOfMemory;
    if (result != kExchangeOk)
        return result;

    if (descramble)
        Descramble(sink.Data(), sink.Size());
    answer_ = sink.Take();
    return kExchangeOk;
}

int ServerClient::Transfer() {
    // The multi interface lets the stop flag be looked at while the server is silent; the easy
    // interface would only notice it about once a second.
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        return kExchangeOutOfMemory;
    CURL* curl = handle_.get();
    CURLMcode multi_code = curl_multi_add_handle(multi.get(), curl);
    if (multi_code != CURLM_OK)
        return MultiFailure(multi_code);
    AttachedTransfer attached(multi.get(), curl);

    for (;;) {
        if (StopRequested(stop_))
            return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        multi_code = curl_multi_perform(multi.get(), &running);
        if (multi_code != CURLM_OK)
            return MultiFailure(multi_code);
        if (running == 0)
            break;
        multi_code = curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMilliseconds, nullptr);
        if (multi_code != CURLM_OK)
            return MultiFailure(multi_code);
    }

    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
            return message->data.result;
        }
    }
    return CURLE_FAILED_INIT;  // the transfer ended without telling how: never a success
}

void ServerClient::Descramble(char* bytes, std::size_t length) {
    ScrambleInPlace(reinterpret_cast<unsigned char*>(bytes), length, build::kScrambleKey);
}

}  // namespace updrift
