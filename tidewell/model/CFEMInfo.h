// CFEMInfo: the geometry of a finite-element mesh: its nodes, element codes
// and ids, element records (centre and box), and the element-to-node and
// node-to-element index lists (0-based).
//
// Nodes are kept as columns (x, y, z, codes), each of which may be absent
// when every node has 0 there, and a mesh of one element code keeps that code
// once. A mesh made from node columns, element codes and element-to-node lists
// (as a file gives them) computes the element records and the node-to-element
// lists on first use, once, whichever thread asks first: a mesh that is only
// opened and written pays for neither.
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
    // Node columns: one x and one y per node; z and codes one per node, or
    // empty when every node has 0.
    struct CNodeColumns {
        CDoubleArray x, y, z;
        CIntArray codes;
    };

    // Takes the four lists as they are; the bounding rectangle is computed
    // from the nodes.
    // `layers` is 0 for a two-dimensional mesh.
    CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
             CIndexLists elementNodes, CIndexLists nodeElements, int layers);
    // Takes the node columns, the element codes (one per element, or a single
    // code for every element) and the element-to-node lists (one list per
    // element, every index a node); element ids are positions + 1, node ids
    // too.
    CFEMInfo(CNodeColumns nodes, std::vector<int> elementCodes, CIndexLists elementNodes, int layers);

    // A copy of the lists and the layer count; the flag is ignored.
    CFEMInfo* Clone(bool deep) override;
    // The same mesh with the node heights `z` (one per node): element
    // centres and boxes are new, everything else is shared.
    CSmartPtr<CFEMInfo> WithNodeHeights(std::span<const float> z) const;

    int NumNodes() const { return static_cast<int>(m_shared->x.size()); }
    int NumElements() const { return m_elementCount; }
    int NumLayers() const { return m_layers; }
    const CRectangle& BoundingRect() const { return m_boundingRect; }

    // Node `n` (0 <= n < NumNodes()).
    CNodeDescription Node(int n) const {
        const auto i = static_cast<std::size_t>(n);
        return {NodeId(n), NodeCode(n), m_shared->x[i], m_shared->y[i], NodeZ(n)};
    }
    CCoordinate NodeCoordinate(int n) const {
        const auto i = static_cast<std::size_t>(n);
        return {m_shared->x[i], m_shared->y[i], NodeZ(n)};
    }
    int NodeId(int n) const { return m_shared->nodeIds.empty() ? n + 1 : m_shared->nodeIds[static_cast<std::size_t>(n)]; }
    int NodeCode(int n) const {
        return m_shared->nodeCodes.empty() ? 0 : m_shared->nodeCodes[static_cast<std::size_t>(n)];
    }
    double NodeZ(int n) const { return m_z.empty() ? 0.0 : m_z[static_cast<std::size_t>(n)]; }
    // The x and y columns.
    std::span<const double> NodeXs() const { return m_shared->x; }
    std::span<const double> NodeYs() const { return m_shared->y; }

    const std::vector<CElementDescription>& Elements() const {
        if (!m_elementsReady.load(std::memory_order_acquire)) BuildElements();
        return m_elements;
    }
    const CIndexLists& ElementNodes() const { return m_shared->elementNodes; }
    const CIndexLists& NodeElementConnections() const { return m_shared->NodeElements(); }
    // Code and id of element `e` (0 <= e < NumElements()), without the
    // element records.
    int ElementCode(int e) const;
    int ElementId(int e) const;

    // Heap memory held by the mesh, in bytes.
    std::size_t MemoryBytes() const;

private:
    // What does not change with the node heights, shared by the infos made
    // by WithNodeHeights.
    struct CShared {
        CDoubleArray x, y;
        CIntArray nodeCodes; // empty: every code 0
        CIntArray nodeIds;   // empty: positions + 1
        // One per element, or one for all; empty when element records were
        // given (the codes are theirs).
        std::vector<int> elementCodes;
        CIndexLists elementNodes;
        const CIndexLists& NodeElements() const {
            if (!ready.load(std::memory_order_acquire)) Transpose();
            return nodeElements;
        }
        void Transpose() const;
        mutable std::atomic<bool> ready{false};
        mutable std::mutex mutex;
        mutable CIndexLists nodeElements;
    };

    CFEMInfo(std::shared_ptr<const CShared> shared, CDoubleArray z, std::vector<CElementDescription> elements,
             int elementCount, int layers);
    void ComputeBounds();
    void BuildElements() const;

    std::shared_ptr<const CShared> m_shared;
    CDoubleArray m_z; // empty: every node at 0
    int m_elementCount = 0;
    int m_layers;
    CRectangle m_boundingRect;
    // Records given, or not built yet. Records given whose elements have
    // node lists are recomputed from them (WithNodeHeights).
    mutable std::vector<CElementDescription> m_elements;
    bool m_recompute = false;
    mutable std::atomic<bool> m_elementsReady{false};
    mutable std::mutex m_elementsMutex;
};

} // namespace Vorn
