/*
 * Runs a program for a test with posix_spawn, with its standard output on a pipe the parent reads.
 * Fill does one bounded poll and read into buffered_, and ReadLine and ReadRest call it against a
 * deadline, so no read blocks past its timeout. Wait polls waitpid every 10 ms until its own
 * deadline. The destructor kills and reaps a program still running and closes the pipe.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

extern char** environ;

namespace updrift::server::test {

ChildProcess::ChildProcess(const std::vector<std::string>& args, bool discard_errors) {
    int fds[2];
    // If pipe fails, pid_ and out_fd_ stay -1, so Started is false and the reads and Wait return
    // at once.
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets the pipe's write end as standard output, and both original descriptors close
    // in the child. Once the program exits, no writer remains and the parent's read sees end of
    // file.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // Opens /dev/null write-only on descriptor 2 in the child.
    if (discard_errors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does no PATH search, so args[0] must be a path.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copy of the write end. Otherwise the pipe would never report end of
    // file.
    close(fds[1]);
    out_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0)
        close(out_fd_);
}

// Returns true only when new bytes were appended. A timeout or poll error returns false without
// setting closed_, so a later call may try again.
bool ChildProcess::Fill(std::chrono::steady_clock::time_point deadline) {
    if (closed_)
        return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd fd{out_fd_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char chunk[4096];
    ssize_t got = read(out_fd_, chunk, sizeof chunk);
    // A read of 0 is end of file, and an error is treated the same way. Both mark the stream
    // closed for good.
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    buffered_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t end;
    // Reads until a newline is buffered or Fill gives up. Without a newline, everything buffered
    // is returned as a partial line.
    while ((end = buffered_.find('\n')) == std::string::npos) {
        if (!Fill(deadline))
            break;
    }
    std::size_t take = end == std::string::npos ? buffered_.size() : end + 1;
    std::string line = buffered_.substr(0, take);
    buffered_.erase(0, take);
    return line;
}

std::string ChildProcess::ReadRest(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Loops until end of file or the deadline. Either way, what has arrived so far is handed over.
    while (Fill(deadline)) {
    }
    // Returns the buffer and leaves it empty.
    return std::exchange(buffered_, std::string());
}

void ChildProcess::Signal(int signal_number) {
    if (pid_ > 0)
        kill(pid_, signal_number);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG lets the loop check the deadline between polls instead of blocking.
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Clearing pid_ stops the destructor and Signal from touching a process already
            // reaped. A second Wait returns -1.
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace updrift::server::test
