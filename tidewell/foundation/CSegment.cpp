/*
 * Builds node pairs in id order, sorts them by those ids, and intersects a segment with another
 * line in the x-y plane by the parametric line formula.
 */
#include "foundation/CSegment.h"

#include "spatial/ANode.h"

#include <cmath>

namespace Vorn {

namespace {
// Absolute: coordinates are in projection units.
constexpr double kTolerance = 1e-10;
} // namespace

CSegment::CSegment(ANode* a, ANode* b) {
    if (a->Id() < b->Id()) {
        m_first = a;
        m_second = b;
    } else {
        m_first = b;
        m_second = a;
    }
}

bool CSegment::operator<(const CSegment& o) const {
    const int a = m_first->Id();
    const int b = o.m_first->Id();
    if (a != b) return a < b;
    return m_second->Id() < o.m_second->Id();
}

bool CSegment::Intersection(const CCoordinate& p1, const CCoordinate& p2, CCoordinate& out) const {
    const CCoordinate& a = *m_first->Coordinate();
    const CCoordinate& b = *m_second->Coordinate();
    // d is the cross product of the two directions; ua is the fraction along p1-p2, ub the
    // fraction along this segment. Example: this (0,0)-(2,0) with p1 (1,-1) and p2 (1,1) gives d
    // -4, na and nb -2, so ua = ub = 0.5 and out (1,0).
    const double d = (p2.x - p1.x) * (b.y - a.y) - (p2.y - p1.y) * (b.x - a.x);
    const double na = (p1.y - a.y) * (b.x - a.x) - (p1.x - a.x) * (b.y - a.y);
    const double nb = (p1.y - a.y) * (p2.x - p1.x) - (p1.x - a.x) * (p2.y - p1.y);

    if (std::fabs(na) < kTolerance && std::fabs(nb) < kTolerance && std::fabs(d) < kTolerance) {
        out.x = (p1.x + p2.x) * 0.5;
        out.y = (p1.y + p2.y) * 0.5;
        return true;
    }
    // Parallel but not coincident: no point. The tolerance is absolute, compared with products of
    // coordinate differences.
    if (std::fabs(d) < kTolerance) return false;

    const double ua = na / d;
    const double ub = nb / d;
    if (ua < 0.0 || ua > 1.0 || ub < 0.0 || ub > 1.0) return false;
    out.x = p1.x + ua * (p2.x - p1.x);
    out.y = p1.y + ua * (p2.y - p1.y);
    return true;
}

bool CSegment::Intersection(const CSegment& other, CCoordinate& out) const {
    return Intersection(*other.m_first->Coordinate(), *other.m_second->Coordinate(), out);
}

} // namespace Vorn
