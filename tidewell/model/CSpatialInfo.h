// CSpatialInfo: the geometry of a spatial definition, a regular grid or a mesh.
#pragma once

#include "foundation/CSmartPtr.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CSpatialInfo : public Cloneable<CSpatialInfo>, public CSmartPtrAble {
public:
    ~CSpatialInfo() override = default;
};

} // namespace Vorn
