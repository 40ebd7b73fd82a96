// CElementFinder: finds the element of one data object that contains a point.
// Made by the data object's GetElementFinder(); holds a plain pointer to the
// data object, which must outlive it. A finder may remember its last answer,
// so one finder serves one search at a time.
#pragma once

#include "foundation/CCoordinate.h"
#include "foundation/CSmartPtr.h"
#include "tidewell_export.h"

namespace Vorn {

class AElement;

class TIDEWELL_EXPORT CElementFinder : public CSmartPtrAble {
public:
    ~CElementFinder() override = default;

    // The element on layer `layer` at (x, y): here the search at z = layer.
    virtual AElement* FindElement(double x, double y, int layer);
    // The element containing the point, or null. The element belongs to the
    // data object (or, on a grid, is reused by the next search).
    virtual AElement* FindElement(double x, double y, double z) = 0;
    virtual AElement* FindElement(CCoordinate& p) = 0;
};

} // namespace Vorn
