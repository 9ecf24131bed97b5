// A loopback tracking server with fixed answers: the rule document (scrambled, as the real
// server sends it) and the answer to every report. It can hold a request to keep a run in a
// stage, and it remembers the last report it received.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "support/loopback_server.h"

namespace updrift::test {

struct CannedAnswers {
    std::string rules = "<rules/>";
    std::string result = "<answer><result url=\"http://127.0.0.1/r\" new_updates=\"0\" beta_updates=\"0\"/></answer>";
    std::string updateAnswer;          // check_update.php: empty = current
    int stallRulesMs = 0;              // hold the rule download this long (in 10 ms steps)
    int stallTrackMs = 0;              // hold the report's answer this long
};

class CannedTrackingServer {
public:
    explicit CannedTrackingServer(CannedAnswers answers);
    ~CannedTrackingServer();

    std::string BaseUrl() const { return server_->BaseUrl(); }
    std::string LastReport() const;
    int Reports() const { return reports_.load(); }
    // Ends every stall at once (so the server can shut down quickly).
    void Release() { released_ = true; }

private:
    CannedAnswers answers_;
    std::atomic<bool> released_{false};
    std::atomic<int> reports_{0};
    mutable std::mutex mutex_;
    std::string last_report_;
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace updrift::test
