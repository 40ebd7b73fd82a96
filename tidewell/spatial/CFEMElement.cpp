/*
 * Implements the mesh element over CNodeElementData: when IsView() holds, the element reads and
 * writes the data's element column at its index; otherwise it keeps its own value. Beyond its box
 * and centre, geometry stays in the parent: node lists and coordinates are fetched on each call,
 * and layered elements list lower-face nodes first, then upper-face nodes. A changed owned value
 * calls EmptyNodesOfElement, and an empty value is derived from the data under a derivation::Scope
 * that breaks node-element cycles. Interpolation is triangular across a face and linear between
 * the two faces.
 */
#include "spatial/CFEMElement.h"

#include "spatial/CDerivation.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMNode.h"
#include "spatial/CValueColumn.h"
#include "spatial/TriangularInterpolation.h"

#include <algorithm>

namespace Vorn {

namespace {

VornVariant Undefined() {
    VornVariant v;
    v.SetUndef();
    return v;
}

} // namespace

CFEMElement::CFEMElement(CFEMData* parent) : AElement(parent, CElementDescription(), VornVariant()) {}

CFEMElement::CFEMElement(CFEMData* parent, const CElementDescription& description, const VornVariant& value)
    : AElement(parent, description, value) {}

// Copying takes StoredValue() rather than the cached m_value, so copying a view captures what the
// data stores for it.
CFEMElement::CFEMElement(const CFEMElement& o) : AElement(o) { m_value = o.StoredValue(); }

CNodeElementData* CFEMElement::Data() const { return static_cast<CNodeElementData*>(GetParentData()); }

// Parent and index are always set; only with geometry and non-null data are id, code, centre and
// box copied from the data's tables, otherwise they keep their previous values.
void CFEMElement::Attach(CNodeElementData* data, int index, bool geometry) {
    SetParentData(data);
    m_index = index;
    if (!geometry || !data) return;
    Id(data->ElementId(index));
    Code(data->ElementCode(index));
    Coordinate(data->ElementCentre(index));
    Rectangle(data->ElementRectangle(index));
}

std::span<const int> CFEMElement::NodeList() const {
    const CNodeElementData* data = Data();
    return data ? data->ElementNodes(Index()) : std::span<const int>();
}

// Guards every node access: an out-of-range position, or a negative or too-large node number,
// makes the corner count as absent. Data() is dereferenced only once i lies in the list, and
// NodeList() is empty without data.
bool CFEMElement::HasNode(std::span<const int> list, std::size_t i) const {
    return i < list.size() && list[i] >= 0 && list[i] < Data()->NumNodes();
}

VornVariant CFEMElement::StoredValue() const {
    if (IsView()) return Data()->StoredValue(false, m_index);
    return m_value;
}

void CFEMElement::Value(float v) {
    if (IsView()) {
        Data()->SetElementNumber(m_index, v);
        return;
    }
    // Writing the same number over a defined value does nothing, so the nodes are only reset on a
    // real change; an empty or undefined stored value always counts as a change.
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<float>(m_value) == v) return;
    m_value = v;
    if (Data()) Data()->EmptyNodesOfElement(Index());
}

void CFEMElement::Value(double v) {
    if (IsView()) {
        Data()->SetElementNumber(m_index, v);
        return;
    }
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<double>(m_value) == v) return;
    m_value = v;
    if (Data()) Data()->EmptyNodesOfElement(Index());
}

void CFEMElement::Value(const VornVariant& v) {
    if (IsView()) {
        Data()->SetElementValue(m_index, v);
        return;
    }
    if (v.IsEmpty()) { // empty always differs; nothing to reset
        m_value.SetEmpty();
        return;
    }
    // StoreValue reports whether CValueColumn::Differs saw a change; only then are the element's
    // nodes emptied.
    if (StoreValue(v) && Data()) Data()->EmptyNodesOfElement(Index());
}

bool CFEMElement::StoreValue(const VornVariant& v) {
    if (IsView()) return Data()->StoreElementValue(m_index, v);
    if (!CValueColumn::Differs(m_value, v)) return false;
    m_value = v;
    return true;
}

// A view refreshes m_value from the data on every read, which is why m_value is mutable. An owned
// empty value is derived: m_value becomes Pending() first, so a node deriving from this element
// meanwhile reads Pending() instead of recursing here. Past the depth limit the scope fails and
// Pending() is returned without being cached.
const VornVariant& CFEMElement::Value() const {
    if (IsView()) {
        m_value = Data()->ElementValue(m_index);
        return m_value;
    }
    if (!m_value.IsEmpty()) return m_value;
    derivation::Scope scope;
    if (!scope) return derivation::Pending();
    m_value = derivation::Pending();
    m_value = CalculateDerivedValue();
    return m_value;
}

// Without parent data the derived value is 0.0.
double CFEMElement::CalculateDerivedValue() const {
    const CNodeElementData* data = Data();
    return data ? data->DeriveElement(Index()) : 0.0;
}

// The clone gets index -1, so it no longer names a slot in the data; it keeps the parent pointer
// and the value captured by the copy constructor.
AElement* CFEMElement::Clone(bool) {
    CFEMElement* copy = new CFEMElement(*this);
    copy->m_index = -1;
    return copy;
}

// Without data an empty node walk is returned rather than null, so callers can always iterate.
CSmartPtr<ANodeIterator> CFEMElement::GetNodeIterator() const {
    CNodeElementData* data = Data();
    if (!data) return new CFEMNode::Iterator(nullptr, {});
    return new CFEMNode::Iterator(data, data->ElementNodes(Index()));
}

void CFEMElement::CalcBoundingPolygon(CPolygon& polygon) const {
    polygon.Reset();
    const std::span<const int> list = NodeList();
    // Layered elements list the lower face first, so the polygon uses only the first half of the
    // list.
    const std::size_t n = Is3D() ? list.size() / 2 : list.size();
    for (std::size_t i = 0; i < n; ++i)
        if (HasNode(list, i)) polygon.AddPoint(Data()->NodeCoordinate(list[i]));
}

// Box and centre span every valid node, both faces for layered elements, and the centre is the
// plain mean. Example: nodes (0,0),(2,0),(0,2) give box (0,0)-(2,2) and centre (2/3,2/3).
void CFEMElement::CalcBoundingRectangle() {
    const std::span<const int> list = NodeList();
    CCoordinate lo, hi, sum;
    int count = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!HasNode(list, i)) continue;
        const CCoordinate c = Data()->NodeCoordinate(list[i]);
        if (count++ == 0) {
            lo = hi = c;
        } else {
            lo = CCoordinate(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
            hi = CCoordinate(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
        }
        sum = CCoordinate(sum.x + c.x, sum.y + c.y, sum.z + c.z);
    }
    // With no valid node, box and centre are left unchanged rather than collapsed to zero.
    if (count == 0) return;
    Rectangle(CRectangle(lo, hi));
    Coordinate(CCoordinate(sum.x / count, sum.y / count, sum.z / count));
}

// The box test is a cheap reject run before the triangle tests. Corners 0, 1, 2 form the first
// triangle; with a fourth valid corner, corners 0, 2, 3 form the second.
bool CFEMElement::Contains(double x, double y) const {
    if (!GetBoundingRectangle().Contains(x, y)) return false;
    const std::span<const int> list = NodeList();
    const std::size_t n = Is3D() ? list.size() / 2 : list.size();
    if (n < 3) return false;
    if (!HasNode(list, 0) || !HasNode(list, 1) || !HasNode(list, 2)) return false;
    CCoordinate c[3] = {Data()->NodeCoordinate(list[0]), Data()->NodeCoordinate(list[1]),
                        Data()->NodeCoordinate(list[2])};
    const CCoordinate* tri[3] = {&c[0], &c[1], &c[2]};
    if (AElement::Contains(tri, x, y)) return true;
    if (n < 4 || !HasNode(list, 3)) return false;
    // The other half of a quadrangle.
    c[1] = c[2];
    // c[1] now holds corner 2, and tri points into c, so tri covers corners 0, 2 and 3 without
    // being rebuilt.
    c[2] = Data()->NodeCoordinate(list[3]);
    return AElement::Contains(tri, x, y);
}

// Interpolates over the triangle of the three list entries from first, either node heights (z) or
// node values. A missing corner yields the parent's undefined value, which callers compare against
// as the failure mark.
double CFEMElement::FaceValue(std::span<const int> list, std::size_t first, double x, double y,
                              bool heights) const {
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    if (!HasNode(list, first) || !HasNode(list, first + 1) || !HasNode(list, first + 2)) return undef;
    const CNodeElementData& data = *Data();
    const int n[3] = {list[first], list[first + 1], list[first + 2]};
    const CCoordinate a = data.NodeCoordinate(n[0]);
    const CCoordinate b = data.NodeCoordinate(n[1]);
    const CCoordinate c = data.NodeCoordinate(n[2]);
    if (heights) return TriangularInterpolation(x, y, a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z, undef);
    return TriangularInterpolation(x, y, a.x, b.x, c.x, a.y, b.y, c.y, static_cast<double>(data.NodeValue(n[0])),
                                   static_cast<double>(data.NodeValue(n[1])),
                                   static_cast<double>(data.NodeValue(n[2])), undef);
}

// The z range check with zFirst runs before the 3D box test. A flat element is accepted once the
// box passes, with no triangle test. A layered one needs z between the lower and upper face
// heights at (x, y), using only the first triangle of each face.
bool CFEMElement::Contains(double x, double y, double z, bool zFirst) const {
    const CRectangle& r = GetBoundingRectangle();
    if (zFirst && (z < r.Min().z || z > r.Max().z)) return false;
    if (!r.Contains(x, y, z)) return false;
    if (!Is3D()) return true;
    const std::span<const int> list = NodeList();
    if (!Data() || list.size() < 6) return false;
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    const double zl = FaceValue(list, 0, x, y, true);
    const double zu = FaceValue(list, list.size() / 2, x, y, true);
    return zl != undef && zl <= z && zu != undef && zu >= z;
}

// A layered element is sampled at mid-depth: InterpolateZ gives the mean face height, and the 3D
// interpolation runs there.
VornVariant CFEMElement::Interpolate(double x, double y) const {
    const VornVariant& own = Value();
    if (own.IsUndef()) return own;
    if (Is3D()) {
        const VornVariant z = InterpolateZ(x, y);
        if (z.IsUndef()) return z;
        return Interpolate(x, y, static_cast<double>(z));
    }
    const std::span<const int> list = NodeList();
    if (!Data() || list.size() < 3) return Undefined();
    for (std::size_t i = 0; i < 3; ++i)
        if (!HasNode(list, i) || Data()->NodeValue(list[i]).IsUndef()) return Undefined();
    return VornVariant(FaceValue(list, 0, x, y, false));
}

// Linear in z between the face values. Example: zl 0, vl 10, zu 4, vu 30 and z 1 give 10 + 1 * 20
// / 4 = 15.
VornVariant CFEMElement::Interpolate(double x, double y, double z) const {
    const VornVariant& own = Value();
    if (own.IsUndef()) return own;
    if (!Is3D()) return Interpolate(x, y);
    const std::span<const int> list = NodeList();
    if (!Data() || list.size() < 6) return Undefined();
    const std::size_t upper = list.size() / 2;
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    const double zl = FaceValue(list, 0, x, y, true);
    const double vl = FaceValue(list, 0, x, y, false);
    const double zu = FaceValue(list, upper, x, y, true);
    const double vu = FaceValue(list, upper, x, y, false);
    if (zl == undef || z < zl || vl == undef || zu == undef || z > zu || vu == undef) return Undefined();
    // Returning vu directly also avoids dividing by zero when both faces meet at z.
    if (z == zu) return VornVariant(vu);
    return VornVariant(vl + (z - zl) * (vu - vl) / (zu - zl));
}

// A flat element gives the lower-face height; a layered one gives the mean of both face heights.
VornVariant CFEMElement::InterpolateZ(double x, double y) const {
    const VornVariant& own = Value();
    if (own.IsUndef()) return own;
    const std::span<const int> list = NodeList();
    if (!Data() || list.size() < 3) return Undefined();
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    const double zl = FaceValue(list, 0, x, y, true);
    if (zl == undef) return Undefined();
    if (!Is3D()) return VornVariant(zl);
    if (list.size() < 6) return Undefined();
    const double zu = FaceValue(list, list.size() / 2, x, y, true);
    if (zu == undef) return Undefined();
    return VornVariant((zl + zu) / 2.0);
}

} // namespace Vorn
