/*
 * Builds a flat list of faces either from one layer of a node-element mesh or from a regular grid,
 * whose cells become quadrilaterals. Nodes are held in x, y and nodeId. Corner runs lie in
 * corners, with faceStart recording the end offset after each face, and faceElement and faceId
 * record each face's element index and id. AddCentres then appends a centre node for every face
 * with more than three corners. TakeValues fills faceValue and nodeValue, using NaN for undefined.
 * Callers can check SameGeometry and call TakeValues again for new data on the same geometry.
 * ValueInFace, FaceOfElement and Boundary answer queries on the result.
 */
#include "chart/CFemRenderMesh.h"

#include "model/CRegularGridInfo.h"
#include "spatial/CGridData.h"
#include "spatial/CNodeElementData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vorn {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The plane through three corners at (px, py); NaN when a corner value is.
double Plane(double px, double py, double x0, double y0, double v0, double x1, double y1, double v1, double x2,
             double y2, double v2) {
    // d is twice the triangle's area. A degenerate triangle gives the mean of the corners.
    const double d = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (std::fabs(d) <= 1e-300) return (v0 + v1 + v2) / 3.0;
    // a and b are the weights of corners 1 and 2: corners (0,0,1), (2,0,3) and (0,2,5) at point
    // (1,1) give d = 4, a = b = 0.5 and a value of 4. A NaN corner value carries through the
    // arithmetic.
    const double a = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / d;
    const double b = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / d;
    return v0 + a * (v1 - v0) + b * (v2 - v0);
}

bool InTriangle(double px, double py, double x0, double y0, double x1, double y1, double x2, double y2) {
    // These are the cross products of the three edges with the point; a point on an edge gives 0.
    const double d1 = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0);
    const double d2 = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
    const double d3 = (x0 - x2) * (py - y2) - (px - x2) * (y0 - y2);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    // The point is inside, or on an edge, unless the signs differ; this works for either winding.
    return !(negative && positive);
}

} // namespace

CFemRenderMesh::CFemRenderMesh(AData& data, int layer) : m_layer(layer) {
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) {
        // The geometry source is kept only for SameGeometry's pointer comparison.
        m_source = CSmartPtr<CSpatialInfo>(mesh->SharedMesh().get());
        const int nodes = mesh->NumNodes();
        x.resize(static_cast<std::size_t>(nodes));
        y.resize(x.size());
        nodeId.resize(x.size());
        for (int i = 0; i < nodes; ++i) {
            const CCoordinate c = mesh->NodeCoordinate(i);
            x[static_cast<std::size_t>(i)] = c.x;
            y[static_cast<std::size_t>(i)] = c.y;
            nodeId[static_cast<std::size_t>(i)] = mesh->NodeId(i);
        }
        // A layered mesh stores its prisms column by column, lowest first.
        m_layers = mesh->NumDim() == 3 ? std::max(1, mesh->NumLayers()) : 1;
        const int elements = mesh->NumElements();
        if (layer >= 0 && layer < m_layers) {
            for (int e = layer; e < elements; e += m_layers) {
                const std::span<const int> list = mesh->ElementNodes(e);
                // For a 3D element, the first half of its node list is taken as the face.
                const std::size_t n = mesh->ElementIs3D(e) ? list.size() / 2 : list.size();
                // Elements with fewer than three corners make no face, so face numbers no longer
                // follow element numbers.
                if (n < 3) continue;
                corners.insert(corners.end(), list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
                // faceStart holds the end offset of each face's run in corners.
                faceStart.push_back(static_cast<int>(corners.size()));
                faceElement.push_back(e);
                faceId.push_back(mesh->ElementId(e));
            }
        }
    } else if (auto* grid = dynamic_cast<CGridData*>(&data)) {
        m_grid = true;
        CSmartPtr<CRegularGridInfo> g = grid->Grid();
        m_source = CSmartPtr<CSpatialInfo>(g.get());
        if (g) {
            // Cell (i, j) is centred at the origin plus (xmin + i dx, ymin + j dy).
            const int nx = std::max(g->XCount(), 1), ny = std::max(g->YCount(), 1);
            const int nz = std::max(g->ZCount(), 1);
            m_layers = nz;
            // The first cell's lower-left corner lies half a step before its centre.
            const double x0 = g->Origin().x + g->XMin() - 0.5 * g->DX();
            const double y0 = g->Origin().y + g->YMin() - 0.5 * g->DY();
            // A grid with no y count uses DX for its one row.
            const double dy = g->YCount() > 0 ? g->DY() : g->DX();
            // The (nx + 1)(ny + 1) corner nodes are stored row by row, with 1-based ids.
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i) {
                    x.push_back(x0 + i * g->DX());
                    y.push_back(y0 + j * dy);
                    nodeId.push_back(static_cast<int>(x.size()));
                }
            // Faces are made only for a valid layer and positive steps; otherwise the grid has
            // nodes but no faces.
            if (layer >= 0 && layer < nz && g->DX() > 0 && dy > 0)
                for (int j = 0; j < ny; ++j)
                    for (int i = 0; i < nx; ++i) {
                        const int a = i + (nx + 1) * j;
                        // Counter-clockwise in world coordinates: with nx = 2, cell (0,0) has
                        // nodes 0, 1, 4 and 3.
                        corners.insert(corners.end(), {a, a + 1, a + nx + 2, a + nx + 1});
                        faceStart.push_back(static_cast<int>(corners.size()));
                        // The element index is layer-major, and the id is one more. The loops add
                        // faceElement in increasing order, which FaceOfElement's binary search
                        // relies on.
                        faceElement.push_back(i + nx * (j + ny * layer));
                        faceId.push_back(faceElement.back() + 1);
                    }
        }
    }
    // The extent is taken before the centre nodes are added; those are corner means and lie within
    // it.
    if (!x.empty()) {
        const auto [xMin, xMax] = std::minmax_element(x.begin(), x.end());
        const auto [yMin, yMax] = std::minmax_element(y.begin(), y.end());
        extent = {*xMin, *yMin, *xMax, *yMax};
    }
    // The centres must come before the values, because TakeValues sizes nodeValue to include them
    // and writes their values.
    AddCentres();
    TakeValues(data);
}

void CFemRenderMesh::AddCentres() {
    // -1 marks faces with three corners or fewer, which get no centre node.
    faceCentre.assign(faceElement.size(), -1);
    for (int f = 0; f < FaceCount(); ++f) {
        const int n = CornerCount(f);
        if (n <= 3) continue;
        double cx = 0, cy = 0;
        for (int k = 0; k < n; ++k) {
            cx += x[static_cast<std::size_t>(Corners(f)[k])];
            cy += y[static_cast<std::size_t>(Corners(f)[k])];
        }
        // The centre becomes a new node at the corners' mean position, with id 0.
        faceCentre[static_cast<std::size_t>(f)] = static_cast<int>(x.size());
        x.push_back(cx / n);
        y.push_back(cy / n);
        nodeId.push_back(0);
    }
}

bool CFemRenderMesh::SameGeometry(AData& data, int layer) const {
    // A different layer, or no source at all, never matches. Otherwise the source pointer must be
    // identical and the data must be of the same kind.
    if (layer != m_layer || !m_source) return false;
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data))
        return !m_grid && mesh->SharedMesh().get() == m_source.get();
    if (auto* grid = dynamic_cast<CGridData*>(&data)) return m_grid && grid->Grid().get() == m_source.get();
    return false;
}

void CFemRenderMesh::TakeValues(AData& data) {
    // Everything starts undefined, so any early return leaves NaN.
    faceValue.assign(faceElement.size(), kNaN);
    nodeValue.assign(x.size(), kNaN);
    if (auto* mesh = dynamic_cast<CNodeElementData*>(&data)) {
        std::vector<double> elements(static_cast<std::size_t>(mesh->NumElements()));
        std::vector<double> nodes(static_cast<std::size_t>(mesh->NumNodes()));
        // If either read fails, every value stays NaN.
        if (!mesh->GetNumbers(false, elements, &kNaN) || !mesh->GetNumbers(true, nodes, &kNaN)) return;
        for (std::size_t f = 0; f < faceElement.size(); ++f)
            faceValue[f] = elements[static_cast<std::size_t>(faceElement[f])];
        if (m_layers == 1) {
            // Only the first NumNodes entries are filled; the centre nodes after them get their
            // values at the end.
            std::copy(nodes.begin(), nodes.end(), nodeValue.begin());
        } else {
            // A layer is drawn at its middle height: the mean of its two faces.
            for (std::size_t f = 0; f < faceElement.size(); ++f) {
                const std::span<const int> list = mesh->ElementNodes(faceElement[f]);
                const std::size_t half = list.size() / 2;
                for (std::size_t k = 0; k < half; ++k)
                    nodeValue[static_cast<std::size_t>(list[k])] =
                        (nodes[static_cast<std::size_t>(list[k])] + nodes[static_cast<std::size_t>(list[k + half])]) /
                        2;
            }
        }
    } else if (auto* grid = dynamic_cast<CGridData*>(&data)) {
        const float* values = grid->Data();
        if (!values) return;
        const VornVariant& undefValue = grid->UndefValue();
        const bool hasUndef = !undefValue.IsEmpty();
        // Undefined values are compared as float, the type of the grid data.
        const float undef = hasUndef ? static_cast<float>(undefValue) : 0.0f;
        const std::size_t count = static_cast<std::size_t>(grid->NumElements());
        for (std::size_t f = 0; f < faceElement.size(); ++f) {
            const std::size_t e = static_cast<std::size_t>(faceElement[f]);
            // Cells beyond the data read as the undefined value; without one, that is 0.
            const float v = e < count ? values[e] : undef;
            faceValue[f] = (hasUndef && v == undef) || std::isnan(v) ? kNaN : v;
        }
        // A corner takes the mean of the defined cells around it, so that the
        // shaded fill runs smoothly from cell to cell.
        std::vector<double> sum(x.size(), 0.0);
        std::vector<int> count4(x.size(), 0);
        for (int f = 0; f < FaceCount(); ++f) {
            if (std::isnan(faceValue[static_cast<std::size_t>(f)])) continue;
            for (int k = 0; k < 4; ++k) {
                const std::size_t n = static_cast<std::size_t>(Corners(f)[k]);
                sum[n] += faceValue[static_cast<std::size_t>(f)];
                ++count4[n];
            }
        }
        for (std::size_t n = 0; n < x.size(); ++n)
            if (count4[n] > 0) nodeValue[n] = sum[n] / count4[n];
    }
    // Each centre node takes its face's value, NaN included.
    for (std::size_t f = 0; f < faceCentre.size(); ++f)
        if (faceCentre[f] >= 0) nodeValue[static_cast<std::size_t>(faceCentre[f])] = faceValue[f];
}

int CFemRenderMesh::FaceOfElement(int element) const {
    if (m_grid) {
        // Grid faces are in increasing element order, so a binary search finds the face.
        const auto it = std::lower_bound(faceElement.begin(), faceElement.end(), element);
        return it != faceElement.end() && *it == element ? static_cast<int>(it - faceElement.begin()) : -1;
    }
    // An element of another layer has no face.
    if (element < 0 || element % m_layers != m_layer) return -1;
    // This assumes that every element of the layer made a face; the comparison below returns -1
    // when a skipped element shifted the index.
    const int f = element / m_layers;
    return f < FaceCount() && faceElement[static_cast<std::size_t>(f)] == element ? f : -1;
}

double CFemRenderMesh::ValueInFace(int f, double px, double py) const {
    if (f < 0 || f >= FaceCount() || std::isnan(faceValue[static_cast<std::size_t>(f)])) return kNaN;
    double value = kNaN;
    bool found = false;
    // The first triangle that contains the point gives the value, so a point on a shared edge
    // takes the earlier triangle. A point inside none of them gives NaN.
    ForEachTriangle(f, [&](int i, int j, int k) {
        const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j), d = static_cast<std::size_t>(k);
        if (found || !InTriangle(px, py, x[a], y[a], x[b], y[b], x[d], y[d])) return;
        found = true;
        value = Plane(px, py, x[a], y[a], nodeValue[a], x[b], y[b], nodeValue[b], x[d], y[d], nodeValue[d]);
    });
    return value;
}

const std::vector<std::pair<int, int>>& CFemRenderMesh::Boundary() {
    // The boundary is built on the first call and cached; later changes to corners are not seen.
    if (m_boundaryMade) return m_boundary;
    m_boundaryMade = true;
    // Every edge as one sorted key; an edge that occurs once is on the boundary.
    std::vector<std::uint64_t> edges;
    edges.reserve(corners.size());
    for (int f = 0; f < FaceCount(); ++f) {
        const int* c = Corners(f);
        const int n = CornerCount(f);
        for (int k = 0; k < n; ++k) {
            const auto a = static_cast<std::uint32_t>(c[k]), b = static_cast<std::uint32_t>(c[(k + 1) % n]);
            // The smaller index goes in the high half, so both directions of an edge give one key:
            // edge 5-3 becomes (3 << 32) | 5.
            edges.push_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i]) ++j;
        // An edge found only once belongs to a single face. The pairs come out ordered by key, as
        // (smaller, larger), not in face winding.
        if (j == i + 1)
            m_boundary.emplace_back(static_cast<int>(edges[i] >> 32), static_cast<int>(edges[i] & 0xffffffffu));
        i = j;
    }
    return m_boundary;
}

} // namespace Vorn
