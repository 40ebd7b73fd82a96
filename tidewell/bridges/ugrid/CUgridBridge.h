// CUgridBridge: reads the CF/UGRID-1.0 netCDF files of other models and of
// xarray (classic, 64-bit offset, CDF-5 and netCDF-4). The first
// two-dimensional mesh topology (or the one the option "Mesh" names) becomes
// the spatial definition, its time coordinate the temporal definition, and
// every variable on its faces or nodes an item with values on elements or
// nodes. Variables it cannot read (on edges, with layers) are listed in
// Notes(). The bridge only reads: files are written through the rvxu bridge.
#pragma once

#include "foundation/VornVariant.h"
#include "model/ABridge.h"
#include "tidewell_export.h"
#include "zidu/CQzDateTime.h"

#include <memory>

namespace Vorn {

class CFEMData;
class CUgridReader;

class TIDEWELL_EXPORT CUgridBridge : public ABridge {
public:
    // Becomes `manager`'s bridge at once (see ABridge); options "Mesh" (text,
    // empty: the first two-dimensional mesh topology) and, set by Open,
    // "DataType": where the items lie as an rvxu file would keep them (2002
    // when all lie on nodes, else 2001), for files made from this one.
    explicit CUgridBridge(CTidewell* manager);
    ~CUgridBridge() override;

    // True when the file's content holds a two-dimensional UGRID mesh
    // topology; reads only the header.
    static bool Identify(const CString& path);

    // Reads the mesh and hands file, temporal, spatial and item definitions to
    // the manager; failure with LastError naming the file and the variable.
    CTWError Open(CString fileName) override;
    CTWError Close() override;

    CTWError ReadFileDefinition(CSmartPtr<CFileDef>* def) override;
    CTWError ReadTemporalDefinition(CSmartPtr<CTemporalDef>* def) override;
    CTWError ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) override;
    CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) override;

    // A data object on the mesh with every value undefined.
    CSmartPtr<AData> AllocateItemData(int item) override;
    // The values go straight into the data object's value column; one that
    // *data holds on the same mesh is refilled.
    CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) override;
    // The mesh with each node's z coordinate (0) as its value.
    CTWError ReadBathymetry(CSmartPtr<AData>* data) override;
    CSmartPtr<AData> AllocateSpatialData() override;
    // The time of a timestep since the first, in the file's time unit.
    double ReadTimestepValue(int timestep) override;
    bool IsDataValid(AData& data) override;
    void SetupOptions() override;

    // The file is only read: each fails with a reason that says so.
    CTWError Create() override;
    CTWError Save(CString fileName) override;
    CTWError WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) override;
    CTWError WriteBathymetry(CSmartPtr<AData> data) override;
    CTWError WriteTimestepValue(int timestep, double value) override;
    // Definitions are not written, layers not read: (0, 4, 0).
    CTWError WriteFileDefinition(CSmartPtr<CFileDef> def) override;
    CTWError WriteTemporalDefinition(CSmartPtr<CTemporalDef> def) override;
    CTWError WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) override;
    CTWError WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) override;
    CTWError ReadSpatialTimestep(int timestep, CSmartPtr<AData>* data) override;
    CTWError WriteSpatialTimestep(int timestep, CSmartPtr<AData> data) override;
    CTWError Flush() override;

private:
    CTWError Fail(CString why);
    CTWError ReadOnly(const char* what);
    CSmartPtr<CFEMData> MakeData(bool onNodes, int unit, const VornVariant& undef, int item, int timestep);
    CQzDateTime DateOf(int timestep) const;

    std::unique_ptr<CUgridReader> m_reader;
};

} // namespace Vorn
