#include "spatial/CNodeElementData.h"

#include "model/CSpatialDef.h"

#include <algorithm>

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
