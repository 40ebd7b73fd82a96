// CCoordinate: a point in the units of the file's map projection.
#pragma once

#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CCoordinate {
public:
    CCoordinate() = default;
    CCoordinate(double x_, double y_, double z_ = 0.0) : x(x_), y(y_), z(z_) {}

    // Exact comparison of all three components.
    bool operator==(const CCoordinate& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const CCoordinate& o) const { return !(*this == o); }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace Vorn
