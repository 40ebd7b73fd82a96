/*
 * Box predicates and measures from the stored corners; containment is closed at the borders, and
 * overlap looks at x and y only.
 */
#include "foundation/CRectangle.h"

namespace Vorn {

bool CRectangle::Contains(double x, double y) const {
    return m_min.x <= x && x <= m_max.x && m_min.y <= y && y <= m_max.y;
}

bool CRectangle::Contains(double x, double y, double z) const {
    return Contains(x, y) && m_min.z <= z && z <= m_max.z;
}

bool CRectangle::Overlaps(const CRectangle& r) const {
    return !(m_max.x < r.m_min.x || m_min.x > r.m_max.x || m_max.y < r.m_min.y ||
             m_min.y > r.m_max.y);
}

void CRectangle::GetCenter(CCoordinate& out) const {
    out.x = (m_min.x + m_max.x) * 0.5;
    out.y = (m_min.y + m_max.y) * 0.5;
    out.z = (m_min.z + m_max.z) * 0.5;
}

double CRectangle::GetArea() const {
    const double plan = Width() * Height();
    // Example: a 2 by 3 box gives 6 when flat, 24 with depth 4.
    return Depth() == 0.0 ? plan : plan * Depth();
}

} // namespace Vorn
