/*
 * Relays the library's progress calls to a Python callable, taking the interpreter lock for each.
 * The first Python exception, from the callable or a signal, is kept until RaiseIfStopped rethrows
 * it.
 */
#include "CPyProgress.h"

namespace py = pybind11;

namespace Vorn {

CPyProgress::~CPyProgress() {
    // The stored exception and the callable are Python objects.
    py::gil_scoped_acquire acquire;
    m_error.reset();
    m_callback = py::object();
}

void CPyProgress::Report(int done, int count) {
    if (m_error) return;
    py::gil_scoped_acquire acquire;
    if (m_callback.is_none()) return;
    try {
        m_callback(done, count);
    } catch (py::error_already_set& e) {
        m_error.emplace(std::move(e));
    }
}

bool CPyProgress::Stop() {
    if (m_error) return true;
    py::gil_scoped_acquire acquire;
    // A raising signal handler leaves a Python error set, which the default-built
    // error_already_set takes over.
    if (PyErr_CheckSignals() != 0) m_error.emplace();
    return bool(m_error);
}

void CPyProgress::RaiseIfStopped() {
    if (!m_error) return;
    py::error_already_set error = std::move(*m_error);
    m_error.reset();
    throw error;
}

} // namespace Vorn
