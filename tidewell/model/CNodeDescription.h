// CNodeDescription and CElementDescription: the plain mesh records from which
// data objects build their nodes and elements.
#pragma once

#include "foundation/CCoordinate.h"
#include "tidewell_export.h"

namespace Vorn {

struct TIDEWELL_EXPORT CNodeDescription {
    int id = 0; // 1-based position in the node list
    int code = 0;
    double x = 0, y = 0, z = 0;
};

struct TIDEWELL_EXPORT CElementDescription {
    int code = 0; // element type code
    int id = 0;   // 1-based position in the element list
    CCoordinate centre;     // mean of the node coordinates
    CCoordinate minCorner;  // bounding box of the nodes
    CCoordinate maxCorner;
};

} // namespace Vorn
