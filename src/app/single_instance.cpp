/*
 * Makes one process per user the first instance by taking an exclusive, non-blocking flock on a
 * lock file in the runtime folder. A later process that finds the lock held connects to a Unix
 * stream socket beside it, sends a restore line and waits for a short reply. The first instance
 * calls Listen after winning the lock and HandlePendingRequest whenever the socket turns readable;
 * the destructor closes both descriptors and removes the socket file only if it listened.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace updrift {

namespace {

constexpr char kRestoreRequest[] = "restore\n";
constexpr char kRestoreReply[] = "1\n";
// The first instance answers as soon as its window has handled the request; this only bounds
// the wait on a peer that hangs.
constexpr int kReplyWaitMs = 10000;

std::filesystem::path RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    // Without XDG_RUNTIME_DIR, a per-user folder in the temp directory named with the user id.
    return std::filesystem::temp_directory_path() / ("updrift-" + std::to_string(getuid()));
}

bool FillAddress(sockaddr_un& address) {
    const std::string path = SingleInstance::SocketPath().string();
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path; a longer path means no socket at
    // all.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    int r;
    do {
        r = poll(&pfd, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; any error or
        // zero-byte send gives up silently.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Asks the running instance to restore its window; silent when it has none yet.
void AskToRestore() {
    sockaddr_un address;
    if (!FillAddress(address)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Connect fails while the first instance has not yet called Listen, and the request is then
    // dropped.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        WriteAll(fd, kRestoreRequest, sizeof kRestoreRequest - 1);
        // The reply's content is never checked; reading it only waits until the first instance has
        // restored.
        if (WaitReadable(fd, kReplyWaitMs)) {
            char reply[8];
            (void)!recv(fd, reply, sizeof reply, 0);
        }
    }
    close(fd);
}

}  // namespace

std::filesystem::path SingleInstance::LockPath() { return RuntimeDir() / "updrift.lock"; }
std::filesystem::path SingleInstance::SocketPath() { return RuntimeDir() / "updrift.sock"; }

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() {
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        std::error_code ec;
        std::filesystem::remove(SocketPath(), ec);
    }
    if (lock_fd_ >= 0) close(lock_fd_);
}

bool SingleInstance::IsAnotherInstanceRunning() {
    std::error_code ec;
    std::filesystem::create_directories(RuntimeDir(), ec);
    int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_fd_ = fd;
        return false;
    }
    // Only EWOULDBLOCK means another holder; any other flock error lets this process run as first
    // without holding the lock.
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    if (!held) return false;
    AskToRestore();
    return true;
}

int SingleInstance::Listen() {
    if (listen_fd_ >= 0) return listen_fd_;
    sockaddr_un address;
    if (!FillAddress(address)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // We hold the lock, so a socket file left here belongs to a crashed instance.
    unlink(address.sun_path);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    listen_fd_ = fd;
    return listen_fd_;
}

void SingleInstance::HandlePendingRequest(const std::function<void()>& restore) {
    if (listen_fd_ < 0) return;
    int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    char request[16] = {};
    std::size_t got = 0;
    // Reads at most 15 bytes, stopping at a newline or after a second with nothing new, so a
    // silent client cannot stall the window.
    while (got < sizeof request - 1 && WaitReadable(client, 1000)) {
        ssize_t n = recv(client, request + got, sizeof request - 1 - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (std::memchr(request, '\n', got)) break;
    }
    // The buffer was zero-filled, so a short or empty read never matches; a non-matching client is
    // closed unanswered.
    if (std::strncmp(request, kRestoreRequest, sizeof kRestoreRequest - 1) == 0) {
        restore();
        WriteAll(client, kRestoreReply, sizeof kRestoreReply - 1);
    }
    close(client);
}

}  // namespace updrift
