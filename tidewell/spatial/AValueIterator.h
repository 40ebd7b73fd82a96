// AValueIterator: walks, reads and writes the values of a data object.
// Protocol: reset() (done by every constructor), then next() until false;
// after each true next() the current item is readable and writable.
// Positioning by idx() replaces next(); an index out of range returns false.
#pragma once

#include "foundation/CCoordinate.h"
#include "foundation/CSmartPtr.h"
#include "foundation/VornVariant.h"
#include "tidewell_export.h"

namespace Vorn {

class ANode;
class AElement;

class TIDEWELL_EXPORT AValueIterator : public CSmartPtrAble {
public:
    // Before the first item, no current item.
    virtual void reset() = 0;
    // Set the current item's value.
    virtual void value(float v) = 0;
    virtual void value(double v) = 0;
    virtual void value(const VornVariant& v) = 0;
    // The current item's value.
    virtual const VornVariant& value() = 0;
    virtual int id() = 0;
    // Advance; false at the end.
    virtual bool next() = 0;
    // Position by three, two or one indices.
    virtual bool idx(int i, int j, int k) = 0;
    virtual bool idx(int i, int j) = 0;
    virtual bool idx(int n) = 0;
    // Restrict the walk to one layer; resets the walk.
    virtual bool layer(int k) = 0;
    // Number of items walked.
    virtual int length() = 0;
    // Coordinate of the current item; (0, 0, 0) with no current item.
    virtual CCoordinate coordinate() = 0;
};

class TIDEWELL_EXPORT ANodeIterator : public AValueIterator {
public:
    // The current node's Id(); -1 with no current node.
    int id() override;
    // The current node, null with no current item.
    virtual ANode* node() = 0;
};

class TIDEWELL_EXPORT AElementIterator : public AValueIterator {
public:
    // The current element's Id(); -1 with no current element.
    int id() override;
    // The current element, null with no current item.
    virtual AElement* element() = 0;
};

} // namespace Vorn
