// CGridInterpolator: the place of an interpolator for regular grid data. Grid
// data has none (its CreateInterpolator() gives an empty pointer), so this
// interface is never made.
#pragma once

#include "spatial/IInterpolator.h"

namespace Vorn {

class CGridInterpolator : public IInterpolator {};

} // namespace Vorn
