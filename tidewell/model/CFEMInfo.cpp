#include "model/CFEMInfo.h"

#include <algorithm>

namespace Vorn {

CFEMInfo::CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
                   CIndexLists elementNodes, CIndexLists nodeElements, int layers)
    : CFEMInfo(std::move(elements), std::move(nodes), std::make_shared<const CIndexLists>(std::move(elementNodes)),
               std::make_shared<const CIndexLists>(std::move(nodeElements)), layers) {}

CFEMInfo::CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
                   std::shared_ptr<const CIndexLists> elementNodes, std::shared_ptr<const CIndexLists> nodeElements,
                   int layers)
    : m_elements(std::move(elements)), m_nodes(std::move(nodes)), m_elementNodes(std::move(elementNodes)),
      m_nodeElements(std::move(nodeElements)), m_layers(layers) {
    ComputeBounds();
}

void CFEMInfo::ComputeBounds() {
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
    return new CFEMInfo(m_elements, m_nodes, *m_elementNodes, *m_nodeElements, m_layers);
}

CSmartPtr<CFEMInfo> CFEMInfo::WithNodeHeights(std::span<const float> z) const {
    std::vector<CNodeDescription> nodes = m_nodes;
    for (std::size_t i = 0; i < nodes.size() && i < z.size(); ++i) nodes[i].z = z[i];
    std::vector<CElementDescription> elements = m_elements;
    for (std::size_t e = 0; e < elements.size() && e < m_elementNodes->size(); ++e) {
        CCoordinate lo, hi, sum;
        int count = 0;
        for (int n : (*m_elementNodes)[e]) {
            if (n < 0 || static_cast<std::size_t>(n) >= nodes.size()) continue;
            const CNodeDescription& d = nodes[static_cast<std::size_t>(n)];
            const CCoordinate c(d.x, d.y, d.z);
            if (count++ == 0) {
                lo = hi = c;
            } else {
                lo = CCoordinate(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
                hi = CCoordinate(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
            }
            sum = CCoordinate(sum.x + c.x, sum.y + c.y, sum.z + c.z);
        }
        if (count == 0) continue;
        elements[e].minCorner = lo;
        elements[e].maxCorner = hi;
        elements[e].centre = CCoordinate(sum.x / count, sum.y / count, sum.z / count);
    }
    return new CFEMInfo(std::move(elements), std::move(nodes), m_elementNodes, m_nodeElements, m_layers);
}

std::size_t CFEMInfo::MemoryBytes() const {
    return m_elements.capacity() * sizeof(CElementDescription) + m_nodes.capacity() * sizeof(CNodeDescription) +
           m_elementNodes->MemoryBytes() + m_nodeElements->MemoryBytes();
}

} // namespace Vorn
