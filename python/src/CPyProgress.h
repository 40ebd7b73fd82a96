// CPyProgress: a Python callable as the library's progress interface. The
// callable is told (done, count) with the interpreter lock taken; when it
// raises, or a signal handler does (Ctrl-C), the work is cancelled at its
// next check and the exception is raised again once the work has stopped.
#pragma once

#include "statistics/IProgressGUI.h"

#include <pybind11/pybind11.h>

#include <optional>

namespace Vorn {

class CPyProgress : public IProgressGUI {
public:
    // `callback` may be None.
    explicit CPyProgress(pybind11::object callback) : m_callback(std::move(callback)) {}
    ~CPyProgress() override;
    CPyProgress(const CPyProgress&) = delete;
    CPyProgress& operator=(const CPyProgress&) = delete;

    // `done` of `count` steps are done.
    void Report(int done, int count);
    // Whether the work is to stop; checks for signals.
    bool Stop();
    // Raises the exception that stopped the work, if any (the lock held).
    void RaiseIfStopped();

    void Begin() override {}
    void SetCaption(const char*) override {}
    void SetRange(int low, int high) override { m_low = low, m_high = high; }
    void SetPosition(int position) override { Report(position - m_low, m_high - m_low); }
    bool IsCancelled() override { return Stop(); }

private:
    pybind11::object m_callback;
    std::optional<pybind11::error_already_set> m_error;
    int m_low = 0, m_high = 0;
};

} // namespace Vorn
