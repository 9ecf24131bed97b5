// Runs one of the project's programs as a real child process for end-to-end tests: its standard
// output is read through a pipe, the environment is the test's own (set it with ScratchEnv).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace updrift::test {

struct Finished {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string output;
};

// Runs the program to its end and collects its standard output.
Finished RunProgram(const std::vector<std::string>& argv);

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // SIGTERM, then waits
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output, without its "\n"; "" when the child closed its output
    // or nothing came within timeoutMs.
    std::string ReadLine(int timeoutMs = 20000);
    // Sends SIGTERM and returns the exit code.
    int Stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// Path of a program the build put into its bin folder.
std::string BuiltProgram(const std::string& name);

}  // namespace updrift::test
