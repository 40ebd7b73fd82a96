// CSpatialInfo: the geometry of a spatial definition, a regular grid or a mesh.
#pragma once

#include "foundation/CSmartPtr.h"

namespace Vorn {

class CSpatialInfo : public Cloneable<CSpatialInfo>, public CSmartPtrAble {
public:
    ~CSpatialInfo() override = default;
};

} // namespace Vorn
