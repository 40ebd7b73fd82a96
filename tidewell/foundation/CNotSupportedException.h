// CNotSupportedException: an operation that an object does not offer, thrown
// by pointer to a heap object (`throw new CNotSupportedException(...)`); the
// catcher deletes it.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CNotSupportedException {
public:
    explicit CNotSupportedException(const CString& message) : m_message(message) {}
    explicit CNotSupportedException(const char* message) : m_message(message) {}
    CNotSupportedException(const CNotSupportedException&) = default;
    CNotSupportedException& operator=(const CNotSupportedException&) = default;
    ~CNotSupportedException() = default;

    const CString& Message() const { return m_message; }

private:
    CString m_message;
};

} // namespace Vorn
