// The exported functions: each runs its operation on the process-wide table,
// turns the result into an Octave array, and raises what went wrong only
// after every C++ object of the call is gone, since a raise does not return.
#include "scriptgate.h"

#include "CGateTable.h"
#include "foundation/ExceptionMessage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

using Vorn::CGateError;
using Vorn::CGateMatrix;
using Vorn::CGateTable;

namespace {

CGateTable& Table() {
    static CGateTable table;
    return table;
}

// A failure copied out of the objects that described it; trivially
// destructible, so nothing is skipped when the raise leaves the call.
struct CPendingError {
    char id[96] = "RVXManager:Lib:errorUnknown";
    char text[512] = "Unknown error";

    void Set(const char* newId, const char* newText) {
        std::snprintf(id, sizeof id, "%s", newId);
        std::snprintf(text, sizeof text, "%s", newText);
    }
};

// Runs f; on any exception fills `error` and returns false. An exception
// of a kind the library never throws (an interpreter's interrupt) keeps the
// default text.
template <class F>
bool Run(F&& f, CPendingError& error) {
    try {
        f();
        return true;
    } catch (const CGateError& e) {
        error.Set(e.Id(), e.Text());
    } catch (...) {
        error.Set("RVXManager:Lib:errorUnknown", Vorn::CurrentExceptionMessage(error.text));
    }
    return false;
}

void Raise(const CPendingError& error) { mexErrMsgIdAndTxt(error.id, "%s", error.text); }

mxArray* ToArray(const CGateMatrix& m) {
    mxArray* out = mxCreateDoubleMatrix(static_cast<mwSize>(m.rows), static_cast<mwSize>(m.cols), mxREAL);
    std::copy(m.values.begin(), m.values.end(), mxGetPr(out));
    return out;
}

mxArray* Int32Scalar(int value) {
    const mwSize dims[2] = {1, 1};
    mxArray* out = mxCreateNumericArray(2, dims, mxINT32_CLASS, mxREAL);
    *static_cast<int*>(mxGetData(out)) = value;
    return out;
}

// The array that f makes from the table, or a raise.
template <class F>
mxArray* ArrayCall(F&& f) {
    CPendingError error;
    mxArray* out = nullptr;
    if (!Run([&] { out = f(Table()); }, error)) Raise(error);
    return out;
}

template <class F>
int IntCall(F&& f) {
    CPendingError error;
    int out = 0;
    if (!Run([&] { out = f(Table()); }, error)) Raise(error);
    return out;
}

} // namespace

extern "C" {

// A file that does not open still gives its handle; the reason comes as a
// warning with its own identifier, raised once the C++ objects are gone (a
// warning turned into an error does not return).
int TWOpen(const char* fileName, int kind) {
    CPendingError failure;
    bool failed = false;
    const int handle = IntCall([&](CGateTable& t) {
        CString why;
        const int h = t.Open(fileName ? fileName : "", kind, &why);
        failed = !why.IsEmpty();
        if (failed) failure.Set("RVXManager:Lib:openFailed", why);
        return h;
    });
    if (failed) mexWarnMsgIdAndTxt(failure.id, "%s", failure.text);
    return handle;
}

int TWIsOpen(int handle) {
    return IntCall([&](CGateTable& t) { return t.IsOpen(handle) ? 1 : 0; });
}

void TWClose(int handle) {
    if (IntCall([&](CGateTable& t) { return t.Close(handle) ? 1 : 0; }) == 0)
        mexWarnMsgIdAndTxt("RVXManager:Lib:fileNotOpen", "Data file not open (%i)", handle);
}

int TWCloseAll(void) {
    return IntCall([&](CGateTable& t) {
        t.CloseAll();
        return 1;
    });
}

int TWSave(int handle) {
    CPendingError failure;
    const int saved = IntCall([&](CGateTable& t) {
        CString why;
        if (t.Save(handle, &why)) return 1;
        failure.Set("RVXManager:Lib:saveFailed", why);
        return 0;
    });
    if (!saved) mexWarnMsgIdAndTxt(failure.id, "%s", failure.text);
    return saved;
}

mxArray* TWGetFileName(int handle) {
    return ArrayCall([&](CGateTable& t) { return mxCreateString(t.FileName(handle)); });
}

void TWSetFileName(int handle, const char* fileName) {
    IntCall([&](CGateTable& t) {
        t.FileName(handle, fileName ? fileName : "");
        return 0;
    });
}

mxArray* TWReadProjection(int handle) {
    return ArrayCall([&](CGateTable& t) { return mxCreateString(t.Projection(handle)); });
}

mxArray* TWReadItemDefs(int handle) {
    return ArrayCall([&](CGateTable& t) {
        const std::vector<Vorn::CGateItemRow> rows = t.ItemDefs(handle);
        const mwSize n = rows.size();
        const mwSize dims[2] = {n, 7};
        mxArray* cells = mxCreateCellArray(2, dims);
        for (mwSize r = 0; r < n; ++r) {
            const Vorn::CGateItemRow& row = rows[r];
            mxSetCell(cells, r, mxCreateString(row.name.c_str()));
            mxSetCell(cells, n + r, mxCreateString(row.typeText.c_str()));
            mxSetCell(cells, 2 * n + r, mxCreateString(row.unitText.c_str()));
            mxSetCell(cells, 3 * n + r, Int32Scalar(row.onElements));
            mxSetCell(cells, 4 * n + r, Int32Scalar(row.type));
            mxSetCell(cells, 5 * n + r, Int32Scalar(row.unit));
            mxArray* undef = mxCreateDoubleMatrix(1, 1, mxREAL);
            *mxGetPr(undef) = row.undefValue;
            mxSetCell(cells, 6 * n + r, undef);
        }
        return cells;
    });
}

int TWReadNumDims(int handle) {
    return IntCall([&](CGateTable& t) { return t.NumDims(handle); });
}

int TWReadNumElmts(int handle) {
    return IntCall([&](CGateTable& t) { return t.NumElements(handle); });
}

int TWReadNumNodes(int handle) {
    return IntCall([&](CGateTable& t) { return t.NumNodes(handle); });
}

int TWReadNumLayers(int handle) {
    return IntCall([&](CGateTable& t) { return t.NumLayers(handle); });
}

mxArray* TWReadTemporalDef(int handle) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.TemporalDef(handle)); });
}

mxArray* TWReadTemporalStartEnd(int handle) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.StartDate(handle)); });
}

mxArray* TWReadTime(int handle, int timestep) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.Time(handle, timestep)); });
}

mxArray* TWReadRegSizes(int handle) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.RegularSizes(handle)); });
}

mxArray* TWReadItemTimestep(int handle, int item, int timestep) {
    // Straight into the result: the column is allocated only once the read
    // has succeeded.
    return ArrayCall([&](CGateTable& t) {
        mxArray* out = nullptr;
        t.ReadItemTimestep(handle, item, timestep, [&](int rows) {
            out = mxCreateDoubleMatrix(static_cast<mwSize>(rows), 1, mxREAL);
            return mxGetPr(out);
        });
        return out;
    });
}

int TWWriteItemTimestep(int handle, int item, int timestep, const mxArray* values) {
    CPendingError error;
    const bool written = Run(
        [&] {
            const std::size_t count = values ? mxGetM(values) * mxGetN(values) : 0;
            const bool doubles = values && mxIsDouble(values) && !mxIsComplex(values);
            Table().WriteItemTimestep(handle, item, timestep, doubles ? mxGetPr(values) : nullptr, count);
        },
        error);
    if (written) return 0;
    Raise(error);
    return -1;
}

mxArray* TWReadElmts(int handle) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.Elements(handle)); });
}

mxArray* TWReadNodes(int handle) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.Nodes(handle)); });
}

mxArray* TWReadElmtNodeConnectivity(int handle) {
    return ArrayCall([&](CGateTable& t) { return ToArray(t.Connectivity(handle)); });
}

} // extern "C"
