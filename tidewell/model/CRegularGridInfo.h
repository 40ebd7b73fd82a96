// CRegularGridInfo: a regular grid of one to three dimensions.
#pragma once

#include "foundation/CCoordinate.h"
#include "model/CSpatialInfo.h"
#include "tidewell_export.h"

#include <array>

namespace Vorn {

// A grid described per axis by start, spacing and count, placed at an origin and turned by an
// orientation; every value is fixed at construction, since the class offers no setters.
class TIDEWELL_EXPORT CRegularGridInfo : public CSpatialInfo {
public:
    // One axis: the y and z entries are 0, so NumDim is 1 when dx is positive and 0 otherwise.
    CRegularGridInfo(const CCoordinate& origin, double orientation, double xMin, double dx, int xCount);
    CRegularGridInfo(const CCoordinate& origin, double orientation, double xMin, double yMin, double dx, double dy,
                     int xCount, int yCount);
    CRegularGridInfo(const CCoordinate& origin, double orientation, double xMin, double yMin, double zMin,
                     double dx, double dy, double dz, int xCount, int yCount, int zCount);

    // A deep copy; the flag is ignored.
    CRegularGridInfo* Clone(bool deep) override;

    double XMin() const { return m_min[0]; }
    double YMin() const { return m_min[1]; }
    double ZMin() const { return m_min[2]; }
    double DX() const { return m_spacing[0]; }
    double DY() const { return m_spacing[1]; }
    double DZ() const { return m_spacing[2]; }
    int XCount() const { return m_count[0]; }
    int YCount() const { return m_count[1]; }
    int ZCount() const { return m_count[2]; }
    const CCoordinate& Origin() const { return m_origin; }
    double Orientation() const { return m_orientation; }
    // The number of spacings greater than 0.
    int NumDim() const { return m_numDim; }

private:
    // Every public constructor forwards here, padding unused axes with 0 before the dimensions are
    // counted.
    CRegularGridInfo(const CCoordinate& origin, double orientation, std::array<double, 3> min,
                     std::array<double, 3> spacing, std::array<int, 3> count);

    // Entries beyond the grid's dimensions hold 0.
    std::array<double, 3> m_min;
    std::array<double, 3> m_spacing;
    std::array<int, 3> m_count;
    CCoordinate m_origin;
    double m_orientation;
    // Fixed at construction from the spacings; it does not follow the counts, so an axis with a
    // positive spacing and a count of 0 still counts.
    int m_numDim;
};

} // namespace Vorn
