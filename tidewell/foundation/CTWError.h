// CTWError: the record that every bridge operation returns; code 0 is success.
#pragma once

namespace Vorn {

class CTWError {
public:
    enum eSource { SourceTidewell = 0, SourceDate = 1, SourceStrata = 5 };
    enum eSeverity { SeverityNone = 0, SeverityError = 3, SeverityNotSupported = 4 };

    CTWError(eSource source, eSeverity severity, int code)
        : source(source), severity(severity), code(code) {}
    CTWError(int source, int severity, int code)
        : CTWError(static_cast<eSource>(source), static_cast<eSeverity>(severity), code) {}
    CTWError(const CTWError&) = default;
    CTWError& operator=(const CTWError&) = default;
    virtual ~CTWError() = default;

    bool IsSuccess() const { return code == 0; }

    static CTWError Success() { return CTWError(SourceTidewell, SeverityNone, 0); }
    static CTWError Failure() { return CTWError(SourceTidewell, SeverityError, 1); }
    static CTWError NotSupported() { return CTWError(SourceTidewell, SeverityNotSupported, 0); }
    static CTWError DateOutside() { return CTWError(SourceDate, SeverityError, 1); }
    static CTWError Strata(int status) { return CTWError(SourceStrata, SeverityError, status); }

    eSource source;
    eSeverity severity;
    int code;
};

} // namespace Vorn
