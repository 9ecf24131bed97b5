// Progress of a tracking run as the worker reports it to the main dialog. The numbers are part of
// the protocol between the two and stay as they are; the detail travels beside the code.
#pragma once

#include <functional>

namespace updrift {

enum ProgressCode {
    SP_READY = 1,
    SP_START = 2,
    SP_SYNC_BEGIN = 3,
    SP_SYNC_DONE = 4,
    SP_SCAN_BEGIN = 6,
    SP_SENDING = 7,
    SP_COMPLETED = 8,
    SP_ABORTED = 10,
    SP_CONNECT_ERROR = 20,
    SP_FAILED = 21,
};

inline constexpr unsigned WM_SCAN_PROGRESS = 2024;  // WM_USER + 1000

// One progress report: the code and its detail (0 unless the code says otherwise). The worker
// waits until the sink returns, so the receiver sees the stages in order.
using ProgressSink = std::function<void(int code, long detail)>;

}  // namespace updrift
