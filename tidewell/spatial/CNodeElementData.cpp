#include "spatial/CNodeElementData.h"

#include "model/CSpatialDef.h"
#include "spatial/CFEMElement.h"
#include "spatial/CFEMNode.h"

#include <algorithm>
#include <typeinfo>

namespace Vorn {

CNodeElementData::CNodeElementData(EDataCarrier carrier, int unit, const std::vector<CSmartPtr<AElement>>& elements,
                                   const std::vector<CSmartPtr<ANode>>& nodes, int dimensionCount,
                                   VornVariant undefValue, int itemNo, CQzDateTime& timestep,
                                   CSmartPtr<CSpatialDef> spatialDef)
    : AData(carrier, unit, undefValue, itemNo, timestep, spatialDef), m_elements(elements), m_nodes(nodes),
      m_dimensionCount(dimensionCount) {
    if (spatialDef) m_mesh = spatialDef->FEMInfo();
    for (const CSmartPtr<AElement>& e : m_elements)
        if (e) e->SetParentData(this);

    bool first = true;
    CCoordinate lo, hi;
    for (const CSmartPtr<ANode>& n : m_nodes) {
        if (!n) continue;
        n->SetParentData(this);
        const CCoordinate& c = *n->Coordinate();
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

CNodeElementData::CNodeElementData(const CNodeElementData& o, bool deep)
    : AData(o), m_elements(o.m_elements), m_nodes(o.m_nodes), m_dimensionCount(o.m_dimensionCount),
      m_mesh(o.m_mesh) {
    if (!deep) return;
    for (CSmartPtr<AElement>& e : m_elements) {
        if (!e) continue;
        e = e->Clone(false);
        e->SetParentData(this);
    }
    for (CSmartPtr<ANode>& n : m_nodes) {
        if (!n) continue;
        n = n->Clone(false);
        n->SetParentData(this);
    }
}

CNodeElementData::~CNodeElementData() = default;

namespace {

// Sets value i of `items` (elements or nodes, of exact type Fast for the
// direct path) and collects in `reset` the indices of the other kind whose
// values must be emptied; entities of another type, parent or id take their
// own virtual setter, which empties at once.
template <typename Fast, typename Entity, typename Connected>
void SetValues(const CNodeElementData* data, std::vector<CSmartPtr<Entity>>& items, std::span<const float> values,
               float undef, std::vector<char>& reset, Connected connected) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        Entity* item = items[i].get();
        if (!item) continue;
        VornVariant v(values[i]);
        if (values[i] == undef) v.SetUndef();
        if (typeid(*item) != typeid(Fast) || item->GetParentData() != data ||
            item->Id() != static_cast<int>(i) + 1) {
            item->Value(v);
            continue;
        }
        if (!static_cast<Fast*>(item)->StoreValue(v)) continue;
        for (int other : connected(static_cast<int>(i)))
            if (other >= 0 && static_cast<std::size_t>(other) < reset.size()) reset[static_cast<std::size_t>(other)] = 1;
    }
}

template <typename Entity>
void EmptyValues(std::vector<CSmartPtr<Entity>>& items, const std::vector<char>& reset) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (reset[i] && items[i]) items[i]->Value(VornVariant::Empty());
}

template <typename Entity>
bool GetValues(const std::vector<CSmartPtr<Entity>>& items, std::span<float> values, float undef) {
    if (values.size() != items.size()) return false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        const VornVariant& v = items[i]->Value();
        values[i] = v.IsUndef() ? undef : static_cast<float>(v);
    }
    return true;
}

} // namespace

bool CNodeElementData::GetElementValues(std::span<float> values, float undef) const {
    return GetValues(m_elements, values, undef);
}

bool CNodeElementData::GetNodeValues(std::span<float> values, float undef) const {
    return GetValues(m_nodes, values, undef);
}

bool CNodeElementData::SetElementValues(std::span<const float> values, float undef) {
    if (values.size() != m_elements.size()) return false;
    std::vector<char> reset(m_nodes.size(), 0);
    SetValues<CFEMElement>(this, m_elements, values, undef, reset, [this](int e) { return ElementNodes(e); });
    EmptyValues(m_nodes, reset);
    return true;
}

bool CNodeElementData::SetNodeValues(std::span<const float> values, float undef) {
    if (values.size() != m_nodes.size()) return false;
    std::vector<char> reset(m_elements.size(), 0);
    SetValues<CFEMNode>(this, m_nodes, values, undef, reset, [this](int n) { return NodeElements(n); });
    EmptyValues(m_elements, reset);
    return true;
}

const std::map<CSegment, int>& CNodeElementData::GetFaces() {
    if (!m_faces.empty()) return m_faces;
    for (std::size_t e = 0; e < m_elements.size(); ++e) {
        const AElement* element = m_elements[e].get();
        const std::span<const int> list = ElementNodes(static_cast<int>(e));
        int n = static_cast<int>(list.size());
        if (element && element->Is3D()) n /= 2;
        for (int i = 0; i < n; ++i) {
            ANode* a = NodeAt(list[static_cast<std::size_t>(i)]);
            ANode* b = NodeAt(list[static_cast<std::size_t>((i + 1) % n)]);
            if (a && b) ++m_faces[CSegment(a, b)];
        }
    }
    return m_faces;
}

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

} // namespace Vorn
