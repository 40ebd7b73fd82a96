// RunCommand: runs a program as a user at a terminal would, and with
// `interruptAfterMs` presses Ctrl-C: SIGINT goes to the child that many
// milliseconds after it has set up its handler for it (so that the signal
// never lands before the program can take it). Standard output is dropped,
// standard error kept.
#pragma once

#include "support/FileText.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace Vorn::test {

struct CCommandRun {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string err;
};

// Whether process `pid` catches SIGINT (its SigCgt mask in /proc); false
// once it has ended.
inline bool CatchesInterrupt(pid_t pid) {
    const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
    return (mask >> (SIGINT - 1)) & 1u;
}

inline CCommandRun RunCommand(const char* program, const std::vector<std::string>& args,
                              const std::filesystem::path& dir, int interruptAfterMs = -1) {
    const std::string errPath = (dir / "stderr.txt").string();
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(err, 2);
        ::dup2(null, 1);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    CCommandRun run;
    if (child < 0) return run;
    int status = 0;
    bool ended = false;
    // Until the handler is there (or the program has ended without one).
    while (interruptAfterMs >= 0 && !CatchesInterrupt(child)) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        ::usleep(1000);
    }
    if (!ended) {
        if (interruptAfterMs >= 0) {
            ::usleep(static_cast<useconds_t>(interruptAfterMs) * 1000);
            ::kill(child, SIGINT);
        }
        ::waitpid(child, &status, 0);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadText(errPath);
    std::filesystem::remove(errPath);
    return run;
}

} // namespace Vorn::test
