// CFEMData: one item's values on a finite-element mesh, two-dimensional or
// layered (prisms over the surface mesh, stored column by column).
#pragma once

#include "spatial/CNodeElementData.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CFEMData : public CNodeElementData {
public:
    // layerCount 0 for a two-dimensional mesh; the dimension count is 3 when
    // it is above 0, else 2.
    CFEMData(EDataCarrier carrier, int unit, const std::vector<CSmartPtr<AElement>>& elements,
             const std::vector<CSmartPtr<ANode>>& nodes, int layerCount, VornVariant undefValue, int itemNo,
             CQzDateTime timestep, CSmartPtr<CSpatialDef> spatialDef);
    // One value per node and element of the spatial definition's mesh, all
    // empty; the bridges fill the values in bulk.
    CFEMData(EDataCarrier carrier, int unit, int layerCount, VornVariant undefValue, int itemNo,
             CQzDateTime timestep, CSmartPtr<CSpatialDef> spatialDef);
    // A deep copy, as Clone(true).
    CFEMData(CFEMData& o);
    ~CFEMData() override;

    // Same carrier, unit, undefined value, item, timestep, layers, spatial
    // definition and geometry, filtered lists and filtering flag. Deep: own
    // copies of the values. Shallow: the values (and any views made, which
    // stay parented to this object) are shared.
    AData* Clone(bool deep) override;
    int NumLayers() const override { return m_layerCount; }
    // Over the filtered list when filters are set and `filtered` or filtering
    // is enabled (empty when they enclose nothing), else over all items.
    CSmartPtr<AElementIterator> GetElementIterator(bool filtered) override;
    CSmartPtr<ANodeIterator> GetNodeIterator(bool filtered) override;
    // A new CFEMElementFinder on this object at each call.
    CSmartPtr<CElementFinder> GetElementFinder() override;
    // A new CFEMInterpolator on this object at each call.
    CSmartPtr<IInterpolator> CreateInterpolator() override;

private:
    CFEMData(const CFEMData& o, bool deep);

    int m_layerCount;
};

} // namespace Vorn
