// MEX entry: h = TWOpen(fileName, kind)
#include "MexArgs.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "h = TWOpen(fileName, kind)";
    TWUsage(nrhs == 2 && nlhs <= 1, signature);
    // A name longer than 4095 characters leaves no room for the terminating null, so mxGetString
    // fails and the usage error is raised.
    char fileName[4096];
    TWTextArg(prhs[0], fileName, sizeof fileName, signature);
    const int kind = TWIntArg(prhs[1], signature);
    // The handle, or -1, comes back as a double.
    plhs[0] = mxCreateDoubleScalar(TWOpen(fileName, kind));
}
