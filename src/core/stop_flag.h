// The stop request of one tracking run: set by the UI thread, read by the worker between steps,
// inside the file and registry walks and in the transfer's progress callback.
#pragma once

#include <atomic>

namespace updrift {

using StopFlag = std::atomic<bool>;

inline bool StopRequested(const StopFlag* flag) {
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

}  // namespace updrift
