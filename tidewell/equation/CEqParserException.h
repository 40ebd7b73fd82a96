// CEqParserException: an equation the compiler cannot read (syntax, argument
// counts, operand units). Thrown by pointer to a heap object; the catcher
// deletes it.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CEqParserException {
public:
    CEqParserException(const CString& message) : m_message(message) {}
    CEqParserException(const char* message) : m_message(message) {}
    CEqParserException(const CEqParserException&) = default;
    CEqParserException& operator=(const CEqParserException&) = default;
    ~CEqParserException() = default;

    const CString& Message() const { return m_message; }

private:
    CString m_message;
};

} // namespace Vorn
