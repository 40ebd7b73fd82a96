// MEX entry: projection = TWReadProjection(h)
#include "MexArgs.h"

// Requires one input and at most one output, reads the handle as an integer and returns its
// projection string.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "projection = TWReadProjection(h)";
    TWUsage(nrhs == 1 && nlhs <= 1, signature);
    const int handle = TWIntArg(prhs[0], signature);
    plhs[0] = TWReadProjection(handle);
}
