/*
 * Builds regular grid descriptions: the one-, two- and three-axis constructors all forward to one
 * private constructor that pads unused axes with 0 and counts the dimensions, and Clone copies the
 * whole grid.
 */
#include "model/CRegularGridInfo.h"

namespace Vorn {

CRegularGridInfo::CRegularGridInfo(const CCoordinate& origin, double orientation, std::array<double, 3> min,
                                   std::array<double, 3> spacing, std::array<int, 3> count)
    : m_min(min), m_spacing(spacing), m_count(count), m_origin(origin), m_orientation(orientation), m_numDim(0) {
    // Only positive spacings count, e.g. spacings 2.5, 1, 0 give NumDim 2; a used axis with a zero
    // or negative spacing is not counted either.
    for (double d : m_spacing)
        if (d > 0) ++m_numDim;
}

CRegularGridInfo::CRegularGridInfo(const CCoordinate& origin, double orientation, double xMin, double dx,
                                   int xCount)
    : CRegularGridInfo(origin, orientation, {xMin, 0, 0}, {dx, 0, 0}, {xCount, 0, 0}) {}

CRegularGridInfo::CRegularGridInfo(const CCoordinate& origin, double orientation, double xMin, double yMin,
                                   double dx, double dy, int xCount, int yCount)
    : CRegularGridInfo(origin, orientation, {xMin, yMin, 0}, {dx, dy, 0}, {xCount, yCount, 0}) {}

CRegularGridInfo::CRegularGridInfo(const CCoordinate& origin, double orientation, double xMin, double yMin,
                                   double zMin, double dx, double dy, double dz, int xCount, int yCount,
                                   int zCount)
    : CRegularGridInfo(origin, orientation, {xMin, yMin, zMin}, {dx, dy, dz}, {xCount, yCount, zCount}) {}

CRegularGridInfo* CRegularGridInfo::Clone(bool) { return new CRegularGridInfo(*this); }

} // namespace Vorn
