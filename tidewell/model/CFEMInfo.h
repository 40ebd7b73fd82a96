// CFEMInfo: the geometry of a finite-element mesh: node and element records
// and the element-to-node and node-to-element index lists (0-based).
#pragma once

#include "foundation/CRectangle.h"
#include "model/CIndexLists.h"
#include "model/CNodeDescription.h"
#include "model/CSpatialInfo.h"
#include "tidewell_export.h"

#include <memory>
#include <span>
#include <vector>

namespace Vorn {

class TIDEWELL_EXPORT CFEMInfo : public CSpatialInfo {
public:
    // Takes the four lists; the bounding rectangle is computed from the nodes.
    // `layers` is 0 for a two-dimensional mesh.
    CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
             CIndexLists elementNodes, CIndexLists nodeElements, int layers);

    // A copy of the lists and the layer count; the flag is ignored.
    CFEMInfo* Clone(bool deep) override;
    // The same mesh with the node heights `z` (one per node): node records,
    // element centres and boxes are new, the connection lists are shared.
    CSmartPtr<CFEMInfo> WithNodeHeights(std::span<const float> z) const;

    int NumNodes() const { return static_cast<int>(m_nodes.size()); }
    int NumElements() const { return static_cast<int>(m_elements.size()); }
    int NumLayers() const { return m_layers; }
    const CRectangle& BoundingRect() const { return m_boundingRect; }
    const std::vector<CElementDescription>& Elements() const { return m_elements; }
    const std::vector<CNodeDescription>& Nodes() const { return m_nodes; }
    const CIndexLists& ElementNodes() const { return *m_elementNodes; }
    const CIndexLists& NodeElementConnections() const { return *m_nodeElements; }

    // Heap memory held by the lists, in bytes.
    std::size_t MemoryBytes() const;

private:
    CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
             std::shared_ptr<const CIndexLists> elementNodes, std::shared_ptr<const CIndexLists> nodeElements,
             int layers);
    void ComputeBounds();

    std::vector<CElementDescription> m_elements;
    std::vector<CNodeDescription> m_nodes;
    // Shared with the infos made by WithNodeHeights.
    std::shared_ptr<const CIndexLists> m_elementNodes;
    std::shared_ptr<const CIndexLists> m_nodeElements;
    int m_layers;
    CRectangle m_boundingRect;
};

} // namespace Vorn
