/*
 * Keeps values on the nodes and elements of an unstructured mesh. The values sit in two columns,
 * one per kind, in a block that shallow copies share. Geometry comes from view objects, given to
 * the constructor or built lazily by MakeViews, or straight from the mesh description while there
 * are none. An empty slot is derived when read: an element from the mean of its nodes, a node from
 * a weighted average of the elements around it. A real change to a slot empties the connected
 * slots of the other kind, so they are derived again; the bulk float paths keep this rule over
 * whole columns.
 */
#include "spatial/CNodeElementData.h"

#include "model/CSpatialDef.h"
#include "spatial/CDerivation.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMElement.h"
#include "spatial/CFEMNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn {

using derivation::kNoValue;

namespace {

// A geometry made from the given nodes and elements, for objects built on a
// definition without a mesh.
CSmartPtr<CFEMInfo> MeshOf(const std::vector<CSmartPtr<AElement>>& elements,
                           const std::vector<CSmartPtr<ANode>>& nodes) {
    // One description per input element, at the same index; a null entry leaves a default record
    // so later indices still line up.
    std::vector<CElementDescription> e(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) continue;
        AElement& element = *elements[i];
        e[i].code = element.Code();
        e[i].id = element.Id();
        e[i].centre = element.GetCenter();
        e[i].minCorner = element.GetBoundingRectangle().Min();
        e[i].maxCorner = element.GetBoundingRectangle().Max();
    }
    std::vector<CNodeDescription> n(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) continue;
        const CCoordinate& c = nodes[i]->GetCoordinate();
        n[i] = {nodes[i]->Id(), nodes[i]->Code(), c.x, c.y, c.z};
    }
    return new CFEMInfo(std::move(e), std::move(n), CIndexLists(), CIndexLists(), 0);
}

// A defined surrounding element: its centre relative to the node, its value.
struct Sample {
    double dx, dy, dz, value;
};

// The samples of one node, on the stack for the usual handful of elements.
class Samples {
public:
    // The first 16 samples go into the inline array; the 17th copies those 16 to the heap and
    // appends itself, after which every sample lives on the heap.
    void push(const Sample& s) {
        if (m_size < kInline) {
            m_inline[m_size++] = s;
            return;
        }
        if (m_heap.empty()) m_heap.assign(m_inline, m_inline + kInline);
        m_heap.push_back(s);
        ++m_size;
    }
    // Once the heap is used it holds all samples, so iteration switches to it as a whole.
    const Sample* begin() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    const Sample* end() const { return begin() + m_size; }

private:
    static constexpr std::size_t kInline = 16;
    Sample m_inline[kInline];
    std::vector<Sample> m_heap;
    std::size_t m_size = 0;
};

// Weights each sample by one over its squared distance: values 10 at distance 1 and 20 at distance
// 2 weigh 1 and 0.25, giving (10 + 5) / 1.25 = 12. No samples gives kNoValue; DeriveNode returns
// before a zero distance can reach here.
double InverseDistance(const Samples& samples) {
    double sw = 0.0, swv = 0.0;
    for (const Sample& s : samples) {
        const double w = 1.0 / (s.dx * s.dx + s.dy * s.dy + s.dz * s.dz);
        sw += w;
        swv += w * s.value;
    }
    return sw > 0.0 ? swv / sw : kNoValue;
}

} // namespace

CNodeElementData::CNodeElementData(EDataCarrier carrier, int unit, const std::vector<CSmartPtr<AElement>>& elements,
                                   const std::vector<CSmartPtr<ANode>>& nodes, int dimensionCount,
                                   VornVariant undefValue, int itemNo, CQzDateTime& timestep,
                                   CSmartPtr<CSpatialDef> spatialDef)
    : AData(carrier, unit, undefValue, itemNo, timestep, spatialDef),
      m_values(std::make_shared<Values>(Values{CValueColumn(elements.size()), CValueColumn(nodes.size())})),
      m_dimensionCount(dimensionCount) {
    // A definition's mesh is preferred; a geometry is built from the given views only when there
    // is none.
    if (spatialDef) m_mesh = spatialDef->FEMInfo();
    if (!m_mesh) m_mesh = MeshOf(elements, nodes);
    m_elementViews = elements;
    m_nodeViews = nodes;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        AElement* e = elements[i].get();
        if (!e) continue;
        // An FEM view's stored value moves into the column and the view is attached to slot i; any
        // other view has its value copied and only gets this object as parent.
        if (CFEMElement* fem = dynamic_cast<CFEMElement*>(e)) {
            m_values->elements.Set(i, fem->StoredValue());
            fem->Attach(this, static_cast<int>(i), false);
        } else {
            m_values->elements.Set(i, e->Value());
            e->SetParentData(this);
        }
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        ANode* n = nodes[i].get();
        if (!n) continue;
        if (CFEMNode* fem = dynamic_cast<CFEMNode*>(n)) {
            m_values->nodes.Set(i, fem->StoredValue());
            fem->Attach(this, static_cast<int>(i), false);
        } else {
            m_values->nodes.Set(i, n->Value());
            n->SetParentData(this);
        }
    }
    // Run after all views are attached, since the bounds are read through the node views.
    ComputeBounds();
}

// Builds no views: the columns are sized from the mesh, or empty without one, and the bounds are
// the mesh's own. Geometry is read from the mesh until MakeViews runs.
CNodeElementData::CNodeElementData(EDataCarrier carrier, int unit, int dimensionCount, VornVariant undefValue,
                                   int itemNo, CQzDateTime& timestep, CSmartPtr<CSpatialDef> spatialDef)
    : AData(carrier, unit, undefValue, itemNo, timestep, spatialDef), m_dimensionCount(dimensionCount) {
    if (spatialDef) m_mesh = spatialDef->FEMInfo();
    const std::size_t elements = m_mesh ? static_cast<std::size_t>(m_mesh->NumElements()) : 0;
    const std::size_t nodes = m_mesh ? static_cast<std::size_t>(m_mesh->NumNodes()) : 0;
    m_values = std::make_shared<Values>(Values{CValueColumn(elements), CValueColumn(nodes)});
    if (m_mesh) BoundingRect(m_mesh->BoundingRect());
}

// A shallow copy shares the value block and the very same view objects; a deep copy copies the
// columns and clones each view, attaching the clone to this object at the same index.
CNodeElementData::CNodeElementData(const CNodeElementData& o, bool deep)
    : AData(o), m_values(deep ? std::make_shared<Values>(*o.m_values) : o.m_values),
      m_dimensionCount(o.m_dimensionCount), m_mesh(o.m_mesh) {
    if (!deep) {
        m_elementViews = o.m_elementViews;
        m_nodeViews = o.m_nodeViews;
        return;
    }
    // Views of o carry o's geometry, which the copy keeps.
    m_elementViews.reserve(o.m_elementViews.size());
    for (std::size_t i = 0; i < o.m_elementViews.size(); ++i) {
        AElement* e = o.m_elementViews[i].get();
        CSmartPtr<AElement> copy = e ? e->Clone(false) : nullptr;
        if (CFEMElement* fem = dynamic_cast<CFEMElement*>(copy.get())) fem->Attach(this, static_cast<int>(i), false);
        else if (copy) copy->SetParentData(this);
        m_elementViews.push_back(copy);
    }
    m_nodeViews.reserve(o.m_nodeViews.size());
    for (std::size_t i = 0; i < o.m_nodeViews.size(); ++i) {
        ANode* n = o.m_nodeViews[i].get();
        CSmartPtr<ANode> copy = n ? n->Clone(false) : nullptr;
        if (CFEMNode* fem = dynamic_cast<CFEMNode*>(copy.get())) fem->Attach(this, static_cast<int>(i), false);
        else if (copy) copy->SetParentData(this);
        m_nodeViews.push_back(copy);
    }
}

// Only views still parented to this object are detached, so a view another object has taken over
// keeps its parent.
CNodeElementData::~CNodeElementData() {
    // Views held elsewhere must not reach a destroyed object.
    if (m_values.use_count() > 1) return; // shared with a shallow copy that still reads through them
    for (CSmartPtr<AElement>& e : m_elementViews)
        if (e && e->GetParentData() == this) e->SetParentData(nullptr);
    for (CSmartPtr<ANode>& n : m_nodeViews)
        if (n && n->GetParentData() == this) n->SetParentData(nullptr);
}

void CNodeElementData::ComputeBounds() {
    // Nodes read from the mesh have the mesh's bounds.
    if (m_nodeViews.empty() && m_mesh && m_mesh->NumNodes() == NumNodes()) {
        BoundingRect(m_mesh->BoundingRect());
        return;
    }
    bool first = true;
    CCoordinate lo, hi;
    // With no nodes the loop never runs and the rectangle spans two default-constructed
    // coordinates.
    for (int i = 0; i < NumNodes(); ++i) {
        const CCoordinate c = NodeCoordinate(i);
        if (first) {
            lo = hi = c;
            first = false;
            continue;
        }
        lo = CCoordinate(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = CCoordinate(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    }
    BoundingRect(CRectangle(lo, hi));
}

// ---- views and geometry ----

void CNodeElementData::MakeViews() const {
    CNodeElementData* self = const_cast<CNodeElementData*>(this);
    // Built aside, so that the views read their geometry from the mesh.
    if (m_elementViews.empty() && NumElements() > 0) {
        std::vector<CSmartPtr<AElement>> views;
        views.reserve(static_cast<std::size_t>(NumElements()));
        for (int i = 0; i < NumElements(); ++i) {
            CFEMElement* e = new CFEMElement(nullptr);
            e->Attach(self, i, true);
            views.emplace_back(e);
        }
        // Once these vectors are filled, every geometry accessor below answers through the views
        // instead of the mesh.
        m_elementViews = std::move(views);
    }
    if (m_nodeViews.empty() && NumNodes() > 0) {
        std::vector<CSmartPtr<ANode>> views;
        views.reserve(static_cast<std::size_t>(NumNodes()));
        for (int i = 0; i < NumNodes(); ++i) {
            CFEMNode* n = new CFEMNode(nullptr);
            n->Attach(self, i, true);
            views.emplace_back(n);
        }
        m_nodeViews = std::move(views);
    }
}

// Calling any of these four builds the views for good, switching geometry reads to them.
std::vector<CSmartPtr<AElement>>* CNodeElementData::Elements() {
    MakeViews();
    return &m_elementViews;
}

std::vector<CSmartPtr<ANode>>* CNodeElementData::Nodes() {
    MakeViews();
    return &m_nodeViews;
}

const std::vector<CSmartPtr<AElement>>* CNodeElementData::Elements() const {
    MakeViews();
    return &m_elementViews;
}

const std::vector<CSmartPtr<ANode>>* CNodeElementData::Nodes() const {
    MakeViews();
    return &m_nodeViews;
}

// The index is checked before MakeViews, so an out-of-range request builds nothing; a view vector
// shorter than the count gives null.
ANode* CNodeElementData::NodeAt(int i) const {
    if (i < 0 || i >= NumNodes()) return nullptr;
    MakeViews();
    return static_cast<std::size_t>(i) < m_nodeViews.size() ? m_nodeViews[static_cast<std::size_t>(i)].get()
                                                             : nullptr;
}

AElement* CNodeElementData::ElementAt(int i) const {
    if (i < 0 || i >= NumElements()) return nullptr;
    MakeViews();
    return static_cast<std::size_t>(i) < m_elementViews.size() ? m_elementViews[static_cast<std::size_t>(i)].get()
                                                                : nullptr;
}

// A null mesh is ignored. The face cache is dropped, existing views get the new coordinates and
// rectangles up to the shorter of the two counts, and the bounds are recomputed.
void CNodeElementData::SetMesh(CSmartPtr<CFEMInfo> mesh) {
    if (!mesh) return;
    m_mesh = mesh;
    m_faces.clear();
    for (std::size_t i = 0; i < m_nodeViews.size() && i < static_cast<std::size_t>(mesh->NumNodes()); ++i)
        if (m_nodeViews[i]) m_nodeViews[i]->Coordinate(mesh->NodeCoordinate(static_cast<int>(i)));
    // Element records are made only for views that exist.
    for (std::size_t i = 0; i < m_elementViews.size() && i < mesh->Elements().size(); ++i) {
        const CElementDescription& d = mesh->Elements()[i];
        if (!m_elementViews[i]) continue;
        m_elementViews[i]->Coordinate(d.centre);
        m_elementViews[i]->Rectangle(CRectangle(d.minCorner, d.maxCorner));
    }
    ComputeBounds();
}

namespace {

// Bounds-checked pointer into a list; null for a negative or too large index.
template <typename T> const T* Record(const std::vector<T>& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? &list[static_cast<std::size_t>(i)] : nullptr;
}

} // namespace

// Reads the vector directly rather than through NodeAt, so asking for a coordinate never builds
// views; an unknown index gives a default coordinate.
CCoordinate CNodeElementData::NodeCoordinate(int i) const {
    if (!m_nodeViews.empty()) {
        const ANode* n = i >= 0 && static_cast<std::size_t>(i) < m_nodeViews.size()
                             ? m_nodeViews[static_cast<std::size_t>(i)].get()
                             : nullptr;
        return n ? n->GetCoordinate() : CCoordinate();
    }
    return HasMeshNode(i) ? m_mesh->NodeCoordinate(i) : CCoordinate();
}

// Views take precedence over the mesh; an index known to neither gives 0, as in the code and
// element accessors below.
int CNodeElementData::NodeId(int i) const {
    if (!m_nodeViews.empty()) {
        const ANode* n = NodeAt(i);
        return n ? n->Id() : 0;
    }
    return HasMeshNode(i) ? m_mesh->NodeId(i) : 0;
}

int CNodeElementData::NodeCode(int i) const {
    if (!m_nodeViews.empty()) {
        const ANode* n = NodeAt(i);
        return n ? n->Code() : 0;
    }
    return HasMeshNode(i) ? m_mesh->NodeCode(i) : 0;
}

CCoordinate CNodeElementData::ElementCentre(int i) const {
    if (!m_elementViews.empty()) {
        const AElement* e = ElementAt(i);
        return e ? e->GetCenter() : CCoordinate();
    }
    const CElementDescription* d = m_mesh ? Record(m_mesh->Elements(), i) : nullptr;
    return d ? d->centre : CCoordinate();
}

CRectangle CNodeElementData::ElementRectangle(int i) const {
    if (!m_elementViews.empty()) {
        const AElement* e = ElementAt(i);
        return e ? e->GetBoundingRectangle() : CRectangle();
    }
    const CElementDescription* d = m_mesh ? Record(m_mesh->Elements(), i) : nullptr;
    return d ? CRectangle(d->minCorner, d->maxCorner) : CRectangle();
}

int CNodeElementData::ElementId(int i) const {
    if (!m_elementViews.empty()) {
        const AElement* e = ElementAt(i);
        return e ? e->Id() : 0;
    }
    return m_mesh && i >= 0 && i < m_mesh->NumElements() ? m_mesh->ElementId(i) : 0;
}

int CNodeElementData::ElementCode(int i) const {
    if (!m_elementViews.empty()) {
        const AElement* e = ElementAt(i);
        return e ? e->Code() : 0;
    }
    return m_mesh && i >= 0 && i < m_mesh->NumElements() ? m_mesh->ElementCode(i) : 0;
}

// ---- values ----

VornVariant CNodeElementData::ValueAt(bool nodes, int i) const {
    CValueColumn& column = const_cast<CNodeElementData*>(this)->Column(nodes);
    if (i < 0 || static_cast<std::size_t>(i) >= column.size()) return VornVariant();
    const std::size_t k = static_cast<std::size_t>(i);
    if (column.State(k) != CValueColumn::kEmpty) return column.Get(k);
    // When the derivation scope cannot be entered, a pending value is returned and the slot stays
    // empty.
    derivation::Scope scope;
    if (!scope) return derivation::Pending();
    // Marked pending first, so a derivation that comes back to this slot finds it non-empty and
    // returns its entry instead of deriving again.
    column.SetPending(k);
    if (nodes) {
        const double d = DeriveNode(i, NodeCoordinate(i));
        // A node with no defined element around it stores an undefined double; an element's result
        // is stored as a defined double, 0 when it has no valid nodes.
        column.SetNumber(k, d == kNoValue ? CValueColumn::kDouble | CValueColumn::kUndef : CValueColumn::kDouble, d);
    } else {
        column.SetNumber(k, CValueColumn::kDouble, DeriveElement(i));
    }
    return column.Get(k);
}

// An empty value clears the slot without touching the other kind; any other value empties
// connected slots only when StoreAt reports a real change.
void CNodeElementData::SetValueAt(bool nodes, int i, const VornVariant& v) {
    CValueColumn& column = Column(nodes);
    if (i < 0 || static_cast<std::size_t>(i) >= column.size()) return;
    if (v.IsEmpty()) { // empty always differs; nothing to reset
        column.SetEmpty(static_cast<std::size_t>(i));
        return;
    }
    if (StoreAt(nodes, i, v)) EmptyConnected(nodes, i);
}

// Skips the write when the stored value is defined and equal; a float argument compares in float
// precision, so a stored double 0.1 and a new 0.1f count as equal. An empty or undefined stored
// value is always overwritten.
void CNodeElementData::SetNumberAt(bool nodes, int i, const VornVariant& v) {
    CValueColumn& column = Column(nodes);
    if (i < 0 || static_cast<std::size_t>(i) >= column.size()) return;
    const std::size_t k = static_cast<std::size_t>(i);
    const VornVariant stored = column.Get(k);
    if (!stored.IsEmpty() && !stored.IsUndef()) {
        const bool same = v.Type() == VornVariant::TypeFloat ? static_cast<float>(stored) == static_cast<float>(v)
                                                             : static_cast<double>(stored) == static_cast<double>(v);
        if (same) return;
    }
    column.Set(k, v);
    EmptyConnected(nodes, i);
}

// Returns whether the column changed, as CValueColumn::Differs decides; out-of-range indices
// change nothing.
bool CNodeElementData::StoreAt(bool nodes, int i, const VornVariant& v) {
    CValueColumn& column = Column(nodes);
    if (i < 0 || static_cast<std::size_t>(i) >= column.size()) return false;
    const std::size_t k = static_cast<std::size_t>(i);
    if (!CValueColumn::Differs(column.Get(k), v)) return false;
    column.Set(k, v);
    return true;
}

// When the other column holds no values there is nothing to invalidate. A node empties its
// elements, an element its nodes; connections outside the column are ignored.
void CNodeElementData::EmptyConnected(bool nodes, int i) {
    CValueColumn& other = Column(!nodes);
    if (!other.HasValues()) return;
    for (int j : nodes ? NodeElements(i) : ElementNodes(i))
        if (j >= 0 && static_cast<std::size_t>(j) < other.size()) other.SetEmpty(static_cast<std::size_t>(j));
}

void CNodeElementData::EmptyElementsOfNode(int node) {
    CValueColumn& elements = Column(false);
    if (!elements.HasValues()) return;
    for (int e : NodeElements(node))
        if (e >= 0 && static_cast<std::size_t>(e) < elements.size()) elements.SetEmpty(static_cast<std::size_t>(e));
}

void CNodeElementData::EmptyNodesOfElement(int element) {
    CValueColumn& nodes = Column(true);
    if (!nodes.HasValues()) return;
    for (int n : ElementNodes(element))
        if (n >= 0 && static_cast<std::size_t>(n) < nodes.size()) nodes.SetEmpty(static_cast<std::size_t>(n));
}

// Mean of the element's node values: numeric slots are read directly, others through NodeValue.
// Nodes 1, 2 and 6 give 3; an element with no valid nodes gives 0.
double CNodeElementData::DeriveElement(int element) const {
    double sum = 0.0;
    int count = 0;
    const CValueColumn& nodes = Column(true);
    for (int n : ElementNodes(element)) {
        if (n < 0 || n >= NumNodes()) continue;
        const std::size_t k = static_cast<std::size_t>(n);
        const std::uint8_t state = nodes.State(k);
        sum += CValueColumn::IsNumeric(state) ? nodes.Number(k) : static_cast<double>(NodeValue(n));
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}

// Weighted average of the defined surrounding elements. Each weight is 1 + l·d for the element's
// offset d from the node, with l solved so that the weighted sum of offsets is zero; when no
// weight is clipped, a value field linear in space comes out exact at the node. Degenerate or
// fully clipped cases fall back to inverse-distance weighting.
double CNodeElementData::DeriveNode(int node, const CCoordinate& p) const {
    const std::span<const int> around = NodeElements(node);
    if (around.empty()) return kNoValue;
    // Whether the fit uses z is decided by the first surrounding element alone.
    const bool is3D = around[0] >= 0 && around[0] < NumElements() && ElementIs3D(around[0]);

    const CValueColumn& elements = Column(false);
    Samples samples;
    double rx = 0, ry = 0, rz = 0, ixx = 0, iyy = 0, izz = 0, ixy = 0, ixz = 0, iyz = 0;
    for (int index : around) {
        if (index < 0 || index >= NumElements()) continue;
        const std::size_t k = static_cast<std::size_t>(index);
        std::uint8_t state = elements.State(k);
        double value;
        if (CValueColumn::IsNumeric(state)) {
            value = elements.Number(k);
        } else {
            const VornVariant v = ElementValue(index);
            state = v.IsUndef() ? CValueColumn::kUndef : 0;
            value = static_cast<double>(v);
        }
        // Undefined elements are left out of both the samples and the sums.
        if (state & CValueColumn::kUndef) continue;
        const CCoordinate c = ElementCentre(index);
        const Sample s{c.x - p.x, c.y - p.y, c.z - p.z, value};
        // On the centre itself: the element's value, not a division by zero.
        if (s.dx * s.dx + s.dy * s.dy + s.dz * s.dz < DBL_MIN) return s.value;
        samples.push(s);
        // rx, ry, rz sum the offsets; the i terms are their second moments, the matrix of the
        // system solved for l.
        rx += s.dx;
        ry += s.dy;
        ixx += s.dx * s.dx;
        iyy += s.dy * s.dy;
        ixy += s.dx * s.dy;
        if (is3D) {
            rz += s.dz;
            izz += s.dz * s.dz;
            ixz += s.dx * s.dz;
            iyz += s.dy * s.dz;
        }
    }

    double lx, ly, lz = 0.0, d;
    if (!is3D) {
        // 2D: solves the 2 by 2 system ixx·lx + ixy·ly = -rx, ixy·lx + iyy·ly = -ry by Cramer's
        // rule. Example: centres at (1,0), (-1,0), (0,2) give rx = 0, ry = 2, ixx = 2, iyy = 4,
        // ixy = 0, d = 8, lx = 0, ly = -0.5.
        d = ixx * iyy - ixy * ixy;
        lx = (ixy * ry - iyy * rx) / d;
        ly = (ixy * rx - ixx * ry) / d;
    } else {
        d = (ixy * iyz - iyy * ixz) * ixz + (iyy * izz - iyz * iyz) * ixx - (ixy * izz - ixz * iyz) * ixy;
        lx = ((ixy * izz - ixz * iyz) * ry - (iyy * izz - iyz * iyz) * rx - (ixy * iyz - iyy * ixz) * rz) / d;
        ly = ((ixx * iyz - ixy * ixz) * rz + (ixy * izz - ixz * iyz) * rx - (ixx * izz - ixz * ixz) * ry) / d;
        lz = ((ixx * iyz - ixy * ixz) * ry - (ixy * iyz - iyy * ixz) * rx - (ixx * iyy - ixy * ixy) * rz) / d;
    }
    // A determinant so small that the multipliers overflow is as degenerate
    // as a zero one.
    if (d == 0.0 || !std::isfinite(lx) || !std::isfinite(ly) || !std::isfinite(lz)) return InverseDistance(samples);

    // Continuing the example, the weights are 1, 1 and 1 - 0.5·2 = 0, so values 10, 20 and 30 give
    // (10 + 20) / 2 = 15, and the weighted centre of the offsets is the node itself.
    double sw = 0.0, swv = 0.0;
    for (const Sample& s : samples) {
        // Clamping to [0, 2] keeps weights non-negative, so the result stays within the sample
        // values, at the cost of the zero balance when a weight is clipped.
        const double w = std::clamp(1.0 + lx * s.dx + ly * s.dy + (is3D ? lz * s.dz : 0.0), 0.0, 2.0);
        sw += w;
        swv += w * s.value;
    }
    // Every weight clipped to 0 leaves nothing to average.
    if (sw == 0.0) return InverseDistance(samples);
    return swv / sw;
}

// Puts in a new value block instead of writing into the shared one, so shallow copies keep the old
// values; the other kind restarts empty, to be derived from the new column.
void CNodeElementData::ReplaceValues(bool nodes, CValueColumn column) {
    auto values = std::make_shared<Values>();
    values->elements = CValueColumn(m_values->elements.size());
    values->nodes = CValueColumn(m_values->nodes.size());
    (nodes ? values->nodes : values->elements) = std::move(column);
    m_values = std::move(values);
}

// A single memchr finds whether any slot is empty; without state arrays every slot is derived.
void CNodeElementData::DeriveAll(bool nodes) const {
    const CValueColumn& column = Column(nodes);
    const std::uint8_t* states = column.States();
    // Usually every value is there already.
    if (states && !std::memchr(states, CValueColumn::kEmpty, column.size())) return;
    for (std::size_t i = 0; i < column.size(); ++i) {
        states = column.States(); // the first derivation allocates the arrays
        if (!states || states[i] == CValueColumn::kEmpty) ValueAt(nodes, static_cast<int>(i));
    }
}

// ---- bulk values ----

bool CNodeElementData::SetValues(bool nodes, std::span<const float> values, float undef) {
    CValueColumn& column = Column(nodes);
    if (values.size() != column.size()) return false;
    CValueColumn& other = Column(!nodes);
    if (!other.HasValues()) { // nothing to empty: take the floats as they are
        column.AssignFloats(values.data(), undef);
        return true;
    }
    std::vector<char> reset(other.size(), 0);
    const std::uint8_t kUndefFloat = CValueColumn::kFloat | CValueColumn::kUndef;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool undefined = values[i] == undef;
        const std::uint8_t state = column.State(i);
        bool changed;
        // A defined float compares by number; an undefined float or empty slot always counts as
        // changed, and any other kind compares as a variant whose undefined flag follows undef.
        if (state == CValueColumn::kFloat && !undefined) changed = column.Number(i) != values[i];
        else if (state == CValueColumn::kFloat || state == kUndefFloat || state == CValueColumn::kEmpty) changed = true;
        else {
            VornVariant v(values[i]);
            if (undefined) v.SetUndef();
            changed = CValueColumn::Differs(column.Get(i), v);
        }
        if (!changed) continue;
        column.SetNumber(i, undefined ? kUndefFloat : CValueColumn::kFloat, values[i]);
        for (int j : nodes ? NodeElements(static_cast<int>(i)) : ElementNodes(static_cast<int>(i)))
            if (j >= 0 && static_cast<std::size_t>(j) < reset.size()) reset[static_cast<std::size_t>(j)] = 1;
    }
    for (std::size_t j = 0; j < reset.size(); ++j)
        if (reset[j]) other.SetEmpty(j);
    return true;
}

// Fills the span with floats, undef for undefined slots; any other state is read through ValueAt,
// which may derive it.
bool CNodeElementData::GetValues(bool nodes, std::span<float> values, float undef) const {
    const CValueColumn& column = Column(nodes);
    if (values.size() != column.size()) return false;
    const std::uint8_t* states = column.States();
    const float* floats = column.Floats();
    const std::uint8_t kUndefFloat = CValueColumn::kFloat | CValueColumn::kUndef;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen floats at a time while every one is a float, defined or not.
    if (states && floats) {
        const __m128i undefState = _mm_set1_epi8(static_cast<char>(kUndefFloat));
        const __m128i floatState = _mm_set1_epi8(static_cast<char>(CValueColumn::kFloat));
        const __m128 u = _mm_set1_ps(undef);
        // A block of 16 states is taken only when each is a float or an undefined float; the first
        // block with anything else ends this loop and the scalar loop goes on from that index.
        for (; i + 16 <= values.size(); i += 16) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states + i));
            const __m128i isUndef = _mm_cmpeq_epi8(s, undefState);
            if (_mm_movemask_epi8(_mm_or_si128(isUndef, _mm_cmpeq_epi8(s, floatState))) != 0xFFFF) break;
            // The byte masks are widened to 32-bit lanes in two unpack steps, one per group of
            // four floats, selecting undef where the state is undefined and the stored float
            // elsewhere.
            const __m128i half[2] = {_mm_unpacklo_epi8(isUndef, isUndef), _mm_unpackhi_epi8(isUndef, isUndef)};
            for (int k = 0; k < 4; ++k) {
                const __m128i h = half[k / 2];
                const __m128 mask = _mm_castsi128_ps(k % 2 ? _mm_unpackhi_epi16(h, h) : _mm_unpacklo_epi16(h, h));
                const __m128 f = _mm_loadu_ps(floats + i + 4 * k);
                _mm_storeu_ps(values.data() + i + 4 * k, _mm_or_ps(_mm_and_ps(mask, u), _mm_andnot_ps(mask, f)));
            }
        }
    }
#endif
    for (; i < values.size(); ++i) {
        const std::uint8_t state = states ? states[i] : CValueColumn::kEmpty;
        if (floats && state == CValueColumn::kFloat) {
            values[i] = floats[i];
        } else if (state == kUndefFloat) {
            values[i] = undef;
        } else {
            const VornVariant v = ValueAt(nodes, static_cast<int>(i));
            values[i] = v.IsUndef() ? undef : static_cast<float>(v);
            // Deriving can allocate the column's arrays, so both pointers are fetched again.
            states = column.States();
            floats = column.Floats();
        }
    }
    return true;
}

bool CNodeElementData::SetElementValues(std::span<const float> values, float undef) {
    return SetValues(false, values, undef);
}

bool CNodeElementData::SetNodeValues(std::span<const float> values, float undef) {
    return SetValues(true, values, undef);
}

bool CNodeElementData::GetElementValues(std::span<float> values, float undef) const {
    return GetValues(false, values, undef);
}

bool CNodeElementData::GetNodeValues(std::span<float> values, float undef) const {
    return GetValues(true, values, undef);
}

// Derives every empty slot first, then reads numbers. With undef given, any undefined slot yields
// *undef before its number is looked at; with undef null, undefined slots give their stored
// numbers.
bool CNodeElementData::GetNumbers(bool nodes, std::span<double> values, const double* undef) const {
    const CValueColumn& column = Column(nodes);
    if (values.size() != column.size()) return false;
    DeriveAll(nodes);
    const std::uint8_t* states = column.States();
    if (!states) return true; // no values and nothing to derive them from
    const float* floats = column.Floats();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint8_t state = states[i];
        if (undef && (state & CValueColumn::kUndef)) {
            values[i] = *undef;
        } else if (floats && state == CValueColumn::kFloat) {
            values[i] = floats[i];
        } else if (CValueColumn::IsNumeric(state)) {
            values[i] = column.Number(i);
        } else {
            const VornVariant v = column.Get(i);
            values[i] = undef && v.IsUndef() ? *undef : static_cast<double>(v);
        }
    }
    return true;
}

// Raw float access is given only while the other kind holds no values, since writes through this
// pointer empty no connected slots; null otherwise, with TakeFloats marking the written floats
// afterwards.
float* CNodeElementData::PrepareFloats(bool nodes) {
    if (Column(!nodes).HasValues()) return nullptr;
    return Column(nodes).PrepareFloats();
}

void CNodeElementData::TakeFloats(bool nodes, float undef) { Column(nodes).MarkFloats(undef); }

// ---- edges ----

const std::map<CSegment, int>& CNodeElementData::GetFaces() {
    if (!m_faces.empty()) return m_faces;
    for (int e = 0; e < NumElements(); ++e) {
        const std::span<const int> list = ElementNodes(e);
        int n = static_cast<int>(list.size());
        if (ElementIs3D(e)) n /= 2;
        for (int i = 0; i < n; ++i) {
            ANode* a = NodeAt(list[static_cast<std::size_t>(i)]);
            ANode* b = NodeAt(list[static_cast<std::size_t>((i + 1) % n)]);
            if (a && b) ++m_faces[CSegment(a, b)];
        }
    }
    return m_faces;
}

// Tests each polyline segment against every face, appending crossings to points without clearing
// it; the result is always true.
bool CNodeElementData::GetIntersections(std::vector<CCoordinate> polyline, std::vector<CCoordinate>& points) {
    const std::map<CSegment, int>& faces = GetFaces();
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        for (const auto& [segment, count] : faces) {
            CCoordinate crossing;
            if (segment.Intersection(polyline[i], polyline[i + 1], crossing)) points.push_back(crossing);
        }
    }
    return true;
}

// An estimate: views are counted by vector capacity, each as a pointer plus an FEM view object
// whatever its actual type.
std::size_t CNodeElementData::MemoryBytes() const {
    return m_values->elements.MemoryBytes() + m_values->nodes.MemoryBytes() +
           m_elementViews.capacity() * (sizeof(void*) + sizeof(CFEMElement)) +
           m_nodeViews.capacity() * (sizeof(void*) + sizeof(CFEMNode));
}

} // namespace Vorn
