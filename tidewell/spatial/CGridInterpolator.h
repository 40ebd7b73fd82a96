// CGridInterpolator: the place of an interpolator for regular grid data. Grid
// data has none (its CreateInterpolator() gives an empty pointer), so this
// interface is never made.
#pragma once

#include "spatial/IInterpolator.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CGridInterpolator : public IInterpolator {};

} // namespace Vorn
