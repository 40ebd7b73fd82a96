// IInterpolator: the value of one data object at any point, and the filling
// of its undefined values from its defined ones. Made by the data object's
// CreateInterpolator(); holds a plain pointer to the data object, which must
// outlive it. One interpolator serves one query at a time.
#pragma once

#include "foundation/CSmartPtr.h"
#include "tidewell_export.h"

class CVuZudeography;

namespace Vorn {

class TIDEWELL_EXPORT IInterpolator : public CSmartPtrAble {
public:
    ~IInterpolator() override = default;

    // The value at (x, y, z), given in `cartography`'s projection (null: in
    // the data object's own); the data object's undefined value where there
    // is none.
    virtual double Interpolate(double x, double y, double z, CVuZudeography* cartography) = 0;
    // Replaces every undefined value by a value made from the defined ones;
    // 0 when none is left undefined.
    virtual int InterpolateUndef() = 0;
};

} // namespace Vorn
