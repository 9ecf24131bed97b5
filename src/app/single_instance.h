// One instance per user session: a lock file in $XDG_RUNTIME_DIR held with flock for the
// process's life (the kernel drops it when the process dies, so a crash leaves no stale lock),
// and a local socket by which a second instance asks the first to restore its window.
#pragma once

#include <filesystem>
#include <functional>

namespace updrift {

class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another instance runs, after asking it to restore its window and waiting for its
    // reply (an instance that has no window yet is not asked). False makes this process the
    // first instance: it holds the lock until it ends. When the lock file cannot be made, the
    // process behaves as the first instance.
    bool IsAnotherInstanceRunning();

    // First instance: starts accepting restore requests. The returned descriptor becomes
    // readable when a request waits; the window then calls HandlePendingRequest on its own
    // thread. -1 when the socket cannot be made (the program runs on, just unreachable).
    int Listen();
    // Accepts one waiting request, calls `restore` and answers the caller.
    void HandlePendingRequest(const std::function<void()>& restore);

    static std::filesystem::path LockPath();
    static std::filesystem::path SocketPath();

private:
    int lock_fd_ = -1;
    int listen_fd_ = -1;
};

}  // namespace updrift
