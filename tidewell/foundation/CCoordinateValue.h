// CCoordinateValue: a point with a value, for instance an interpolation result.
#pragma once

#include "foundation/VornVariant.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CCoordinateValue {
public:
    // Origin, with an empty value carrying the undefined mark.
    CCoordinateValue() { value.SetUndef(); }
    CCoordinateValue(double x_, double y_, double z_, const VornVariant& value_)
        : x(x_), y(y_), z(z_), value(value_) {}
    CCoordinateValue(double x_, double y_, const VornVariant& value_)
        : CCoordinateValue(x_, y_, 0.0, value_) {}

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    VornVariant value;
};

} // namespace Vorn
