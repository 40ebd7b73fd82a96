// Timing of the benchmarks that set Tidewell against a plain baseline in the
// same iteration: the thread's CPU clock (user and system time, page faults
// included), so that other processes on a shared machine do not tilt the
// ratio, and the wall clock beside it, since waiting for the disk is not CPU
// time.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

namespace Vorn::bench {

// CPU and wall seconds summed over the timed scopes.
struct CClocks {
    double cpu = 0, wall = 0;
    static double Cpu() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    }
    static double Wall() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

// Accumulates the time of a scope into a CClocks.
class CTimed {
public:
    explicit CTimed(CClocks& into) : m_into(into), m_cpu(CClocks::Cpu()), m_wall(CClocks::Wall()) {}
    ~CTimed() {
        m_into.cpu += CClocks::Cpu() - m_cpu;
        m_into.wall += CClocks::Wall() - m_wall;
    }
    CTimed(const CTimed&) = delete;
    CTimed& operator=(const CTimed&) = delete;

private:
    CClocks& m_into;
    double m_cpu, m_wall;
};

// Milliseconds per iteration of both sides, named `what` and `baseline`, and
// their ratios, CPU and wall.
inline void Report(benchmark::State& state, const CClocks& tidewell, const CClocks& plain, const char* what,
                   const char* baseline = "netcdf") {
    const double n = static_cast<double>(state.iterations());
    state.counters[std::string(what) + "_ms"] = 1e3 * tidewell.cpu / n;
    state.counters[std::string(baseline) + "_ms"] = 1e3 * plain.cpu / n;
    state.counters["ratio"] = tidewell.cpu / plain.cpu;
    state.counters[std::string(what) + "_wall_ms"] = 1e3 * tidewell.wall / n;
    state.counters[std::string(baseline) + "_wall_ms"] = 1e3 * plain.wall / n;
    state.counters["ratio_wall"] = tidewell.wall / plain.wall;
}

} // namespace Vorn::bench
