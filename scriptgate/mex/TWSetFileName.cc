// MEX entry: TWSetFileName(h, fileName)
#include "MexArgs.h"

// Requires two inputs, copies the file name into a fixed 4096-byte buffer before passing it on,
// and sets no output even though one is allowed.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static const char signature[] = "TWSetFileName(h, fileName)";
    TWUsage(nrhs == 2 && nlhs <= 1, signature);
    const int handle = TWIntArg(prhs[0], signature);
    char fileName[4096];
    TWTextArg(prhs[1], fileName, sizeof fileName, signature);
    TWSetFileName(handle, fileName);
    (void)plhs;
}
