// CGridElementFinder: the cell of a regular grid that holds a point, computed
// from the grid geometry. A cell is the box the grid element iterator gives it
// (centre at origin + minimum offset + index * spacing, one spacing wide), so
// a point finds the cell whose box holds it; a point on the border between
// two cells finds the one on the greater side, a point on the grid's upper
// border the last cell.
#pragma once

#include "spatial/AValueIterator.h"
#include "spatial/CElementFinder.h"
#include "tidewell_export.h"

namespace Vorn {

class CGridData;

class TIDEWELL_EXPORT CGridElementFinder : public CElementFinder {
public:
    explicit CGridElementFinder(CGridData& data);
    CGridElementFinder(const CGridElementFinder& o);

    using CElementFinder::FindElement;
    // The finder's reusable element for the cell, valid until the next
    // search; null outside the grid. An axis of spacing 0 has index 0.
    AElement* FindElement(double x, double y, double z) override;
    AElement* FindElement(CCoordinate& p) override;
    // The cell's position in the value array, or -1 outside the grid.
    int FindIndex(double x, double y, double z) const;

private:
    CGridData* m_data;
    CSmartPtr<AElementIterator> m_elements;
};

} // namespace Vorn
