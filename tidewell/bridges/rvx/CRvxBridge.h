// CRvxBridge: the bridge for the grid forms of rvx files: rvx0 (time series),
// rvx1 (lines), rvx2 (grids) and rvx3 (volumes). Every item lies on one
// equidistant axis of up to three dimensions; the first item's axis and the
// header's geography (longitude, latitude, orientation) give the regular
// grid, and item values come as CGridData objects. Values written are kept by
// the reader's item file cache until Save.
//
// Bathymetry: data type 0 or 22 with exactly one item keeps it as timestep 0
// of item 1; data type 1 with exactly three items keeps it as static item 1
// (Create adds that static item for such a file).
//
// Axis kinds written: every item gets the equidistant kind of its number of
// dimensions (D0 to D4: 1, 2, 5, 8, 11), whatever the time axis is. The grid
// is equidistant in space also when the time axis is not, and a file with a
// non-equidistant or undefined time axis must open again, which kinds 3, 6, 9
// (rejected by Open) and 0 (no grid at all) would prevent.
#pragma once

#include "bridges/rvx/ARVXBridge.h"
#include "foundation/VornVariant.h"
#include "tidewell_export.h"

#include <map>

namespace Vorn {

class CGridData;
class CItemDef;

class TIDEWELL_EXPORT CRvxBridge : public ARVXBridge {
public:
    // Becomes `manager`'s bridge at once; options "FileType" 1, "StatType" 1,
    // "TimeAxisType" 3, "DataType" 2001.
    explicit CRvxBridge(CTidewell* manager);
    ~CRvxBridge() override;

    // Opens the file and hands file, temporal, spatial and item definitions
    // to the manager; (5, 3, s) for a Strata status s, (0, 3, 1) when the file
    // is not a grid file (LastError says why). The reader's texts for
    // unsupported axes pass through.
    CTWError Open(CString fileName) override;
    // Starts a new file from the manager's definitions and the options.
    CTWError Create() override;
    CTWError Save(CString fileName) override;

    CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) override;
    // Rebuilds the header's item infos from the definitions (see above for
    // the axis kinds); always succeeds.
    CTWError WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) override;
    // A regular grid from the first item's axis and the header's geography.
    CTWError ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) override;
    // Projection, origin and orientation into the header.
    CTWError WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) override;

    // A grid data object with every value the item's undefined value.
    CSmartPtr<AData> AllocateItemData(int item) override;
    // Into `*data` when it is a grid data object of the right size, else into
    // a new one.
    CTWError ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) override;
    CTWError WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) override;
    // Not offered by grid files: each throws `new CNotSupportedException`.
    CSmartPtr<AData> AllocateSpatialData() override;
    CTWError ReadSpatialTimestep(int timestep, CSmartPtr<AData>* data) override;
    CTWError WriteSpatialTimestep(int timestep, CSmartPtr<AData> data) override;
    // By the bathymetry layout; (0, 3, 1) for a file without one.
    CTWError ReadBathymetry(CSmartPtr<AData>* data) override;
    CTWError WriteBathymetry(CSmartPtr<AData> data) override;

    bool IsDataValid(AData& data) override;


    // Where a file of this data type and item count keeps its bathymetry.
    enum EBathymetry { NoBathymetry, FirstTimestep, StaticItem };
    static EBathymetry BathymetryLayout(int dataType, int itemCount);

private:
    // A grid data object over the default spatial definition owning `values`.
    CSmartPtr<CGridData> MakeData(float* values, int unit, const VornVariant& undef, int itemNo, int timestep);
};

} // namespace Vorn
