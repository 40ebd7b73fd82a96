/*
 * Builds the box-shaped element that stands for one cell of a regular grid. The grid element
 * iterator keeps a single such element and refills it at each position with a 1-based id, its
 * value and the cell box. SetRect derives the centre and outline from that box, and the
 * interpolation calls return empty values.
 */
#include "spatial/CGridElement.h"

namespace Vorn {

CGridElement::CGridElement(CGridData* parent) {
    SetParentData(parent);
    m_value = VornVariant();
}

void CGridElement::SetRect(const CRectangle& rect) {
    Rectangle(rect);
    CCoordinate centre;
    rect.GetCenter(centre);
    Coordinate(centre);
    m_polygon = rect;
}

AElement* CGridElement::Clone(bool) { return new CGridElement(*this); }

double CGridElement::GetArea() const { return GetBoundingRectangle().GetArea(); }

bool CGridElement::Contains(double x, double y) const {
    const CRectangle& r = GetBoundingRectangle();
    return r.Min().x <= x && x <= r.Max().x && r.Min().y <= y && y <= r.Max().y;
}

bool CGridElement::Contains(double x, double y, double z, bool) const {
    const CRectangle& r = GetBoundingRectangle();
    return Contains(x, y) && r.Min().z <= z && z <= r.Max().z;
}

bool CGridElement::Is3D() const { return GetBoundingRectangle().Min().z != GetBoundingRectangle().Max().z; }

VornVariant CGridElement::Interpolate(double, double, double) const { return VornVariant(); }
VornVariant CGridElement::Interpolate(double, double) const { return VornVariant(); }
VornVariant CGridElement::InterpolateZ(double, double) const { return VornVariant(); }

CGridElement::Iterator::~Iterator() = default;

AElement* CGridElement::Iterator::element() {
    if (!Current()) return nullptr;
    if (!m_element) m_element = new CGridElement(nullptr);
    int ijk[3];
    Indices(ijk);
    const CCoordinate min = CellCorner(ijk);
    // Ids are 1-based: lattice position 0 becomes id 1, as in the iterator's id().
    m_element->Id(Position() + 1);
    m_element->Value(value());
    // The box starts at the cell's lower corner, half a spacing below the centre on each axis.
    m_element->SetRect(CRectangle(min, Spacings()[0], Spacings()[1], Spacings()[2]));
    return m_element.get();
}

} // namespace Vorn
