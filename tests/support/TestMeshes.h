// Meshes of the tests, built from node coordinates and element node lists:
// small flat and layered meshes that the bridge, command and gateway tests
// write into files.
#pragma once

#include "model/CFEMInfo.h"

#include <algorithm>
#include <vector>

namespace Vorn::test {

// A mesh from node coordinates and element node lists (0-based); every
// element has `code`, the nodes have codes 0, 1, 2 in turn.
inline CSmartPtr<CFEMInfo> MakeMesh(const std::vector<CCoordinate>& points, const std::vector<std::vector<int>>& cells,
                                    int code, int layers) {
    std::vector<CNodeDescription> nodes;
    for (std::size_t i = 0; i < points.size(); ++i)
        nodes.push_back({static_cast<int>(i) + 1, static_cast<int>(i % 3), points[i].x, points[i].y, points[i].z});
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    for (std::size_t e = 0; e < cells.size(); ++e) {
        CElementDescription d;
        d.id = static_cast<int>(e) + 1;
        d.code = code;
        CCoordinate lo = points[static_cast<std::size_t>(cells[e][0])], hi = lo, sum;
        for (int n : cells[e]) {
            const CCoordinate& p = points[static_cast<std::size_t>(n)];
            lo = CCoordinate(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = CCoordinate(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            sum = CCoordinate(sum.x + p.x, sum.y + p.y, sum.z + p.z);
        }
        const double k = static_cast<double>(cells[e].size());
        d.minCorner = lo;
        d.maxCorner = hi;
        d.centre = CCoordinate(sum.x / k, sum.y / k, sum.z / k);
        elements.push_back(d);
        elementNodes.push_back(cells[e]);
    }
    CIndexLists nodeElements = elementNodes.Transposed(static_cast<int>(nodes.size()));
    return new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes), std::move(nodeElements),
                        layers);
}

// Six nodes, four triangles, shifted by (x0, y0): at UTM offsets the
// coordinates need double precision.
inline CSmartPtr<CFEMInfo> FlatMesh(double x0 = 0, double y0 = 0) {
    std::vector<CCoordinate> p;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) p.emplace_back(x0 + 10.125 * i + 0.001 * j, y0 + 7.5 * j + 0.003 * i, -2.0 - i - j);
    return MakeMesh(p, {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}}, 21, 0);
}

// Two triangles over four surface nodes, three node levels each (column by
// column, z = -4, -2, 0), two layers of prisms: 12 nodes, 4 elements.
inline CSmartPtr<CFEMInfo> LayeredMesh() {
    const double xy[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<CCoordinate> p;
    for (const auto& c : xy)
        for (int k = 0; k < 3; ++k) p.emplace_back(c[0], c[1], -4.0 + 2.0 * k);
    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    std::vector<std::vector<int>> cells;
    for (const auto& t : tri)
        for (int k = 0; k < 2; ++k)
            cells.push_back({t[0] * 3 + k, t[1] * 3 + k, t[2] * 3 + k, t[0] * 3 + k + 1, t[1] * 3 + k + 1,
                             t[2] * 3 + k + 1});
    return MakeMesh(p, cells, 32, 2);
}

} // namespace Vorn::test
