/*
 * Builds finite-element mesh data on CNodeElementData, adding only the layer count, and hands out
 * iterators, finders and interpolators bound to this object. The base receives dimension count 3
 * when layerCount is above 0, else 2, so layerCount 0 gives a flat mesh. Each iterator walks
 * either the filtered lists or every item, as WalksFiltered decides.
 */
#include "spatial/CFEMData.h"

#include "model/CSpatialDef.h"
#include "spatial/CFEMElement.h"
#include "spatial/CFEMElementFinder.h"
#include "spatial/CFEMInterpolator.h"
#include "spatial/CFEMNode.h"

namespace Vorn {

CFEMData::CFEMData(EDataCarrier carrier, int unit, const std::vector<CSmartPtr<AElement>>& elements,
                   const std::vector<CSmartPtr<ANode>>& nodes, int layerCount, VornVariant undefValue, int itemNo,
                   CQzDateTime timestep, CSmartPtr<CSpatialDef> spatialDef)
    : CNodeElementData(carrier, unit, elements, nodes, layerCount > 0 ? 3 : 2, undefValue, itemNo, timestep,
                       spatialDef),
      m_layerCount(layerCount) {}

CFEMData::CFEMData(EDataCarrier carrier, int unit, int layerCount, VornVariant undefValue, int itemNo,
                   CQzDateTime timestep, CSmartPtr<CSpatialDef> spatialDef)
    : CNodeElementData(carrier, unit, layerCount > 0 ? 3 : 2, undefValue, itemNo, timestep, spatialDef),
      m_layerCount(layerCount) {}

// The non-const copy constructor forwards with deep true, so a plain copy never shares values with
// its source.
CFEMData::CFEMData(CFEMData& o) : CFEMData(o, true) {}

CFEMData::CFEMData(const CFEMData& o, bool deep) : CNodeElementData(o, deep), m_layerCount(o.m_layerCount) {}

CFEMData::~CFEMData() = default;

AData* CFEMData::Clone(bool deep) { return new CFEMData(*this, deep); }

CSmartPtr<AElementIterator> CFEMData::GetElementIterator(bool filtered) {
    // The filtered lists come from the base; the unfiltered constructors visit all items.
    if (WalksFiltered(filtered))
        return new CFEMElement::Iterator(this, FilteredElements());
    return new CFEMElement::Iterator(this);
}

CSmartPtr<ANodeIterator> CFEMData::GetNodeIterator(bool filtered) {
    if (WalksFiltered(filtered))
        return new CFEMNode::Iterator(this, FilteredNodes());
    return new CFEMNode::Iterator(this);
}

CSmartPtr<CElementFinder> CFEMData::GetElementFinder() { return new CFEMElementFinder(*this); }

CSmartPtr<IInterpolator> CFEMData::CreateInterpolator() { return new CFEMInterpolator(*this); }

} // namespace Vorn
