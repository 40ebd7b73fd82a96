// CFEMInterpolator: interpolation of mesh data, whose values are taken to sit
// at the element centres. Inside a two-dimensional element the point is
// placed in one of the small triangles that the element's centre makes with
// each edge: (centre, centre of the neighbour across the edge, one end of the
// edge). Across a boundary edge the neighbour is the edge's midpoint carrying
// the element's own value, so values are flat towards the boundary. The edge
// ends carry their node values. A prism is interpolated by the element itself.
#pragma once

#include "spatial/CElementFinder.h"
#include "spatial/IInterpolator.h"
#include "tidewell_export.h"

#include <cstddef>
#include <vector>

namespace Vorn {

class CFEMData;
class CFEMElementFinder;

class TIDEWELL_EXPORT CFEMInterpolator : public IInterpolator {
public:
    // Searches with the data object's own finder, or with the given one.
    explicit CFEMInterpolator(CFEMData& data);
    CFEMInterpolator(CFEMData& data, CSmartPtr<CElementFinder> finder);

    // A point that cannot be converted from `cartography` into the data
    // object's projection is outside. Outside the mesh, in a triangle with an
    // undefined corner, or in an element without a defined value: the
    // undefined value.
    double Interpolate(double x, double y, double z, CVuZudeography* cartography) override;
    // Each undefined value (unfiltered, of the kind carrying the values)
    // becomes the inverse-distance average of all defined values, weighted by
    // 1 / horizontal distance squared; where defined values lie at the very
    // position, their mean. Returns the number of values left undefined: 0,
    // or all of them when no value is defined.
    int InterpolateUndef() override;

    // The plane through (x1, y1, q1), (x2, y2, q2), (x3, y3, q3) at (x, y):
    // `undef` when a corner is `undef`, the common value of three equal
    // corners, the mean of the corners for a degenerate triangle.
    static double TriangularInterpolation(double x, double y, double x1, double x2, double x3, double y1, double y2,
                                          double y3, double q1, double q2, double q3, double undef);

    double UndefinedValue() const { return m_undefined; }

private:
    // A triangle corner: position and value.
    struct Corner {
        double x, y, value;
    };

    int Locate(double x, double y, double z);
    // The element across edge `edge` of element e, from node a to node b:
    // the first element other than e, in a's list, that also uses b; -1 for
    // none. Found once per edge.
    int Neighbour(int e, std::size_t edge, int a, int b);
    double EnhTriangularInterpolation(double x, double y, int element);
    double TriangularInterpolation(double x, double y, const Corner* const* corners) const;
    // Value i of the nodes or elements as a double; an undefined one as the
    // undefined value.
    double Number(bool nodes, int i) const;

    CFEMData* m_data;
    CSmartPtr<CElementFinder> m_finder;
    // The finder when it is a mesh finder, for searches by index.
    CFEMElementFinder* m_meshFinder;
    double m_undefined;
    // Neighbours found so far, kEdges per element (-2 not yet looked for).
    static constexpr std::size_t kEdges = 4;
    std::vector<int> m_neighbours;
};

} // namespace Vorn
