// CFEMInfo: the geometry of a finite-element mesh: node and element records
// and the element-to-node and node-to-element index lists (0-based).
#pragma once

#include "foundation/CRectangle.h"
#include "model/CIndexLists.h"
#include "model/CNodeDescription.h"
#include "model/CSpatialInfo.h"

#include <vector>

namespace Vorn {

class CFEMInfo : public CSpatialInfo {
public:
    // Takes the four lists; the bounding rectangle is computed from the nodes.
    // `layers` is 0 for a two-dimensional mesh.
    CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
             CIndexLists elementNodes, CIndexLists nodeElements, int layers);

    // A copy of the lists and the layer count; the flag is ignored.
    CFEMInfo* Clone(bool deep) override;

    int NumNodes() const { return static_cast<int>(m_nodes.size()); }
    int NumElements() const { return static_cast<int>(m_elements.size()); }
    int NumLayers() const { return m_layers; }
    const CRectangle& BoundingRect() const { return m_boundingRect; }
    const std::vector<CElementDescription>& Elements() const { return m_elements; }
    const std::vector<CNodeDescription>& Nodes() const { return m_nodes; }
    const CIndexLists& ElementNodes() const { return m_elementNodes; }
    const CIndexLists& NodeElementConnections() const { return m_nodeElements; }

    // Heap memory held by the lists, in bytes.
    std::size_t MemoryBytes() const;

private:
    std::vector<CElementDescription> m_elements;
    std::vector<CNodeDescription> m_nodes;
    CIndexLists m_elementNodes;
    CIndexLists m_nodeElements;
    int m_layers;
    CRectangle m_boundingRect;
};

} // namespace Vorn
