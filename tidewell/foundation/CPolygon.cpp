/*
 * Edits the vertex list, fills it from a rectangle's corners and tests x-y containment by winding
 * number.
 */
#include "foundation/CPolygon.h"

namespace Vorn {

void CPolygon::ReplacePoint(const CCoordinate& p, int i) {
    // -1 on an empty list falls through to the append branch.
    if (i == -1 && !m_points.empty()) {
        m_points.back() = p;
    } else if (i >= 0 && i < NumPoints()) {
        m_points[static_cast<std::size_t>(i)] = p;
    } else {
        m_points.push_back(p);
    }
}

CPolygon& CPolygon::operator=(const CRectangle& r) {
    const CCoordinate& lo = r.Min();
    const CCoordinate& hi = r.Max();
    m_points.clear();
    // Top ring first: indices 0-3 hold max z, indices 4-7 hold min z.
    for (double z : {hi.z, lo.z}) {
        m_points.emplace_back(lo.x, lo.y, z);
        m_points.emplace_back(lo.x, hi.y, z);
        m_points.emplace_back(hi.x, hi.y, z);
        m_points.emplace_back(hi.x, lo.y, z);
    }
    return *this;
}

bool CPolygon::IsInside2D(CCoordinate p) const {
    const std::size_t n = m_points.size();
    if (n < 3) return false;
    int winding = 0;
    // Edge i closes to vertex (i+1) % n; an upward crossing with p on its left adds 1, a downward
    // one with p on its right subtracts 1.
    for (std::size_t i = 0; i < n; ++i) {
        const CCoordinate& a = m_points[i];
        const CCoordinate& b = m_points[(i + 1) % n];
        if (a.y <= p.y) {
            if (p.y < b.y && _isLeft(a, b, p) > 0) ++winding; // upward crossing
        } else {
            if (b.y <= p.y && _isLeft(a, b, p) < 0) --winding; // downward crossing
        }
    }
    return winding != 0;
}

} // namespace Vorn
