#include "model/CFEMInfo.h"

#include <algorithm>

namespace Vorn {

CFEMInfo::CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
                   CIndexLists elementNodes, CIndexLists nodeElements, int layers)
    : m_elements(std::move(elements)), m_nodes(std::move(nodes)), m_elementNodes(std::move(elementNodes)),
      m_nodeElements(std::move(nodeElements)), m_layers(layers) {
    if (m_nodes.empty()) return;
    CCoordinate lo(m_nodes[0].x, m_nodes[0].y, m_nodes[0].z);
    CCoordinate hi = lo;
    for (const CNodeDescription& n : m_nodes) {
        lo.x = std::min(lo.x, n.x);
        lo.y = std::min(lo.y, n.y);
        lo.z = std::min(lo.z, n.z);
        hi.x = std::max(hi.x, n.x);
        hi.y = std::max(hi.y, n.y);
        hi.z = std::max(hi.z, n.z);
    }
    m_boundingRect = CRectangle(lo, hi);
}

CFEMInfo* CFEMInfo::Clone(bool) {
    return new CFEMInfo(m_elements, m_nodes, m_elementNodes, m_nodeElements, m_layers);
}

std::size_t CFEMInfo::MemoryBytes() const {
    return m_elements.capacity() * sizeof(CElementDescription) + m_nodes.capacity() * sizeof(CNodeDescription) +
           m_elementNodes.MemoryBytes() + m_nodeElements.MemoryBytes();
}

} // namespace Vorn
