// CNodeElementData: a data object on a mesh: the node and element vectors,
// the dimension count and the edge table. Connectivity is not stored here:
// it is read from the mesh geometry (CFEMInfo) of the spatial definition.
#pragma once

#include "foundation/CSegment.h"
#include "model/CFEMInfo.h"
#include "spatial/AData.h"
#include "spatial/AElement.h"
#include "spatial/ANode.h"

#include <map>
#include <span>
#include <vector>

namespace Vorn {

class CNodeElementData : public AData {
public:
    // Copies both vectors and makes this object the parent of every node and
    // element. The bounding rectangle is taken from the node coordinates.
    CNodeElementData(EDataCarrier carrier, int unit, const std::vector<CSmartPtr<AElement>>& elements,
                     const std::vector<CSmartPtr<ANode>>& nodes, int dimensionCount, VornVariant undefValue,
                     int itemNo, CQzDateTime& timestep, CSmartPtr<CSpatialDef> spatialDef);
    ~CNodeElementData() override;

    int NumNodes() const override { return static_cast<int>(m_nodes.size()); }
    int NumElements() const override { return static_cast<int>(m_elements.size()); }
    int NumLayers() const override { return 0; }
    int NumDim() const override { return m_dimensionCount; }

    std::vector<CSmartPtr<AElement>>* Elements() { return &m_elements; }
    std::vector<CSmartPtr<ANode>>* Nodes() { return &m_nodes; }
    const std::vector<CSmartPtr<AElement>>* Elements() const { return &m_elements; }
    const std::vector<CSmartPtr<ANode>>* Nodes() const { return &m_nodes; }

    // The mesh geometry of the spatial definition given at construction;
    // null when that was not a mesh.
    const CFEMInfo* Mesh() const { return m_mesh.get(); }
    // 0-based node indices of an element and element indices of a node, by
    // 0-based index; empty when the geometry has no such entry.
    std::span<const int> ElementNodes(int element) const {
        if (!m_mesh || element < 0 || static_cast<std::size_t>(element) >= m_mesh->ElementNodes().size()) return {};
        return m_mesh->ElementNodes()[static_cast<std::size_t>(element)];
    }
    std::span<const int> NodeElements(int node) const {
        if (!m_mesh || node < 0 || static_cast<std::size_t>(node) >= m_mesh->NodeElementConnections().size())
            return {};
        return m_mesh->NodeElementConnections()[static_cast<std::size_t>(node)];
    }
    // The node or element at a 0-based index, null out of range.
    ANode* NodeAt(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < m_nodes.size() ? m_nodes[static_cast<std::size_t>(i)].get()
                                                                       : nullptr;
    }
    AElement* ElementAt(int i) const {
        return i >= 0 && static_cast<std::size_t>(i) < m_elements.size()
                   ? m_elements[static_cast<std::size_t>(i)].get()
                   : nullptr;
    }

    // Sets every element (node) value from one float per element (node),
    // marking the values equal to `undef` undefined. The result is that of
    // setting each value in turn: a changed value empties the values of the
    // element's nodes (the node's elements) so that they are derived again.
    // False, with nothing set, when the count differs.
    bool SetElementValues(std::span<const float> values, float undef);
    bool SetNodeValues(std::span<const float> values, float undef);
    // Every element (node) value as a float, `undef` for an undefined one;
    // empty values are derived as on reading each. False, with nothing
    // written, when the count differs.
    bool GetElementValues(std::span<float> values, float undef) const;
    bool GetNodeValues(std::span<float> values, float undef) const;

    // The edge table: every element edge (of the lower face for a layered
    // element) with the number of elements that share it; 1 marks the
    // boundary. Built on the first call, never rebuilt.
    const std::map<CSegment, int>& GetFaces();
    // Appends the points where the polyline crosses any edge. Always true.
    bool GetIntersections(std::vector<CCoordinate> polyline, std::vector<CCoordinate>& points);
    // Connectivity lives in the shared geometry; nothing to build.
    void BuildConnectivity() {}

protected:
    // A copy of o; with `deep` every node and element is cloned and takes this
    // object as parent, otherwise they are shared and keep their parent.
    CNodeElementData(const CNodeElementData& o, bool deep);

private:
    std::vector<CSmartPtr<AElement>> m_elements;
    std::vector<CSmartPtr<ANode>> m_nodes;
    int m_dimensionCount;
    std::map<CSegment, int> m_faces;
    // Counted, so the connectivity outlives a change of spatial definition.
    CSmartPtr<CFEMInfo> m_mesh;
};

} // namespace Vorn
