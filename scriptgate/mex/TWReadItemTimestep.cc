// MEX entry: values = TWReadItemTimestep(h, item, timestep)
#include "MexArgs.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "values = TWReadItemTimestep(h, item, timestep)";
    TWUsage(nrhs == 3 && nlhs <= 1, signature);
    // All three arguments must be integer-valued real scalars. TWReadItemTimestep returns the
    // output array itself, so it is assigned without wrapping.
    const int handle = TWIntArg(prhs[0], signature);
    const int item = TWIntArg(prhs[1], signature);
    const int timestep = TWIntArg(prhs[2], signature);
    plhs[0] = TWReadItemTimestep(handle, item, timestep);
}
