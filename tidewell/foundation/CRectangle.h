// CRectangle: an axis-aligned box given by its minimum and maximum corners.
// The corners are stored as given, never reordered.
#pragma once

#include "foundation/CCoordinate.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CRectangle {
public:
    CRectangle() = default;
    CRectangle(const CCoordinate& min, const CCoordinate& max) : m_min(min), m_max(max) {}
    // Minimum at origin, maximum at origin + (dx, dy, dz).
    CRectangle(const CCoordinate& origin, double dx, double dy, double dz)
        : m_min(origin), m_max(origin.x + dx, origin.y + dy, origin.z + dz) {}
    // A flat box at z = 0.
    CRectangle(double x1, double y1, double x2, double y2) : m_min(x1, y1), m_max(x2, y2) {}

    const CCoordinate& Min() const { return m_min; }
    void Min(const CCoordinate& min) { m_min = min; }
    const CCoordinate& Max() const { return m_max; }
    void Max(const CCoordinate& max) { m_max = max; }

    // Borders count as inside.
    bool Contains(double x, double y) const;
    bool Contains(double x, double y, double z) const;
    // In x and y only; boxes that touch overlap.
    // (The chart rectangle overload comes with the chart layer.)
    bool Overlaps(const CRectangle& r) const;

    void GetCenter(CCoordinate& out) const;
    double Width() const { return m_max.x - m_min.x; }
    double Height() const { return m_max.y - m_min.y; }
    double Depth() const { return m_max.z - m_min.z; }
    // Plan area of a flat box, volume of a box with depth.
    double GetArea() const;

    bool operator==(const CRectangle& o) const { return m_min == o.m_min && m_max == o.m_max; }
    bool operator!=(const CRectangle& o) const { return !(*this == o); }

private:
    CCoordinate m_min;
    CCoordinate m_max;
};

} // namespace Vorn
