// MEX entry: sizes = TWReadRegSizes(h)
#include "MexArgs.h"

// Requires one input and at most one output, reads the handle as an integer and returns the
// regular-grid sizes row.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "sizes = TWReadRegSizes(h)";
    TWUsage(nrhs == 1 && nlhs <= 1, signature);
    const int handle = TWIntArg(prhs[0], signature);
    plhs[0] = TWReadRegSizes(handle);
}
