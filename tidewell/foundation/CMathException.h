// CMathException: an arithmetic failure, thrown by pointer to a heap object
// (`throw new CMathException(...)`); the catcher deletes it.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CMathException {
public:
    CMathException(const CString& message) : m_message(message) {}
    CMathException(const char* message) : m_message(message) {}
    CMathException(const CMathException&) = default;
    CMathException& operator=(const CMathException&) = default;
    ~CMathException() = default;

    const CString& Message() const { return m_message; }

private:
    CString m_message;
};

} // namespace Vorn
