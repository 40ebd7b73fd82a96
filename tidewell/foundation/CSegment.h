// CSegment: an undirected mesh edge between two nodes (not counted), kept in
// a canonical order so that edge sets stay sorted and free of duplicates.
#pragma once

#include "foundation/CCoordinate.h"
#include "tidewell_export.h"

namespace Vorn {

class ANode;

class TIDEWELL_EXPORT CSegment {
public:
    // The node with the smaller id is stored first; with equal ids, b is.
    CSegment(ANode* a, ANode* b);

    ANode* First() const { return m_first; }
    ANode* Second() const { return m_second; }

    // By first node id, then second node id.
    bool operator<(const CSegment& o) const;

    // Intersection of this segment with p1-p2. Coincident lines give the
    // midpoint of p1 and p2; out.z is never written.
    bool Intersection(const CCoordinate& p1, const CCoordinate& p2, CCoordinate& out) const;
    bool Intersection(const CSegment& other, CCoordinate& out) const;

private:
    ANode* m_first;
    ANode* m_second;
};

} // namespace Vorn
