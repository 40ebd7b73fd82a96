// Argument checks shared by the MEX entries: a wrong count or type of
// arguments raises "RVXManager:Lib:usage" with the call's signature. Nothing
// here has a destructor, so the raise skips nothing.
#pragma once

#include "scriptgate.h"

#include <cmath>
#include <climits>

inline void TWUsage(bool ok, const char* signature) {
    if (!ok) mexErrMsgIdAndTxt("RVXManager:Lib:usage", "usage: %s", signature);
}

// A real numeric scalar with an integer value in int's range.
inline int TWIntArg(const mxArray* arg, const char* signature) {
    TWUsage(arg && mxIsNumeric(arg) && !mxIsComplex(arg) && mxGetNumberOfElements(arg) == 1, signature);
    const double v = mxGetScalar(arg);
    TWUsage(std::isfinite(v) && v == std::trunc(v) && v >= INT_MIN && v <= INT_MAX, signature);
    return static_cast<int>(v);
}

// Text into buf; raises when it is not text or does not fit.
inline void TWTextArg(const mxArray* arg, char* buf, mwSize size, const char* signature) {
    TWUsage(arg && mxIsChar(arg) && mxGetString(arg, buf, size) == 0, signature);
}
