// MEX entry: status = TWWriteItemTimestep(h, item, timestep, values)
#include "MexArgs.h"

// Requires four inputs. The handle, item and timestep are read as integers, the values array goes
// to the gateway unconverted for its own type check, and the returned status becomes a double
// scalar.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "status = TWWriteItemTimestep(h, item, timestep, values)";
    TWUsage(nrhs == 4 && nlhs <= 1, signature);
    const int handle = TWIntArg(prhs[0], signature);
    const int item = TWIntArg(prhs[1], signature);
    const int timestep = TWIntArg(prhs[2], signature);
    const mxArray* values = prhs[3];
    plhs[0] = mxCreateDoubleScalar(TWWriteItemTimestep(handle, item, timestep, values));
}
