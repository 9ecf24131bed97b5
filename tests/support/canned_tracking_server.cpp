/*
 * Serves three routes on a LoopbackServer: the scrambled rule document, the recording and
 * answering of reports, and the update check. Handlers run on server threads and use this object's
 * members, so shared state is held in an atomic flag, an atomic counter and a mutex-guarded last
 * report.
 */
#include "support/canned_tracking_server.h"

#include <chrono>
#include <thread>

#include "build_config.h"
#include "core/scramble.h"

namespace updrift::test {

namespace {

// Sleeps in 10 ms steps until `ms` has passed or `released` becomes true. For example, 25 ms waits
// three steps, 30 ms in all.
void Stall(const std::atomic<bool>& released, int ms) {
    for (int waited = 0; waited < ms && !released; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

CannedTrackingServer::CannedTrackingServer(CannedAnswers answers) : answers_(std::move(answers)) {
    server_ = std::make_unique<LoopbackServer>([this](httplib::Server& http) {
        http.Get("/updrift/source.php", [this](const httplib::Request&, httplib::Response& res) {
            Stall(released_, answers_.stallRulesMs);
            // Only a copy is scrambled, so answers_.rules keeps its plain text for the next
            // request.
            std::string body = answers_.rules;
            ScrambleInPlace(reinterpret_cast<unsigned char*>(body.data()), body.size(),
                            build::kScrambleKey);
            res.set_content(body, "application/octet-stream");
        });
        http.Post("/updrift/track.php", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                last_report_ = req.body;
            }
            // The counter rises only after last_report_ holds this body, so a test that sees
            // Reports() grow finds that report in LastReport().
            ++reports_;
            Stall(released_, answers_.stallTrackMs);
            res.set_content(answers_.result, "text/xml");
        });
        http.Get("/updrift/check_update.php", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(answers_.updateAnswer, "text/plain");
        });
    });
}

CannedTrackingServer::~CannedTrackingServer() {
    // Stalled handlers are released first, so stopping the server does not wait out their stalls.
    // The server then goes before the members its handlers use.
    Release();
    server_.reset();
}

std::string CannedTrackingServer::LastReport() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_report_;
}

}  // namespace updrift::test
