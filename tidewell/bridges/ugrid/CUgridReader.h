// CUgridReader: reads CF/UGRID-1.0 netCDF files that other models and xarray
// write, in every netCDF flavour: one two-dimensional mesh topology (nodes and
// a face-node connectivity of triangles and quadrangles), its CRS, the time
// axis, and the variables on its faces and nodes. Variables it cannot read as
// items (on edges, with layers, text) are kept with the reason.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/ugrid/CUgridReader.h is internal to Tidewell; include its public headers only"
#endif

#include "model/CFEMInfo.h"
#include "runtime/CString.h"
#include "zidu/CQzDateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vorn {

class CUgridReader {
public:
    // A face or node variable read as an item.
    struct CVariable {
        int id = -1;
        std::string name; // of the netCDF variable
        CString itemName, description;
        int unit = 0;
        int itemType = 999;
        bool onNodes = false;
        bool timed = false;     // has the time dimension
        bool timeFirst = true;  // dimensions (time, place) rather than (place, time)
        bool isFloat = false;   // stored as float: read straight into the caller's array
        bool cleanFloat = false; // float, unscaled, undefined value = its fill: only NaNs to replace
        float undef = 0.0f;     // the item's undefined value
        bool hasFill = false, hasMissing = false;
        double fill = 0.0, missing = 0.0; // as stored, before scaling
        double scale = 1.0, offset = 0.0;
    };
    // A variable on the mesh that is not read, and why.
    struct CSkipped {
        std::string variable;
        std::string reason;
    };
    // The time coordinate: values in `unit` (a qty time unit) since `reference`.
    struct CTime {
        std::string variable; // empty: the file has no time axis
        int unit = 0;
        double unitDays = 0.0;
        CQzDateTime reference;
        std::vector<double> values;
    };

    CUgridReader() = default;
    ~CUgridReader();
    CUgridReader(const CUgridReader&) = delete;
    CUgridReader& operator=(const CUgridReader&) = delete;

    // True when the file's content holds a two-dimensional mesh topology.
    // Reads only the header.
    static bool Identify(const CString& path);

    // Opens `path` and reads mesh `mesh` (empty: the first two-dimensional
    // one): its structure and geometry. False with the reason, naming the
    // file and the variable at fault, in `why`.
    bool Open(const CString& path, const std::string& mesh, CString& why);
    void Close();
    bool IsOpen() const { return m_nc >= 0; }

    const std::string& MeshName() const { return m_meshName; }
    const CString& Title() const { return m_title; }
    const CString& Source() const { return m_source; }
    CSmartPtr<CFEMInfo> Mesh() const { return m_mesh; }
    // A projection text the projection layer understands: "EPSG:<code>", WKT,
    // "LONG/LAT" or "NON-UTM".
    const CString& Projection() const { return m_projection; }
    const CTime& Time() const { return m_time; }
    int TimestepCount() const { return m_time.variable.empty() ? 1 : static_cast<int>(m_time.values.size()); }
    const std::vector<CVariable>& Variables() const { return m_variables; }
    const std::vector<CSkipped>& Skipped() const { return m_skipped; }

    // The values of `v` at timestep `t` into `out` (one per node or face),
    // undefined ones as v.undef. False with the reason in `why`.
    bool Read(const CVariable& v, int t, float* out, CString& why);

private:
    struct CTopology;
    bool FindTopology(const std::string& wanted, CTopology& topology, CString& why);
    bool ReadGeometry(const CTopology& topology, CString& why);
    bool ReadTime(CString& why);
    void ReadVariables(const CTopology& topology);
    void ReadProjection(const CTopology& topology);
    CString About(const std::string& what) const;

    int m_nc = -1;
    CString m_path;
    std::uint64_t m_classicSize = 0; // the size of a classic file; 0 for netCDF-4
    std::string m_meshName;
    CString m_title, m_source;
    CSmartPtr<CFEMInfo> m_mesh;
    int m_nodeDim = -1, m_faceDim = -1, m_edgeDim = -1, m_timeDim = -1;
    std::size_t m_nodes = 0, m_faces = 0;
    CString m_projection;
    CTime m_time;
    std::vector<CVariable> m_variables;
    std::vector<CSkipped> m_skipped;
    std::vector<double> m_buffer; // values of a non-float variable before conversion
};

} // namespace Vorn
