// CTWError: the record that every bridge operation returns; code 0 is success.
#pragma once

#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CTWError {
public:
    // These numbers are what source and severity hold and what CurrentExceptionMessage prints.
    enum eSource { SourceTidewell = 0, SourceDate = 1, SourceStrata = 5 };
    enum eSeverity { SeverityNone = 0, SeverityError = 3, SeverityNotSupported = 4 };

    CTWError(eSource src, eSeverity sev, int err) : source(src), severity(sev), code(err) {}
    // For callers holding the numbers as ints; they are cast to the enums as given.
    CTWError(int src, int sev, int err)
        : CTWError(static_cast<eSource>(src), static_cast<eSeverity>(sev), err) {}
    CTWError(const CTWError&) = default;
    CTWError& operator=(const CTWError&) = default;
    virtual ~CTWError() = default;

    // Only the code is tested: NotSupported(), with code 0, also counts as success, and only
    // severity tells the two apart.
    bool IsSuccess() const { return code == 0; }

    static CTWError Success() { return CTWError(SourceTidewell, SeverityNone, 0); }
    static CTWError Failure() { return CTWError(SourceTidewell, SeverityError, 1); }
    static CTWError NotSupported() { return CTWError(SourceTidewell, SeverityNotSupported, 0); }
    static CTWError DateOutside() { return CTWError(SourceDate, SeverityError, 1); }
    // The status passes through as the code, so a status of 0 reads as success.
    static CTWError Strata(int status) { return CTWError(SourceStrata, SeverityError, status); }

    eSource source;
    eSeverity severity;
    int code;
};

} // namespace Vorn
