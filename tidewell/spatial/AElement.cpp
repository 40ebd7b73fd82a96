/*
 * Supplies AElement's out-of-line parts: the constructor copies code, id, centre and box corners
 * from the description, neighbour iteration forwards to GetNodeIterator (empty here), and the
 * static triangle test works on corner coordinates, with the node overload fetching those first.
 */
#include "spatial/AElement.h"

#include "spatial/ANode.h"

namespace Vorn {

AElement::AElement(AData* parent, const CElementDescription& d, const VornVariant& value)
    : m_value(value), m_parent(parent), m_code(d.code), m_id(d.id), m_centre(d.centre),
      m_rect(d.minCorner, d.maxCorner) {}

CSmartPtr<AValueIterator> AElement::GetNeighborIterator() { return GetNodeIterator(); }

CSmartPtr<ANodeIterator> AElement::GetNodeIterator() const { return {}; }

bool AElement::Contains(const CCoordinate* const* p, double x, double y) {
    const double x0 = p[0]->x, y0 = p[0]->y;
    const double x1 = p[1]->x, y1 = p[1]->y;
    const double x2 = p[2]->x, y2 = p[2]->y;
    // d is the barycentric denominator, so l0 and l1 are the weights of corners 0 and 1; both flip
    // sign together, so winding does not matter. Example: corners (0,0),(1,0),(0,1) and point
    // (0.25,0.25) give d 1, l0 0.5, l1 0.25, sum 0.75, inside.
    const double d = (y1 - y2) * (x0 - x2) - (y2 - y0) * (x2 - x1);
    const double l0 = ((y1 - y2) * x + (x1 * y2 - x2 * y1) + (x2 - x1) * y) / d;
    const double l1 = ((y2 - y0) * x + (x2 * y0 - x0 * y2) + (x0 - x2) * y) / d;
    // A degenerate triangle gives NaN or infinity and fails these tests.
    return l0 >= -1e-30 && l0 <= 1.0 && l1 >= -1e-30 && l1 <= 1.0 && l0 + l1 <= 1.0;
}

bool AElement::Contains(ANode* const* nodes, double x, double y) {
    const CCoordinate* corners[3] = {nodes[0]->Coordinate(), nodes[1]->Coordinate(), nodes[2]->Coordinate()};
    return Contains(corners, x, y);
}

} // namespace Vorn
