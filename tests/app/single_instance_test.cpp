/*
 * Checks single-instance detection between real processes started with fork. A second start finds
 * the first, sends it a restore request that the first handles once, and ends. An instance that
 * has not yet called Listen is still found, and the socket left by a killed instance does not stop
 * the next start.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/single_instance.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

// Runs `body` in a child process and returns its exit status (-1 when it did not exit).
template <typename Body>
pid_t Spawn(Body body) {
    // The child ends through _exit with the body's result, so it never returns into the test
    // framework or runs the parent's exit handlers.
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Readable(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, timeoutMs) > 0;
}

TEST(SingleInstance, SecondStartAsksTheFirstToRestoreAndEnds) {
    test::ScratchEnv env;
    SingleInstance first;
    ASSERT_FALSE(first.IsAnotherInstanceRunning());
    const int fd = first.Listen();
    ASSERT_GE(fd, 0);

    const pid_t second = Spawn([] {
        SingleInstance instance;
        return instance.IsAnotherInstanceRunning() ? 7 : 0;
    });
    // Waits up to 10 seconds for the second start's request. The second start exits with 7 only
    // when it found another instance, and the callback must run exactly once.
    ASSERT_TRUE(Readable(fd, 10000));
    int restored = 0;
    first.HandlePendingRequest([&] { ++restored; });
    EXPECT_EQ(WaitExit(second), 7);
    EXPECT_EQ(restored, 1);
}

TEST(SingleInstance, AnInstanceWithoutWindowIsFoundButNotAsked) {
    test::ScratchEnv env;
    SingleInstance first;
    // The lock is held but no listening socket exists yet, and the second start must still report
    // another instance.
    ASSERT_FALSE(first.IsAnotherInstanceRunning());  // holds the lock, listens for nobody yet
    const pid_t second = Spawn([] {
        SingleInstance instance;
        return instance.IsAnotherInstanceRunning() ? 7 : 0;
    });
    EXPECT_EQ(WaitExit(second), 7);
}

TEST(SingleInstance, LockOfAKilledInstanceDoesNotBlockTheNextStart) {
    test::ScratchEnv env;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t crashed = Spawn([&] {
        SingleInstance instance;
        if (instance.IsAnotherInstanceRunning() || instance.Listen() < 0) return 1;
        (void)!write(ready[1], "x", 1);
        pause();
        return 0;
    });
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // SIGKILL lets the child run no cleanup, which leaves its socket file behind for the next
    // start to deal with.
    kill(crashed, SIGKILL);
    WaitExit(crashed);
    ASSERT_TRUE(std::filesystem::exists(SingleInstance::SocketPath()));  // left behind

    SingleInstance next;
    EXPECT_FALSE(next.IsAnotherInstanceRunning());
    EXPECT_GE(next.Listen(), 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace updrift
