// CEqCompilerException: an equation that reads but cannot be built (an
// undefined variable, a missing operand, units qty cannot multiply or
// divide). Thrown by pointer to a heap object; the catcher deletes it.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CEqCompilerException {
public:
    CEqCompilerException(const CString& message) : m_message(message) {}
    CEqCompilerException(const char* message) : m_message(message) {}
    CEqCompilerException(const CEqCompilerException&) = default;
    CEqCompilerException& operator=(const CEqCompilerException&) = default;
    ~CEqCompilerException() = default;

    const CString& Message() const { return m_message; }

private:
    CString m_message;
};

} // namespace Vorn
