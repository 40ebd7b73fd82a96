#include "spatial/CFEMElement.h"

#include "spatial/CDerivation.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMNode.h"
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

const CNodeElementData* CFEMElement::Mesh() const {
    return static_cast<const CNodeElementData*>(GetParentData());
}

std::span<const int> CFEMElement::NodeList() const {
    const CNodeElementData* mesh = Mesh();
    return mesh ? mesh->ElementNodes(Id() - 1) : std::span<const int>();
}

ANode* CFEMElement::NodeAt(std::span<const int> list, std::size_t i) const {
    return i < list.size() ? Mesh()->NodeAt(list[i]) : nullptr;
}

void CFEMElement::ResetNodes() {
    const CNodeElementData* mesh = Mesh();
    if (!mesh) return;
    for (int n : mesh->ElementNodes(Id() - 1))
        if (ANode* node = mesh->NodeAt(n)) node->Value(VornVariant::Empty());
}

void CFEMElement::Value(float v) {
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<float>(m_value) == v) return;
    m_value = v;
    ResetNodes();
}

void CFEMElement::Value(double v) {
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<double>(m_value) == v) return;
    m_value = v;
    ResetNodes();
}

void CFEMElement::Value(const VornVariant& v) {
    if (v.IsEmpty()) { // empty always differs; nothing to reset
        m_value.SetEmpty();
        return;
    }
    if (StoreValue(v)) ResetNodes();
}

const VornVariant& CFEMElement::Value() const {
    if (!m_value.IsEmpty()) return m_value;
    derivation::Scope scope;
    if (!scope) return derivation::Pending();
    m_value = derivation::Pending();
    m_value = CalculateDerivedValue();
    return m_value;
}

double CFEMElement::CalculateDerivedValue() const {
    const std::span<const int> list = NodeList();
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (const ANode* node = NodeAt(list, i)) {
            sum += static_cast<double>(node->Value());
            ++count;
        }
    }
    return count > 0 ? sum / count : 0.0;
}

AElement* CFEMElement::Clone(bool) { return new CFEMElement(*this); }

CSmartPtr<ANodeIterator> CFEMElement::GetNodeIterator() const {
    CNodeElementData* mesh = const_cast<CNodeElementData*>(Mesh());
    if (!mesh) return new CFEMNode::Iterator(nullptr, nullptr, {});
    return new CFEMNode::Iterator(mesh, mesh->Nodes(), mesh->ElementNodes(Id() - 1));
}

void CFEMElement::CalcBoundingPolygon(CPolygon& polygon) const {
    polygon.Reset();
    const std::span<const int> list = NodeList();
    const std::size_t n = Is3D() ? list.size() / 2 : list.size();
    for (std::size_t i = 0; i < n; ++i)
        if (const ANode* node = NodeAt(list, i)) polygon.AddPoint(node->GetCoordinate());
}

void CFEMElement::CalcBoundingRectangle() {
    const std::span<const int> list = NodeList();
    CCoordinate lo, hi, sum;
    int count = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ANode* node = NodeAt(list, i);
        if (!node) continue;
        const CCoordinate& c = node->GetCoordinate();
        if (count++ == 0) {
            lo = hi = c;
        } else {
            lo = CCoordinate(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
            hi = CCoordinate(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
        }
        sum = CCoordinate(sum.x + c.x, sum.y + c.y, sum.z + c.z);
    }
    if (count == 0) return;
    Rectangle(CRectangle(lo, hi));
    Coordinate(CCoordinate(sum.x / count, sum.y / count, sum.z / count));
}

bool CFEMElement::Contains(double x, double y) const {
    if (!GetBoundingRectangle().Contains(x, y)) return false;
    const std::span<const int> list = NodeList();
    const std::size_t n = Is3D() ? list.size() / 2 : list.size();
    if (n < 3) return false;
    ANode* tri[3] = {NodeAt(list, 0), NodeAt(list, 1), NodeAt(list, 2)};
    if (!tri[0] || !tri[1] || !tri[2]) return false;
    if (AElement::Contains(tri, x, y)) return true;
    if (n < 4) return false;
    // The other half of a quadrangle.
    tri[1] = tri[2];
    tri[2] = NodeAt(list, 3);
    return tri[2] && AElement::Contains(tri, x, y);
}

double CFEMElement::FaceValue(std::span<const int> list, std::size_t first, double x, double y,
                              bool heights) const {
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    const ANode* n[3] = {NodeAt(list, first), NodeAt(list, first + 1), NodeAt(list, first + 2)};
    if (!n[0] || !n[1] || !n[2]) return undef;
    const CCoordinate& a = n[0]->GetCoordinate();
    const CCoordinate& b = n[1]->GetCoordinate();
    const CCoordinate& c = n[2]->GetCoordinate();
    if (heights) return TriangularInterpolation(x, y, a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z, undef);
    return TriangularInterpolation(x, y, a.x, b.x, c.x, a.y, b.y, c.y, static_cast<double>(n[0]->Value()),
                                   static_cast<double>(n[1]->Value()), static_cast<double>(n[2]->Value()), undef);
}

bool CFEMElement::Contains(double x, double y, double z, bool zFirst) const {
    const CRectangle& r = GetBoundingRectangle();
    if (zFirst && (z < r.Min().z || z > r.Max().z)) return false;
    if (!r.Contains(x, y, z)) return false;
    if (!Is3D()) return true;
    const std::span<const int> list = NodeList();
    if (!Mesh() || list.size() < 6) return false;
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    const double zl = FaceValue(list, 0, x, y, true);
    const double zu = FaceValue(list, list.size() / 2, x, y, true);
    return zl != undef && zl <= z && zu != undef && zu >= z;
}

VornVariant CFEMElement::Interpolate(double x, double y) const {
    const VornVariant& own = Value();
    if (own.IsUndef()) return own;
    if (Is3D()) {
        const VornVariant z = InterpolateZ(x, y);
        if (z.IsUndef()) return z;
        return Interpolate(x, y, static_cast<double>(z));
    }
    const std::span<const int> list = NodeList();
    if (!Mesh() || list.size() < 3) return Undefined();
    for (std::size_t i = 0; i < 3; ++i) {
        const ANode* node = NodeAt(list, i);
        if (!node || node->Value().IsUndef()) return Undefined();
    }
    return VornVariant(FaceValue(list, 0, x, y, false));
}

VornVariant CFEMElement::Interpolate(double x, double y, double z) const {
    const VornVariant& own = Value();
    if (own.IsUndef()) return own;
    if (!Is3D()) return Interpolate(x, y);
    const std::span<const int> list = NodeList();
    if (!Mesh() || list.size() < 6) return Undefined();
    const std::size_t upper = list.size() / 2;
    const double undef = static_cast<double>(GetParentData()->UndefValue());
    const double zl = FaceValue(list, 0, x, y, true);
    const double vl = FaceValue(list, 0, x, y, false);
    const double zu = FaceValue(list, upper, x, y, true);
    const double vu = FaceValue(list, upper, x, y, false);
    if (zl == undef || z < zl || vl == undef || zu == undef || z > zu || vu == undef) return Undefined();
    if (z == zu) return VornVariant(vu);
    return VornVariant(vl + (z - zl) * (vu - vl) / (zu - zl));
}

VornVariant CFEMElement::InterpolateZ(double x, double y) const {
    const VornVariant& own = Value();
    if (own.IsUndef()) return own;
    const std::span<const int> list = NodeList();
    if (!Mesh() || list.size() < 3) return Undefined();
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
