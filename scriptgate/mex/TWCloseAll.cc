// MEX entry: ok = TWCloseAll()
#include "MexArgs.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "ok = TWCloseAll()";
    // There are no inputs and at most one output, and the result is returned as a double scalar.
    TWUsage(nrhs == 0 && nlhs <= 1, signature);
    plhs[0] = mxCreateDoubleScalar(TWCloseAll());
    (void)prhs;
}
