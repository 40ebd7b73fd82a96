// One place that turns what the library throws into a one-line message: texts
// (CString, character strings), the heap-allocated exception kinds (deleted
// here, the catcher being their owner), CTWError records and standard
// exceptions. Front ends (the command, the gateway) use it instead of keeping
// their own list of catch clauses.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

namespace Vorn {

// The message of the exception being handled; call it only inside a catch
// block. An exception of a kind the library never throws (an interpreter's
// own interrupt, for example) gives `unknown`.
TIDEWELL_EXPORT CString CurrentExceptionMessage(const char* unknown = "unknown error");

// `message` as a message about `name`: "name: message", unless it already
// starts with the name or with another path (an absolute one, or one starting
// with "./" or "../", without blanks) that it is about.
TIDEWELL_EXPORT CString MessageAbout(const CString& name, const CString& message);

// Runs f; true when it returns, false with `message` set when it throws.
template <class F>
bool RunCatching(F&& f, CString& message) {
    try {
        f();
        return true;
    } catch (...) {
        message = CurrentExceptionMessage();
    }
    return false;
}

} // namespace Vorn
