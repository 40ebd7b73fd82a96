// Linear interpolation in a triangle: the plane through three points with
// values q1, q2, q3, evaluated at (x, y).
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "spatial/TriangularInterpolation.h is internal to Tidewell; include its public headers only"
#endif

#include <cmath>

namespace Vorn {

// Any corner equal to `undef` gives `undef`; three equal values give that
// value; a degenerate triangle (|D| <= 1e-20) gives the mean of the corners.
inline double TriangularInterpolation(double x, double y, double x1, double x2, double x3, double y1,
                                      double y2, double y3, double q1, double q2, double q3,
                                      double undef) {
    if (q1 == undef || q2 == undef || q3 == undef) return undef;
    if (q1 == q2 && q2 == q3) return q1;
    const double d = (y1 - y2) * x3 + (y3 - y1) * x2 + (y2 - y3) * x1;
    if (std::fabs(d) <= 1e-20) return (q1 + q2 + q3) / 3.0;
    const double a = ((y1 - y2) * q3 + (y3 - y1) * q2 + (y2 - y3) * q1) / d;
    const double b = ((x2 - x1) * q3 + (x1 - x3) * q2 + (x3 - x2) * q1) / d;
    return a * x + b * y + (q1 - (a * x1 + b * y1));
}

} // namespace Vorn
