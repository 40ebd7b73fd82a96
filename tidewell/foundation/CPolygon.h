// CPolygon: an ordered list of vertices, closed implicitly (the last vertex
// connects to the first).
#pragma once

#include "foundation/CCoordinate.h"
#include "foundation/CRectangle.h"
#include "tidewell_export.h"

#include <vector>

namespace Vorn {

class TIDEWELL_EXPORT CPolygon {
public:
    void AddPoint(const CCoordinate& p) { m_points.push_back(p); }
    // i = -1 replaces the last vertex; an index out of range appends p.
    void ReplacePoint(const CCoordinate& p, int i);
    int NumPoints() const { return static_cast<int>(m_points.size()); }
    void Reset() { m_points.clear(); }
    const CCoordinate& operator[](int i) const { return m_points[static_cast<std::size_t>(i)]; }

    // The rectangle's four plan corners at max z, then the same four at min z.
    CPolygon& operator=(const CRectangle& r);

    // Winding-number test in the x-y plane; a point on an edge may fall either
    // way. Fewer than three vertices contain nothing.
    bool IsInside2D(CCoordinate p) const;

private:
    // > 0 when p2 lies left of the line p0 -> p1, < 0 right of it, 0 on it.
    static double _isLeft(const CCoordinate& p0, const CCoordinate& p1, const CCoordinate& p2) {
        return (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    }

    std::vector<CCoordinate> m_points;
};

} // namespace Vorn
