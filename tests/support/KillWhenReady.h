// KillWhenReady: runs `work` in a child process and kills it with SIGKILL
// when the child calls the `ready` it is given (which never returns): a save
// cut off at a point the test chooses, with everything it holds still held. Returns the dead child's pid (reaped), or -1 when the
// child could not be started or died before it was ready.
#pragma once

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace Vorn::test {

template <typename Work> pid_t KillWhenReady(Work work) {
    int pipe[2];
    if (::pipe(pipe) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        work([&] {
            (void)!::write(pipe[1], "x", 1);
            for (;;) ::pause();
        });
        ::_exit(1); // never ready
    }
    ::close(pipe[1]);
    char c = 0;
    const bool ready = child > 0 && ::read(pipe[0], &c, 1) == 1;
    ::close(pipe[0]);
    if (child < 0) return -1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ready && WIFSIGNALED(status) ? child : -1;
}

} // namespace Vorn::test
