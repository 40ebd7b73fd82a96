// CFEMInfo: the geometry of a finite-element mesh: node and element records
// and the element-to-node and node-to-element index lists (0-based).
//
// A mesh made from its nodes, element codes and element-to-node lists (as a
// file gives them) computes the element records (centre and box) and the
// node-to-element lists on first use, once, whichever thread asks first: a
// mesh that is only opened and written pays for neither.
#pragma once

#include "foundation/CRectangle.h"
#include "model/CIndexLists.h"
#include "model/CNodeDescription.h"
#include "model/CSpatialInfo.h"
#include "tidewell_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace Vorn {

class TIDEWELL_EXPORT CFEMInfo : public CSpatialInfo {
public:
    // Takes the four lists as they are; the bounding rectangle is computed
    // from the nodes. `layers` is 0 for a two-dimensional mesh.
    CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
             CIndexLists elementNodes, CIndexLists nodeElements, int layers);
    // Takes the nodes, one code per element and the element-to-node lists
    // (every index a node); element records (id = position + 1) and the
    // node-to-element lists follow from them on first use.
    CFEMInfo(std::vector<CNodeDescription> nodes, std::vector<int> elementCodes, CIndexLists elementNodes,
             int layers);

    // A copy of the lists and the layer count; the flag is ignored.
    CFEMInfo* Clone(bool deep) override;
    // The same mesh with the node heights `z` (one per node): node records,
    // element centres and boxes are new, the connection lists are shared.
    CSmartPtr<CFEMInfo> WithNodeHeights(std::span<const float> z) const;

    int NumNodes() const { return static_cast<int>(m_nodes.size()); }
    int NumElements() const { return m_elementCount; }
    int NumLayers() const { return m_layers; }
    const CRectangle& BoundingRect() const { return m_boundingRect; }
    const std::vector<CElementDescription>& Elements() const {
        if (!m_elementsReady.load(std::memory_order_acquire)) BuildElements();
        return m_elements;
    }
    const std::vector<CNodeDescription>& Nodes() const { return m_nodes; }
    const CIndexLists& ElementNodes() const { return m_topology->elementNodes; }
    const CIndexLists& NodeElementConnections() const { return m_topology->NodeElements(); }
    // Code and id of element `e` (0 <= e < NumElements()), without the
    // element records.
    int ElementCode(int e) const;
    int ElementId(int e) const;

    // Heap memory held by the lists, in bytes.
    std::size_t MemoryBytes() const;

private:
    // The connection lists, shared by the infos made by WithNodeHeights.
    struct CTopology {
        CIndexLists elementNodes;
        int nodeCount = 0;
        const CIndexLists& NodeElements() const {
            if (!ready.load(std::memory_order_acquire)) Transpose();
            return nodeElements;
        }
        void Transpose() const;
        mutable std::atomic<bool> ready{false};
        mutable std::mutex mutex;
        mutable CIndexLists nodeElements;
    };

    CFEMInfo(std::vector<CNodeDescription> nodes, std::shared_ptr<const CTopology> topology,
             std::shared_ptr<const std::vector<int>> elementCodes, std::vector<CElementDescription> elements, int layers);
    void ComputeBounds();
    void BuildElements() const;

    std::vector<CNodeDescription> m_nodes;
    std::shared_ptr<const CTopology> m_topology;
    int m_elementCount = 0;
    int m_layers;
    CRectangle m_boundingRect;
    // One code per element, shared with the infos made by WithNodeHeights;
    // null when the records were given (the codes are theirs).
    std::shared_ptr<const std::vector<int>> m_elementCodes;
    // Records given, or not built yet. Records given whose elements have
    // node lists are recomputed from them (WithNodeHeights).
    mutable std::vector<CElementDescription> m_elements;
    bool m_recompute = false;
    mutable std::atomic<bool> m_elementsReady{false};
    mutable std::mutex m_elementsMutex;
};

} // namespace Vorn
