// CGridData: one item's values on a regular grid of one, two or three
// dimensions, as one flat float array (x fastest, then y, then z: cell
// (i, j, k) is at i + nx*j + nx*ny*k). Nodes and elements are not stored; the
// grid iterators synthesise one reusable node or element for their position.
// The geometry is the spatial definition's CRegularGridInfo.
//
// Cells and nodes. A grid of nx x ny x nz cells has (nx+1) x (ny+1) x (nz+1)
// nodes (an axis of count 0 adds no factor). The node iterator walks that
// lattice, x fastest (node position i + (nx+1)*j + (nx+1)*(ny+1)*k), and node
// (i, j, k) carries the value of cell (i, j, k). The nodes on the upper border
// of an axis (i == nx, j == ny or k == nz) have no cell: they read as
// undefined and writing them does nothing, so node iteration never touches
// more than NumElements() floats.
//
// A grid without spatial axes (a time series, rvx0) has one cell.
#pragma once

#include "spatial/AData.h"
#include "tidewell_export.h"

#include <memory>

namespace Vorn {

class CRegularGridInfo;

class TIDEWELL_EXPORT CGridData : public AData {
public:
    // Takes `data` (NumElements() floats, allocated with new[]); sets the
    // bounding rectangle from the grid.
    CGridData(EDataCarrier carrier, int unit, float* data, VornVariant undefValue, int itemNo,
              CQzDateTime timestep, CSmartPtr<CSpatialDef> const& spatialDef);
    ~CGridData() override;
    CGridData(const CGridData&) = delete;
    CGridData& operator=(const CGridData&) = delete;

    // Same carrier, unit, undefined value, item, timestep, spatial definition,
    // filtered lists and filtering flag, and a copy of the values; the flag
    // has no effect.
    AData* Clone(bool deep) override;
    // nx * ny * nz, counts of 1 or less not multiplied in: the array length.
    int NumElements() const override;
    // (nx+1) * (ny+1 when ny > 0) * (nz+1 when nz > 0).
    int NumNodes() const override;
    int NumLayers() const override;
    int NumDim() const override;

    // Over the filtered list when filters are set and `filtered` or filtering
    // is enabled (empty when they enclose nothing), else over the whole grid.
    CSmartPtr<AElementIterator> GetElementIterator(bool filtered) override;
    CSmartPtr<ANodeIterator> GetNodeIterator(bool filtered) override;
    // A new CGridElementFinder on this object at each call.
    CSmartPtr<CElementFinder> GetElementFinder() override;
    // Same projection name, spacings, dimension, counts, minimum offsets,
    // origin and orientation, all exactly.
    bool IsSpatiallyEqual(AData* other) override;

    float* Data() { return m_data.get(); }
    const float* Data() const { return m_data.get(); }
    // Frees the current array and takes `data` (allocated with new[]).
    void SetData(float* data) { m_data.reset(data); }
    // The grid; null when the spatial definition holds none.
    CSmartPtr<CRegularGridInfo> Grid() const;

    // The value count of a grid (at least 1).
    static int CellCount(const CRegularGridInfo& grid);

private:
    std::unique_ptr<float[]> m_data;
};

} // namespace Vorn
