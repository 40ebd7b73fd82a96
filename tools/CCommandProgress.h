// CCommandProgress: what every long-running subcommand shares. A progress
// bar on stderr when stderr is a terminal (percent, timesteps done, rate,
// time left), nothing otherwise; and Ctrl-C, which only raises a flag that the
// work checks between steps, so that the command stops cleanly, leaves no
// partial output and ends with one line and exit status 1.
//
// The Ctrl-C handler is installed by the first CCommandProgress and kept for
// the rest of the process: a Ctrl-C that lands after the work has finished
// (after a successful save, say) changes nothing.
#pragma once

#include <chrono>
#include <string>

class CCommandProgress {
public:
    // `name` leads the bar ("stats"). Clears the flag.
    explicit CCommandProgress(std::string name);
    // Takes the bar off the terminal.
    ~CCommandProgress();
    CCommandProgress(const CCommandProgress&) = delete;
    CCommandProgress& operator=(const CCommandProgress&) = delete;

    // `done` of `count` timesteps are done.
    void Update(int done, int count);
    // Whether Ctrl-C was pressed since construction.
    static bool Cancelled();

private:
    std::string m_name;
    bool m_shown;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawnAt;
};
