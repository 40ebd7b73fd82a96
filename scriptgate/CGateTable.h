// CGateTable: the gateway's open-file table and the operations behind the 22
// exported functions, in plain C++: results are matrices and item rows, and
// every failure is a thrown CGateError with the identifier and text that the
// exported function raises. Nothing here touches the MEX API, so the table
// is tested without Octave.
#pragma once

#include "foundation/CSmartPtr.h"
#include "model/CTidewell.h"
#include "runtime/CString.h"

#include <functional>
#include <string>
#include <vector>

namespace Vorn {

// An error or warning identifier with its finished text.
class CGateError {
public:
    CGateError(const char* id, CString text) : m_id(id), m_text(std::move(text)) {}
    const char* Id() const { return m_id; }
    const CString& Text() const { return m_text; }

private:
    const char* m_id; // a literal
    CString m_text;
};

// A double matrix in column-major order: (row r, column c) at c * rows + r.
struct CGateMatrix {
    int rows = 0;
    int cols = 0;
    std::vector<double> values;

    CGateMatrix() = default;
    CGateMatrix(int r, int c) : rows(r), cols(c), values(static_cast<std::size_t>(r) * static_cast<std::size_t>(c)) {}
    double& at(int r, int c) { return values[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)]; }
    double at(int r, int c) const { return values[static_cast<std::size_t>(c) * static_cast<std::size_t>(rows) + static_cast<std::size_t>(r)]; }
};

// One row of TWReadItemDefs.
struct CGateItemRow {
    std::string name;
    std::string typeText;
    std::string unitText;
    int onElements = 0;
    int type = 0;
    int unit = 0;
    double undefValue = 0;
};

class CGateTable {
public:
    // File kinds of Open.
    static constexpr int kMesh = 10;
    static constexpr int kRvxFirst = 100, kRvxLast = 103;
    static constexpr int kRvxuFirst = 200, kRvxuLast = 203;
    static constexpr int kUgrid = 300; // a CF/UGRID netCDF file of another model (read only)

    CGateTable() = default;
    CGateTable(const CGateTable&) = delete;
    CGateTable& operator=(const CGateTable&) = delete;

    // Appends a manager; -1 for an unknown kind (the entry stays), else the
    // handle, whether the file opened or not. When it did not open, `why`
    // gets the one-line reason (naming the file).
    int Open(const CString& name, int kind, CString* why = nullptr);
    bool IsOpen(int handle) const;
    // False when the handle is not open (the caller warns).
    bool Close(int handle);
    void CloseAll();
    // Saves to the bridge's file name; false when that fails or throws, with
    // the one-line reason in `why`.
    bool Save(int handle, CString* why = nullptr);
    CString FileName(int handle) const;
    void FileName(int handle, const CString& name);
    CString Projection(int handle) const;
    std::vector<CGateItemRow> ItemDefs(int handle) const;
    int NumDims(int handle) const;
    int NumElements(int handle) const;
    int NumNodes(int handle) const;
    int NumLayers(int handle) const;
    CGateMatrix TemporalDef(int handle) const;
    CGateMatrix StartDate(int handle) const;
    CGateMatrix Time(int handle, int timestep) const;
    CGateMatrix RegularSizes(int handle) const;
    // The values in the data object's value order, into the column that
    // `allocate(rows)` returns (called once, after the read succeeded).
    // An rvxu file's values come straight from its reader as floats, the
    // same values the bridge would put into a data object, without building
    // the mesh's nodes and elements for them.
    void ReadItemTimestep(int handle, int item, int timestep, const std::function<double*(int rows)>& allocate);
    CGateMatrix ReadItemTimestep(int handle, int item, int timestep);
    // `values` null: the caller's array holds no doubles (raised after the
    // size check as wrongType); `count` is its number of values either way.
    void WriteItemTimestep(int handle, int item, int timestep, const double* values, std::size_t count);
    CGateMatrix Elements(int handle) const;
    CGateMatrix Nodes(int handle) const;
    CGateMatrix Connectivity(int handle) const;

    // Entries ever made, open or closed.
    int Size() const { return static_cast<int>(m_files.size()); }

private:
    // The open manager; CGateError(id, "Data file not open") otherwise.
    CTidewell& Manager(int handle, const char* id = "RVXManager:Lib:fileNotOpen") const;

    std::vector<CSmartPtr<CTidewell>> m_files;
};

// The date row: year, month, day, hour, minute, second + milliseconds / 1000.
CGateMatrix DateRow(const CQzDateTime& date);

} // namespace Vorn
