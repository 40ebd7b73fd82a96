// IValueEntity: the value-carrying interface shared by nodes and elements.
#pragma once

#include "foundation/CCoordinate.h"
#include "foundation/CRectangle.h"
#include "foundation/CSmartPtr.h"
#include "foundation/VornVariant.h"
#include "spatial/AValueIterator.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT IValueEntity {
public:
    virtual void Value(float v) = 0;
    virtual void Value(double v) = 0;
    virtual void Value(const VornVariant& v) = 0;
    virtual const VornVariant& Value() const = 0;
    virtual void Id(int id) = 0;
    virtual int Id() const = 0;
    virtual void Code(int code) = 0;
    virtual int Code() const = 0;
    virtual void Coordinate(const CCoordinate& c) = 0;
    virtual CCoordinate* Coordinate() = 0;
    virtual void Rectangle(const CRectangle& r) = 0;
    virtual CRectangle* Rectangle() = 0;
    // A node's neighbours are the elements that use it; an element's are its
    // nodes. Empty where the kind has no such list.
    virtual CSmartPtr<AValueIterator> GetNeighborIterator() = 0;

protected:
    // Entities are deleted through their counted base, never through this one.
    ~IValueEntity() = default;
};

} // namespace Vorn
