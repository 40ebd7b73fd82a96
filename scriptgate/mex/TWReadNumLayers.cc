// MEX entry: n = TWReadNumLayers(h)
#include "MexArgs.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "n = TWReadNumLayers(h)";
    TWUsage(nrhs == 1 && nlhs <= 1, signature);
    // The handle must be an integer-valued real scalar, and the layer count comes back as a double
    // scalar.
    const int handle = TWIntArg(prhs[0], signature);
    plhs[0] = mxCreateDoubleScalar(TWReadNumLayers(handle));
}
