// Small meshes built in code: node coordinates and element node lists in,
// a CFEMData on a fresh mesh geometry out.
#pragma once

#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMElement.h"
#include "spatial/CFEMNode.h"

#include <algorithm>
#include <random>
#include <vector>

namespace Vorn::test {

struct Mesh {
    std::vector<CCoordinate> nodes;
    std::vector<std::vector<int>> elements; // 0-based node indices
    int code = 21;                          // 30 or more: prisms
    int layers = 0;
    const char* projection = "NON-UTM";
};

inline CSmartPtr<CFEMData> MakeData(const Mesh& m, EDataCarrier carrier, const std::vector<VornVariant>& values,
                                    VornVariant undef = VornVariant(-1e30)) {
    std::vector<CNodeDescription> nodeDescs;
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        nodeDescs.push_back({static_cast<int>(i) + 1, 0, m.nodes[i].x, m.nodes[i].y, m.nodes[i].z});
    std::vector<CElementDescription> elementDescs;
    CIndexLists elementNodes;
    for (std::size_t e = 0; e < m.elements.size(); ++e) {
        CElementDescription d;
        d.code = m.code;
        d.id = static_cast<int>(e) + 1;
        const std::vector<int>& list = m.elements[e];
        CCoordinate lo = m.nodes[static_cast<std::size_t>(list[0])], hi = lo, sum;
        for (int n : list) {
            const CCoordinate& c = m.nodes[static_cast<std::size_t>(n)];
            lo = CCoordinate(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
            hi = CCoordinate(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
            sum = CCoordinate(sum.x + c.x, sum.y + c.y, sum.z + c.z);
        }
        const double k = static_cast<double>(list.size());
        d.centre = CCoordinate(sum.x / k, sum.y / k, sum.z / k);
        d.minCorner = lo;
        d.maxCorner = hi;
        elementDescs.push_back(d);
        elementNodes.push_back(list);
    }
    CIndexLists nodeElements = elementNodes.Transposed(static_cast<int>(m.nodes.size()));
    CSmartPtr<CFEMInfo> info =
        new CFEMInfo(elementDescs, nodeDescs, std::move(elementNodes), std::move(nodeElements), m.layers);
    CString projection(m.projection);
    CSmartPtr<CSpatialDef> def = CSpatialDef::CreateFEMDef(projection, 1000, info, nullptr);

    const bool onNodes = carrier == Nodes;
    std::vector<CSmartPtr<ANode>> nodes;
    for (std::size_t i = 0; i < nodeDescs.size(); ++i)
        nodes.push_back(new CFEMNode(nullptr, nodeDescs[i], onNodes ? values.at(i) : VornVariant()));
    std::vector<CSmartPtr<AElement>> elements;
    for (std::size_t e = 0; e < elementDescs.size(); ++e)
        elements.push_back(new CFEMElement(nullptr, elementDescs[e], onNodes ? VornVariant() : values.at(e)));
    return new CFEMData(carrier, 1000, elements, nodes, m.layers, undef, 1, CQzDateTime(45000.0), def);
}

// Two triangles sharing the edge 1-2 of the unit square.
inline Mesh TwoTriangles() { return {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 1, 2}, {1, 3, 2}}}; }

// nx by ny squares on the given x and y lines, each split into two triangles
// along the diagonal from its lower left corner.
inline Mesh TriangleGrid(const std::vector<double>& xs, const std::vector<double>& ys) {
    Mesh m;
    const int nx = static_cast<int>(xs.size());
    for (double y : ys)
        for (double x : xs) m.nodes.emplace_back(x, y);
    for (int j = 0; j + 1 < static_cast<int>(ys.size()); ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            m.elements.push_back({a, b, d});
            m.elements.push_back({a, d, c});
        }
    return m;
}

// TriangleGrid over 0, 1, ..., n in x and y with every inner node moved by up
// to 0.2 in x and y (a fixed pseudo-random draw): elements of many shapes and
// sizes, none folded.
inline Mesh JitteredGrid(int n, unsigned seed = 7) {
    std::vector<double> lines;
    for (int i = 0; i <= n; ++i) lines.push_back(i);
    Mesh m = TriangleGrid(lines, lines);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    for (CCoordinate& c : m.nodes)
        if (c.x > 0 && c.x < n && c.y > 0 && c.y < n) c = CCoordinate(c.x + jitter(random), c.y + jitter(random));
    return m;
}

// The two triangles of TwoTriangles as prisms in two layers: node levels
// z = -2, -1, 0, column by column (node index = surface node * 3 + level),
// elements column by column (element index = triangle * 2 + layer).
inline Mesh TwoLayerPrisms() {
    Mesh m;
    m.code = 32;
    m.layers = 2;
    const CCoordinate surface[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const CCoordinate& s : surface)
        for (int level = 0; level < 3; ++level) m.nodes.emplace_back(s.x, s.y, level - 2.0);
    const int triangles[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (const auto& t : triangles)
        for (int layer = 0; layer < 2; ++layer)
            m.elements.push_back({t[0] * 3 + layer, t[1] * 3 + layer, t[2] * 3 + layer, t[0] * 3 + layer + 1,
                                  t[1] * 3 + layer + 1, t[2] * 3 + layer + 1});
    return m;
}

inline std::vector<VornVariant> Numbers(std::initializer_list<double> values) {
    return std::vector<VornVariant>(values.begin(), values.end());
}

} // namespace Vorn::test
