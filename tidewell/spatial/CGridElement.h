// CGridElement: a cell of a regular grid, synthesised by the grid element
// iterator for its current position: an axis-parallel box whose centre is the
// cell centre. It keeps its own value; writing into the grid goes through the
// iterator.
#pragma once

#include "spatial/AElement.h"
#include "spatial/CGridIterator.h"
#include "tidewell_export.h"

namespace Vorn {

class CGridData;

class TIDEWELL_EXPORT CGridElement : public AElement {
public:
    // Empty value, zero geometry.
    explicit CGridElement(CGridData* parent);

    // Sets the box and its outline and puts the centre in the middle of it.
    void SetRect(const CRectangle& rect);
    // A copy of id, code, geometry and value.
    AElement* Clone(bool deep) override;

    double GetArea() const override;
    void CalcBoundingPolygon(CPolygon& polygon) const override { polygon = m_polygon; }
    // The box is set, never derived.
    void CalcBoundingRectangle() override {}
    bool Contains(double x, double y, double z, bool zFirst) const override;
    bool Contains(double x, double y) const override;
    // True when the box has depth.
    bool Is3D() const override;
    // A grid cell does not interpolate: empty values.
    VornVariant Interpolate(double x, double y, double z) const override;
    VornVariant Interpolate(double x, double y) const override;
    VornVariant InterpolateZ(double x, double y) const override;

    class Iterator;

private:
    CPolygon m_polygon;
};

class TIDEWELL_EXPORT CGridElement::Iterator : public CGridIterator<AElementIterator, false> {
public:
    using CGridIterator::CGridIterator;
    ~Iterator() override;
    // The reusable element, filled for the position; null without one.
    AElement* element() override;

private:
    CSmartPtr<CGridElement> m_element;
};

} // namespace Vorn
