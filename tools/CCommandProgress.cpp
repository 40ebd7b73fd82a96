/*
 * Draws a one-line progress bar on stderr when stderr is a terminal, and turns SIGINT into a flag
 * that the work polls. The constructor clears the flag and makes sure the handler is installed;
 * Update redraws the bar in place, throttled; the destructor wipes a drawn bar. Cancelled reads
 * only the shared flag, so it needs no instance.
 */
#include "CCommandProgress.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// A volatile sig_atomic_t is the type a signal handler may portably write and the normal flow
// read.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnCommandInterrupt(int) { g_interrupted = 1; }

void InstallHandler() {
    // The static local runs the lambda once per process, at the first call, so later progress
    // objects neither reinstall nor remove the handler.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = OnCommandInterrupt;
        // SA_RESTART restarts system calls that the signal interrupts instead of letting them fail
        // with EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGINT, &action, nullptr) == 0;
    }();
    (void)installed;
}

// "1:05:09", "4:09", "0:03".
std::string Duration(double seconds) {
    // Rounds to the nearest second: 59.6 becomes 60, shown as "1:00".
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    // For 3909 seconds: 3909/3600 = 1, 3909/60%60 = 5, 3909%60 = 9, giving "1:05:09".
    if (total >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

} // namespace

CCommandProgress::CCommandProgress(std::string name)
    : m_name(std::move(name)), m_shown(::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now()) {
    g_interrupted = 0;
    InstallHandler();
}

CCommandProgress::~CCommandProgress() {
    if (m_drawn) std::fputs("\r\033[K", stderr);
}

bool CCommandProgress::Cancelled() { return g_interrupted != 0; }

void CCommandProgress::Update(int done, int count) {
    // A count of zero or less returns here, before the divisions by count below.
    if (!m_shown || count <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    // At most ten redraws a second, and always the last one.
    if (m_drawn && done < count && now - m_drawnAt < std::chrono::milliseconds(100)) return;
    m_drawnAt = now;
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    // Timesteps per second; with no elapsed time the rate is 0 and no time left is shown.
    const double rate = elapsed > 0 ? done / elapsed : 0.0;
    constexpr int kWidth = 24;
    // Multiplying in long long keeps 24 * done from overflowing; done 5 of 12 fills 120/12 = 10
    // cells.
    const int filled = static_cast<int>(static_cast<long long>(kWidth) * done / count);
    // With 30 of 120 done in 15 s the rate is 2, so 90/2 = 45 s gives "0:45 left".
    const std::string left = rate > 0 ? Duration((count - done) / rate) + " left" : "";
    std::fprintf(stderr, "\r\033[K%s [%s%s] %3d%% %d/%d timesteps %.1f/s %s", m_name.c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
                 static_cast<int>(100LL * done / count), done, count, rate, left.c_str());
    std::fflush(stderr);
    m_drawn = true;
}
