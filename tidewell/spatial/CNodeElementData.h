// CNodeElementData: a data object on a mesh. The geometry (node coordinates,
// element codes, centres and boxes, both connection lists) is the mesh of the
// spatial definition, shared by every data object on it; the values are two
// columns of this object, one for elements and one for nodes (CValueColumn).
// Node and element objects are views (data object, index) made only when a
// caller asks for them (Nodes(), Elements(), NodeAt(), ElementAt()); once
// made they are kept, and their id, code and coordinate are then this
// object's geometry.
//
// An empty value is derived on reading from the values of the other kind and
// kept; a changed value empties the connected values of the other kind.
#pragma once

#include "foundation/CSegment.h"
#include "model/CFEMInfo.h"
#include "spatial/AData.h"
#include "spatial/AElement.h"
#include "spatial/ANode.h"
#include "spatial/CValueColumn.h"
#include "tidewell_export.h"

#include <map>
#include <memory>
#include <span>
#include <vector>

namespace Vorn {

class TIDEWELL_EXPORT CNodeElementData : public AData {
public:
    // Takes the values of the given nodes and elements and makes each of them
    // a view on this object (index = position). The geometry is the spatial
    // definition's mesh, or one made from the given objects when the
    // definition has none. The bounding rectangle is taken from the nodes.
    CNodeElementData(EDataCarrier carrier, int unit, const std::vector<CSmartPtr<AElement>>& elements,
                     const std::vector<CSmartPtr<ANode>>& nodes, int dimensionCount, VornVariant undefValue,
                     int itemNo, CQzDateTime& timestep, CSmartPtr<CSpatialDef> spatialDef);
    // One value per node and element of the spatial definition's mesh, all
    // empty; no node or element object is made.
    CNodeElementData(EDataCarrier carrier, int unit, int dimensionCount, VornVariant undefValue, int itemNo,
                     CQzDateTime& timestep, CSmartPtr<CSpatialDef> spatialDef);
    ~CNodeElementData() override;

    int NumNodes() const override { return static_cast<int>(m_values->nodes.size()); }
    int NumElements() const override { return static_cast<int>(m_values->elements.size()); }
    int NumLayers() const override { return 0; }
    int NumDim() const override { return m_dimensionCount; }

    // The views of every element and node, made on the first call.
    std::vector<CSmartPtr<AElement>>* Elements();
    std::vector<CSmartPtr<ANode>>* Nodes();
    const std::vector<CSmartPtr<AElement>>* Elements() const;
    const std::vector<CSmartPtr<ANode>>* Nodes() const;
    // Whether the views have been made.
    bool HasViews() const { return !m_nodeViews.empty() || !m_elementViews.empty(); }

    // The mesh geometry of this object.
    const CFEMInfo* Mesh() const { return m_mesh.get(); }
    CSmartPtr<CFEMInfo> SharedMesh() const { return m_mesh; }
    // Replaces the geometry by one with the same counts and connections (a
    // layered mesh at the heights of another timestep); views made earlier
    // take its coordinates.
    void SetMesh(CSmartPtr<CFEMInfo> mesh);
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
    // The view of a node or element at a 0-based index (all views are made),
    // null out of range.
    ANode* NodeAt(int i) const;
    AElement* ElementAt(int i) const;

    // Geometry by 0-based index: from the views once they exist, else from
    // the mesh.
    CCoordinate NodeCoordinate(int i) const;
    int NodeId(int i) const;
    int NodeCode(int i) const;
    CCoordinate ElementCentre(int i) const;
    CRectangle ElementRectangle(int i) const;
    int ElementId(int i) const;
    int ElementCode(int i) const;
    bool ElementIs3D(int i) const { return ElementCode(i) >= 30; }

    // Values by 0-based index. Reading derives an empty value (and keeps it);
    // the setters follow the rules of the node and element setters.
    VornVariant NodeValue(int i) const { return ValueAt(true, i); }
    VornVariant ElementValue(int i) const { return ValueAt(false, i); }
    void SetNodeValue(int i, const VornVariant& v) { SetValueAt(true, i, v); }
    void SetElementValue(int i, const VornVariant& v) { SetValueAt(false, i, v); }
    void SetNodeNumber(int i, double v) { SetNumberAt(true, i, VornVariant(v)); }
    void SetElementNumber(int i, double v) { SetNumberAt(false, i, VornVariant(v)); }
    void SetNodeNumber(int i, float v) { SetNumberAt(true, i, VornVariant(v)); }
    void SetElementNumber(int i, float v) { SetNumberAt(false, i, VornVariant(v)); }
    // Stores a non-empty v when it differs from the stored value, leaving the
    // other kind alone; true when stored.
    bool StoreNodeValue(int i, const VornVariant& v) { return StoreAt(true, i, v); }
    bool StoreElementValue(int i, const VornVariant& v) { return StoreAt(false, i, v); }
    // The stored value, not derived.
    VornVariant StoredValue(bool nodes, int i) const { return Column(nodes).Get(static_cast<std::size_t>(i)); }
    // Empties the values of the elements of node `node` (the nodes of element
    // `element`) so that they are derived again.
    void EmptyElementsOfNode(int node);
    void EmptyNodesOfElement(int element);

    // The derivations: the mean of an element's node values; a node's
    // pseudo-Laplacian weighting of its defined surrounding element values at
    // `at`, falling back to inverse distance; -1e-30 when nothing takes part.
    double DeriveElement(int element) const;
    double DeriveNode(int node, const CCoordinate& at) const;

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
    // Every node (element) value as a double, empty ones derived, undefined
    // ones with their stored number or, when given, *undef. False when the
    // count differs.
    bool GetNumbers(bool nodes, std::span<double> values, const double* undef = nullptr) const;
    // A float array for all values of one kind, to be filled by the caller
    // and then taken with TakeFloats; null when setting them would have to
    // empty values of the other kind (use SetElementValues then).
    float* PrepareFloats(bool nodes);
    void TakeFloats(bool nodes, float undef);

    // The value columns; a column's empty values are derived first by
    // DeriveAll.
    const CValueColumn& Column(bool nodes) const { return nodes ? m_values->nodes : m_values->elements; }
    CValueColumn& Column(bool nodes) { return nodes ? m_values->nodes : m_values->elements; }
    void DeriveAll(bool nodes) const;
    // Gives this object values of its own: `column` for one kind (as many
    // values as it has of that kind), every value of the other kind empty.
    // For a shallow clone without views, which then shares nothing with its
    // source but the geometry.
    void ReplaceValues(bool nodes, CValueColumn column);
    // Whether the values are shared with a shallow clone.
    bool SharesValues() const { return m_values.use_count() > 1; }
    // Whether both objects read their geometry from the same mesh.
    bool SharesGeometry(const CNodeElementData& o) const {
        return m_mesh && m_mesh == o.m_mesh && !HasViews() && !o.HasViews();
    }

    // The edge table: every element edge (of the lower face for a layered
    // element) with the number of elements that share it; 1 marks the
    // boundary. Built on the first call, never rebuilt.
    const std::map<CSegment, int>& GetFaces();
    // Appends the points where the polyline crosses any edge. Always true.
    bool GetIntersections(std::vector<CCoordinate> polyline, std::vector<CCoordinate>& points);
    // Connectivity lives in the shared geometry; nothing to build.
    void BuildConnectivity() {}

    // Heap bytes of the values and views of this object (the mesh apart).
    std::size_t MemoryBytes() const;

protected:
    // A copy of o sharing its geometry. Deep: own copies of the values (and
    // of the views, when o has made them). Shallow: the values and views are
    // shared.
    CNodeElementData(const CNodeElementData& o, bool deep);

private:
    struct Values {
        CValueColumn elements;
        CValueColumn nodes;
    };

    VornVariant ValueAt(bool nodes, int i) const;
    void SetValueAt(bool nodes, int i, const VornVariant& v);
    void SetNumberAt(bool nodes, int i, const VornVariant& v);
    bool StoreAt(bool nodes, int i, const VornVariant& v);
    void EmptyConnected(bool nodes, int i);
    bool SetValues(bool nodes, std::span<const float> values, float undef);
    bool GetValues(bool nodes, std::span<float> values, float undef) const;
    void MakeViews() const;
    void ComputeBounds();
    bool HasMeshNode(int i) const { return m_mesh && i >= 0 && i < m_mesh->NumNodes(); }

    std::shared_ptr<Values> m_values;
    int m_dimensionCount;
    std::map<CSegment, int> m_faces;
    CSmartPtr<CFEMInfo> m_mesh;
    mutable std::vector<CSmartPtr<AElement>> m_elementViews;
    mutable std::vector<CSmartPtr<ANode>> m_nodeViews;
};

} // namespace Vorn
