/*
 * Maps a layer search onto the coordinate search by passing the layer number as z.
 */
#include "spatial/CElementFinder.h"

namespace Vorn {

AElement* CElementFinder::FindElement(double x, double y, int layer) {
    return FindElement(x, y, static_cast<double>(layer));
}

} // namespace Vorn
