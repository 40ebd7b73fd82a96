// MEX entry: date = TWReadTime(h, timestep)
#include "MexArgs.h"

// Requires two inputs and at most one output, reads the handle and timestep as integers and
// returns the date array for that timestep.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "date = TWReadTime(h, timestep)";
    TWUsage(nrhs == 2 && nlhs <= 1, signature);
    const int handle = TWIntArg(prhs[0], signature);
    const int timestep = TWIntArg(prhs[1], signature);
    plhs[0] = TWReadTime(handle, timestep);
}
