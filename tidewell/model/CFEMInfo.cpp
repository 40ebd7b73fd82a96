#include "model/CFEMInfo.h"

#include <algorithm>

namespace Vorn {

void CFEMInfo::CTopology::Transpose() const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (ready.load(std::memory_order_relaxed)) return;
    nodeElements = elementNodes.Transposed(nodeCount);
    ready.store(true, std::memory_order_release);
}

CFEMInfo::CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
                   CIndexLists elementNodes, CIndexLists nodeElements, int layers)
    : m_nodes(std::move(nodes)), m_elementCount(static_cast<int>(elements.size())), m_layers(layers),
      m_elements(std::move(elements)) {
    auto topology = std::make_shared<CTopology>();
    topology->elementNodes = std::move(elementNodes);
    topology->nodeCount = NumNodes();
    topology->nodeElements = std::move(nodeElements);
    topology->ready.store(true, std::memory_order_relaxed);
    m_topology = std::move(topology);
    m_elementsReady.store(true, std::memory_order_relaxed);
    ComputeBounds();
}

CFEMInfo::CFEMInfo(std::vector<CNodeDescription> nodes, std::vector<int> elementCodes, CIndexLists elementNodes,
                   int layers)
    : m_nodes(std::move(nodes)), m_elementCount(static_cast<int>(elementCodes.size())), m_layers(layers),
      m_elementCodes(std::make_shared<const std::vector<int>>(std::move(elementCodes))) {
    auto topology = std::make_shared<CTopology>();
    topology->elementNodes = std::move(elementNodes);
    topology->nodeCount = NumNodes();
    m_topology = std::move(topology);
    ComputeBounds();
}

CFEMInfo::CFEMInfo(std::vector<CNodeDescription> nodes, std::shared_ptr<const CTopology> topology,
                   std::shared_ptr<const std::vector<int>> elementCodes, std::vector<CElementDescription> elements,
                   int layers)
    : m_nodes(std::move(nodes)), m_topology(std::move(topology)),
      m_elementCount(elementCodes ? static_cast<int>(elementCodes->size()) : static_cast<int>(elements.size())),
      m_layers(layers), m_elementCodes(std::move(elementCodes)), m_elements(std::move(elements)),
      m_recompute(!m_elementCodes) {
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

void CFEMInfo::BuildElements() const {
    const std::lock_guard<std::mutex> lock(m_elementsMutex);
    if (m_elementsReady.load(std::memory_order_relaxed)) return;
    const auto count = static_cast<std::size_t>(m_elementCount);
    // Made from the codes, one record after the other; given records are
    // recomputed in place.
    if (m_elementCodes) m_elements.reserve(count);
    const CIndexLists& lists = m_topology->elementNodes;
    const CNodeDescription* nodes = m_nodes.data();
    const std::size_t nodeCount = m_nodes.size();
    for (std::size_t e = 0; e < count; ++e) {
        CElementDescription made;
        CElementDescription& d = m_elementCodes ? made : m_elements[e];
        if (m_elementCodes) {
            d.code = (*m_elementCodes)[e];
            d.id = static_cast<int>(e) + 1;
        }
        double lx = 0, ly = 0, lz = 0, hx = 0, hy = 0, hz = 0, sx = 0, sy = 0, sz = 0;
        int used = 0;
        for (int n : e < lists.size() ? lists[e] : std::span<const int>()) {
            if (n < 0 || static_cast<std::size_t>(n) >= nodeCount) continue;
            const CNodeDescription& p = nodes[n];
            if (used++ == 0) {
                lx = hx = p.x, ly = hy = p.y, lz = hz = p.z;
            } else {
                lx = std::min(lx, p.x), ly = std::min(ly, p.y), lz = std::min(lz, p.z);
                hx = std::max(hx, p.x), hy = std::max(hy, p.y), hz = std::max(hz, p.z);
            }
            sx += p.x, sy += p.y, sz += p.z;
        }
        if (used > 0) {
            d.minCorner = CCoordinate(lx, ly, lz);
            d.maxCorner = CCoordinate(hx, hy, hz);
            d.centre = CCoordinate(sx / used, sy / used, sz / used);
        }
        if (m_elementCodes) m_elements.push_back(made);
    }
    m_elementsReady.store(true, std::memory_order_release);
}

int CFEMInfo::ElementCode(int e) const {
    return m_elementCodes ? (*m_elementCodes)[static_cast<std::size_t>(e)] : m_elements[static_cast<std::size_t>(e)].code;
}

int CFEMInfo::ElementId(int e) const {
    return m_elementCodes ? e + 1 : m_elements[static_cast<std::size_t>(e)].id;
}

CFEMInfo* CFEMInfo::Clone(bool) {
    if (m_elementCodes) return new CFEMInfo(m_nodes, *m_elementCodes, m_topology->elementNodes, m_layers);
    return new CFEMInfo(Elements(), m_nodes, m_topology->elementNodes, m_topology->NodeElements(), m_layers);
}

CSmartPtr<CFEMInfo> CFEMInfo::WithNodeHeights(std::span<const float> z) const {
    std::vector<CNodeDescription> nodes = m_nodes;
    for (std::size_t i = 0; i < nodes.size() && i < z.size(); ++i) nodes[i].z = z[i];
    // Given records are copied as they stand and recomputed from the new
    // heights on first use; codes are shared.
    std::vector<CElementDescription> elements;
    if (!m_elementCodes) {
        const std::lock_guard<std::mutex> lock(m_elementsMutex);
        elements = m_elements;
    }
    return new CFEMInfo(std::move(nodes), m_topology, m_elementCodes, std::move(elements), m_layers);
}

std::size_t CFEMInfo::MemoryBytes() const {
    std::size_t bytes = m_nodes.capacity() * sizeof(CNodeDescription) + m_topology->elementNodes.MemoryBytes();
    if (m_topology->ready.load(std::memory_order_acquire)) bytes += m_topology->nodeElements.MemoryBytes();
    if (m_elementCodes) bytes += m_elementCodes->capacity() * sizeof(int);
    // Records made from codes count once they are made.
    if (!m_elementCodes || m_elementsReady.load(std::memory_order_acquire))
        bytes += m_elements.capacity() * sizeof(CElementDescription);
    return bytes;
}

} // namespace Vorn
