#include "spatial/CFEMNode.h"

#include "spatial/CDerivation.h"
#include "spatial/CFEMElement.h"
#include "spatial/CNodeElementData.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Vorn {

using derivation::kNoValue;

namespace {

// A defined surrounding element: its centre relative to the node, its value.
struct Sample {
    double dx, dy, dz, value;
};

// The samples of one node, on the stack for the usual handful of elements.
class Samples {
public:
    void push(const Sample& s) {
        if (m_size < kInline) {
            m_inline[m_size++] = s;
            return;
        }
        if (m_heap.empty()) m_heap.assign(m_inline, m_inline + kInline);
        m_heap.push_back(s);
        ++m_size;
    }
    const Sample* begin() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    const Sample* end() const { return begin() + m_size; }

private:
    static constexpr std::size_t kInline = 16;
    Sample m_inline[kInline];
    std::vector<Sample> m_heap;
    std::size_t m_size = 0;
};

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

CFEMNode::CFEMNode(AData* parent) { SetParentData(parent); }

CFEMNode::CFEMNode(AData* parent, const CNodeDescription& d, const VornVariant& value) : m_value(value) {
    SetParentData(parent);
    Id(d.id);
    Code(d.code);
    Coordinate(CCoordinate(d.x, d.y, d.z));
}

const CNodeElementData* CFEMNode::Mesh() const { return static_cast<const CNodeElementData*>(GetParentData()); }

void CFEMNode::ResetElements() {
    const CNodeElementData* mesh = Mesh();
    if (!mesh) return;
    for (int e : mesh->NodeElements(Id() - 1))
        if (AElement* element = mesh->ElementAt(e)) element->Value(VornVariant::Empty());
}

void CFEMNode::Value(float v) {
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<float>(m_value) == v) return;
    m_value = v;
    ResetElements();
}

void CFEMNode::Value(double v) {
    if (!m_value.IsEmpty() && !m_value.IsUndef() && static_cast<double>(m_value) == v) return;
    m_value = v;
    ResetElements();
}

void CFEMNode::Value(const VornVariant& v) {
    if (v.IsEmpty()) { // empty always differs; nothing to reset
        m_value.SetEmpty();
        return;
    }
    if (StoreValue(v)) ResetElements();
}

const VornVariant& CFEMNode::Value() const {
    if (!m_value.IsEmpty()) return m_value;
    derivation::Scope scope;
    if (!scope) return derivation::Pending();
    m_value = derivation::Pending();
    const double d = CalculateDerivedValue();
    m_value = d;
    if (d == kNoValue) m_value.SetUndef();
    return m_value;
}

ANode* CFEMNode::Clone(bool) { return new CFEMNode(*this); }

CSmartPtr<AElementIterator> CFEMNode::GetElementIterator() {
    CNodeElementData* mesh = static_cast<CNodeElementData*>(GetParentData());
    if (!mesh) return new CFEMElement::Iterator(nullptr, nullptr, {});
    return new CFEMElement::Iterator(mesh, mesh->Elements(), mesh->NodeElements(Id() - 1));
}

double CFEMNode::CalculateDerivedValue() const {
    const CNodeElementData* mesh = Mesh();
    if (!mesh) return kNoValue;
    const std::span<const int> around = mesh->NodeElements(Id() - 1);
    if (around.empty()) return kNoValue;
    const AElement* first = mesh->ElementAt(around[0]);
    const bool is3D = first && first->Is3D();

    const CCoordinate& p = GetCoordinate();
    Samples samples;
    double rx = 0, ry = 0, rz = 0, ixx = 0, iyy = 0, izz = 0, ixy = 0, ixz = 0, iyz = 0;
    for (int index : around) {
        const AElement* e = mesh->ElementAt(index);
        if (!e) continue;
        const VornVariant& v = e->Value();
        if (v.IsUndef()) continue;
        const CCoordinate& c = e->GetCenter();
        const Sample s{c.x - p.x, c.y - p.y, c.z - p.z, static_cast<double>(v)};
        // On the centre itself: the element's value, not a division by zero.
        if (s.dx * s.dx + s.dy * s.dy + s.dz * s.dz < DBL_MIN) return s.value;
        samples.push(s);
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

    double sw = 0.0, swv = 0.0;
    for (const Sample& s : samples) {
        const double w = std::clamp(1.0 + lx * s.dx + ly * s.dy + (is3D ? lz * s.dz : 0.0), 0.0, 2.0);
        sw += w;
        swv += w * s.value;
    }
    if (sw == 0.0) return InverseDistance(samples);
    return swv / sw;
}

} // namespace Vorn
