/*
 * Starts programs as child processes with posix_spawn and sends their standard output through a
 * close-on-exec pipe that the parent reads. RunProgram reads to end of file before waiting, so the
 * child cannot block on a full pipe. ChildProcess keeps the pipe open and hands out one line at a
 * time until Stop sends SIGTERM and reaps the child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace updrift::test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int& outFd) {
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of other spawned programs. The dup2 onto standard output gives
    // the child a descriptor without that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path, such as the one BuiltProgram
    // returns.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that read() reports end of file once the child closes its
    // own.
    close(pipeFds[1]);
    outFd = pipeFds[0];
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Returns the exit status of a normal exit, or -1 for a child ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Finished RunProgram(const std::vector<std::string>& argv) {
    Finished result;
    int out = -1;
    pid_t pid = Spawn(argv, out);
    if (pid < 0) return result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(out);
    result.exitCode = WaitFor(pid);
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) { pid_ = Spawn(argv, out_); }

ChildProcess::~ChildProcess() { Stop(); }

std::string ChildProcess::ReadLine(int timeoutMs) {
    while (true) {
        auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        pollfd pfd{out_, POLLIN, 0};
        // Returns empty on timeout, on a poll error or when there is no descriptor. Text read so
        // far without a newline stays in pending_.
        if (out_ < 0 || poll(&pfd, 1, timeoutMs) <= 0) return {};
        char buffer[1024];
        ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) return {};
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

int ChildProcess::Stop() {
    if (pid_ < 0) return -1;
    kill(pid_, SIGTERM);
    int code = WaitFor(pid_);
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
    return code;
}

// UPDRIFT_BIN_DIR is a macro supplied by the build.
std::string BuiltProgram(const std::string& name) { return std::string(UPDRIFT_BIN_DIR) + "/" + name; }

}  // namespace updrift::test
