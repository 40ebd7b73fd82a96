// AElement: the abstract element of a grid or mesh. It keeps its own value,
// its parent data object and its description (code, id, centre, bounding
// box); the kinds supply geometry, interpolation and connectivity.
#pragma once

#include "foundation/CPolygon.h"
#include "foundation/CSmartPtr.h"
#include "model/CNodeDescription.h"
#include "spatial/AValueIterator.h"
#include "spatial/IValueEntity.h"
#include "tidewell_export.h"

namespace Vorn {

class AData;
class ANode;

class TIDEWELL_EXPORT AElement : public IValueEntity,
                                 public Cloneable<AElement>,
                                 public CSmartPtrAble {
public:
    AElement() = default;
    AElement(AData* parent, const CElementDescription& description, const VornVariant& value);
    AElement(const AElement&) = default;
    AElement& operator=(const AElement&) = default;
    ~AElement() override = default;

    // The element's own value, stored as given.
    void Value(float v) override { m_value = v; }
    void Value(double v) override { m_value = v; }
    void Value(const VornVariant& v) override { m_value = v; }
    const VornVariant& Value() const override { return m_value; }
    void Id(int id) override { m_id = id; }
    int Id() const override { return m_id; }
    void Code(int code) override { m_code = code; }
    int Code() const override { return m_code; }
    // The centre.
    void Coordinate(const CCoordinate& c) override { m_centre = c; }
    CCoordinate* Coordinate() override { return &m_centre; }
    // The bounding box.
    void Rectangle(const CRectangle& r) override { m_rect = r; }
    CRectangle* Rectangle() override { return &m_rect; }
    // The element's nodes.
    CSmartPtr<AValueIterator> GetNeighborIterator() override;

    virtual double GetArea() const = 0;
    virtual const CRectangle& GetBoundingRectangle() const { return m_rect; }
    virtual void CalcBoundingPolygon(CPolygon& polygon) const = 0;
    // Recomputes the bounding box and the centre from the nodes.
    virtual void CalcBoundingRectangle() = 0;
    // With zFirst, a z outside the box is rejected before anything else.
    virtual bool Contains(double x, double y, double z, bool zFirst) const = 0;
    virtual bool Contains(double x, double y) const = 0;
    virtual const CCoordinate& GetCenter() const { return m_centre; }
    virtual bool Is3D() const = 0;
    virtual VornVariant Interpolate(double x, double y, double z) const = 0;
    virtual VornVariant Interpolate(double x, double y) const = 0;
    virtual VornVariant InterpolateZ(double x, double y) const = 0;
    // Empty unless the kind knows its nodes.
    virtual CSmartPtr<ANodeIterator> GetNodeIterator() const;

    // Whether (x, y) lies in the triangle of three corners (barycentric test;
    // the edges count as inside).
    static bool Contains(const CCoordinate* const* corners, double x, double y);
    static bool Contains(ANode* const* nodes, double x, double y);

    // Not counted.
    void SetParentData(AData* parent) { m_parent = parent; }
    AData* GetParentData() const { return m_parent; }

protected:
    // Mutable: a kind may derive and cache its value when it is read.
    mutable VornVariant m_value{0};

private:
    AData* m_parent = nullptr;
    int m_code = 0;
    int m_id = 0;
    CCoordinate m_centre;
    CRectangle m_rect;
};

} // namespace Vorn
