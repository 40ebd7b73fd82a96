// EDataCarrier: whether an item's values sit on elements or on nodes.
#pragma once

namespace Vorn {

enum EDataCarrier {
    Elements = 0, // one value per element
    Nodes = 1,    // one value per node (the bathymetry of a mesh file, for instance)
};

} // namespace Vorn
