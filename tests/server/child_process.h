// A program started for a test, with its standard output read through a pipe. Every wait is
// bounded, so a program that hangs fails the test instead of stalling it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace updrift::server::test {

class ChildProcess {
public:
    // args[0] is the program's path. Standard error goes where the test's goes, or nowhere
    // for a program that talks too much there.
    explicit ChildProcess(const std::vector<std::string>& args, bool discard_errors = false);
    ~ChildProcess();  // kills the program if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Output up to and including the next line end, or what came before the time ran out.
    std::string ReadLine(std::chrono::milliseconds timeout);
    // All further output until the program closes it.
    std::string ReadRest(std::chrono::milliseconds timeout);
    void Signal(int signal_number);
    // Exit status, or -1 when it did not end in time or ended by a signal.
    int Wait(std::chrono::milliseconds timeout);

private:
    bool Fill(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string buffered_;
    bool closed_ = false;
};

}  // namespace updrift::server::test
