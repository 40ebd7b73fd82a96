/*
 * Interpolates a finite-element data object at a point, and fills its undefined values.
 * Interpolate converts the point into the data's projection when both sides have a cartography. It
 * then finds the element through Locate. A 3D element interpolates itself; any other element goes
 * to EnhTriangularInterpolation, which builds small triangles around the element centre from
 * Neighbour and Number. Neighbour caches adjacency in m_neighbours, sized from the element count
 * on first use. InterpolateUndef does not use that path: it derives all values, then replaces each
 * undefined one by an inverse-distance average, computed in parallel with OpenMP.
 */
#include "spatial/CFEMInterpolator.h"

#include "model/CSpatialDef.h"
#include "spatial/AElement.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMElementFinder.h"
#include "spatial/TriangularInterpolation.h"
#include "vuzude/CVuZudeography.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vorn {

CFEMInterpolator::CFEMInterpolator(CFEMData& data) : CFEMInterpolator(data, data.GetElementFinder()) {}

// m_meshFinder is null unless the finder's dynamic type is CFEMElementFinder. The undefined value
// is read once and kept as a double, so later changes to the data's undefined value are not seen.
CFEMInterpolator::CFEMInterpolator(CFEMData& data, CSmartPtr<CElementFinder> finder)
    : m_data(&data), m_finder(finder), m_meshFinder(dynamic_cast<CFEMElementFinder*>(finder.get())),
      m_undefined(static_cast<double>(data.UndefValue())) {}

double CFEMInterpolator::TriangularInterpolation(double x, double y, double x1, double x2, double x3, double y1,
                                                 double y2, double y3, double q1, double q2, double q3, double undef) {
    return Vorn::TriangularInterpolation(x, y, x1, x2, x3, y1, y2, y3, q1, q2, q3, undef);
}

double CFEMInterpolator::TriangularInterpolation(double x, double y, const Corner* const* c) const {
    // The corners are unpacked as all x, then all y, then all values, which is the parameter order
    // of the static overload.
    return Vorn::TriangularInterpolation(x, y, c[0]->x, c[1]->x, c[2]->x, c[0]->y, c[1]->y, c[2]->y, c[0]->value,
                                         c[1]->value, c[2]->value, m_undefined);
}

double CFEMInterpolator::Number(bool nodes, int i) const {
    const CValueColumn& column = m_data->Column(nodes);
    const std::uint8_t state = column.State(static_cast<std::size_t>(i));
    // Fast path: a stored, defined, numeric entry is read straight from the column. An empty or
    // undefined entry, or one of another kind, falls through to the variant read below.
    if (state != CValueColumn::kEmpty && !(state & CValueColumn::kUndef) && CValueColumn::IsNumeric(state))
        return column.Number(static_cast<std::size_t>(i));
    // Derived on reading, or of another kind.
    const VornVariant v = nodes ? m_data->NodeValue(i) : m_data->ElementValue(i);
    // An undefined variant becomes m_undefined, so callers see one undefined number whatever the
    // stored form.
    return v.IsUndef() ? m_undefined : static_cast<double>(v);
}

int CFEMInterpolator::Locate(double x, double y, double z) {
    // A mesh finder returns a 0-based index directly. Otherwise the element's Id is taken as
    // 1-based, so Id 7 gives index 6; -1 means not found.
    if (m_meshFinder) return m_meshFinder->FindIndex(x, y, z);
    AElement* e = m_finder ? m_finder->FindElement(x, y, z) : nullptr;
    return e ? e->Id() - 1 : -1;
}

double CFEMInterpolator::Interpolate(double x, double y, double z, CVuZudeography* cartography) {
    // With either cartography missing, x and y are used unconverted.
    if (cartography) {
        CSmartPtr<CSpatialDef> def = m_data->SpatialDef();
        const CVuZudeography* own = def ? def->GetCartography() : nullptr;
        if (own) {
            try {
                own->ConvertFrom(*cartography, x, y);
            } catch (const CString&) {
                return m_undefined; // no such point in the data's projection
            }
        }
    }
    const int element = Locate(x, y, z);
    // Rejects -1 for not found, and any index a finder reports outside the data's element range.
    if (element < 0 || element >= m_data->NumElements()) return m_undefined;
    // Only 3D elements reach AElement::Interpolate; every other element uses the centre-based
    // triangles.
    if (!m_data->ElementIs3D(element)) return EnhTriangularInterpolation(x, y, element);
    const AElement* prism = m_data->ElementAt(element);
    const VornVariant v = prism ? prism->Interpolate(x, y, z) : VornVariant();
    // A null element, or an empty or undefined result, all give m_undefined.
    return v.IsUndef() || v.IsEmpty() ? m_undefined : static_cast<double>(v);
}

int CFEMInterpolator::Neighbour(int e, std::size_t edge, int a, int b) {
    constexpr int kUnknown = -2;
    // The cache is sized lazily with kEdges slots per element, all -2; for example, 100 elements
    // give 400 slots. Because -2 differs from -1, a boundary edge found to have no neighbour is
    // cached too. Edges with index kEdges or above get no slot and are searched on each call.
    if (m_neighbours.empty()) m_neighbours.assign(static_cast<std::size_t>(m_data->NumElements()) * kEdges, kUnknown);
    int* known = edge < kEdges ? &m_neighbours[static_cast<std::size_t>(e) * kEdges + edge] : nullptr;
    if (known && *known != kUnknown) return *known;
    // The first element other than e, in a's list, that also uses b.
    int neighbour = -1;
    const std::span<const int> ofB = m_data->NodeElements(b);
    // The cost is the product of the two list lengths, and the result depends on the order of a's
    // list.
    for (int candidate : m_data->NodeElements(a)) {
        if (candidate == e) continue;
        for (int other : ofB)
            if (other == candidate) {
                neighbour = candidate;
                break;
            }
        if (neighbour >= 0) break;
    }
    if (known) *known = neighbour;
    return neighbour;
}

double CFEMInterpolator::EnhTriangularInterpolation(double x, double y, int e) {
    // The element's own value sits at its centre. It is also the result when the point lies in
    // none of the triangles, for example outside the element, or only near skipped edges.
    const double own = Number(false, e);
    const CCoordinate centre = m_data->ElementCentre(e);
    const Corner middle{centre.x, centre.y, own};
    const std::span<const int> nodes = m_data->ElementNodes(e);
    const std::size_t n = nodes.size();
    const int nodeCount = m_data->NumNodes();
    for (std::size_t i = 0; i < n; ++i) {
        // Edge i runs from node i to node i+1, wrapping, so nodes 0-1-2 give edges (0,1), (1,2)
        // and (2,0).
        const int a = nodes[i], b = nodes[(i + 1) % n];
        // An edge with an out-of-range node index is skipped, so its triangles are never tried.
        if (a < 0 || a >= nodeCount || b < 0 || b >= nodeCount) continue;
        const int neighbour = Neighbour(e, i, a, b);
        const CCoordinate ca = m_data->NodeCoordinate(a), cb = m_data->NodeCoordinate(b);
        // This is the default for a boundary edge; it is replaced below when a neighbour exists.
        Corner across{(ca.x + cb.x) / 2, (ca.y + cb.y) / 2, own};
        if (neighbour >= 0) {
            const CCoordinate c = m_data->ElementCentre(neighbour);
            across = {c.x, c.y, Number(false, neighbour)};
        }
        // Each edge gives two triangles, one per end. The first triangle that contains the point
        // wins, so a point on a shared side takes the earlier triangle.
        for (const CCoordinate* end : {&ca, &cb}) {
            const CCoordinate p0(middle.x, middle.y), p1(across.x, across.y);
            const CCoordinate* triangle[3] = {&p0, &p1, end};
            if (!AElement::Contains(triangle, x, y)) continue;
            // Only the edge end carries a node value; the other two corners carry element values.
            const Corner corner{end->x, end->y, Number(true, end == &ca ? a : b)};
            const Corner* corners[3] = {&middle, &across, &corner};
            return TriangularInterpolation(x, y, corners);
        }
    }
    return own;
}

int CFEMInterpolator::InterpolateUndef() {
    // The values are filled on whichever kind carries them. DeriveAll runs first, so the scan
    // below sees the values after derivation.
    const bool nodes = m_data->DataCarrier() == Nodes;
    m_data->DeriveAll(nodes);
    const CValueColumn& column = m_data->Column(nodes);
    const int count = static_cast<int>(column.size());
    // Defined values with their positions, apart, so that the sums below run
    // over plain arrays.
    std::vector<double> xs, ys, vs;
    std::vector<int> undefined;
    std::vector<CCoordinate> at;
    for (int i = 0; i < count; ++i) {
        const CCoordinate c = nodes ? m_data->NodeCoordinate(i) : m_data->ElementCentre(i);
        // Undefined positions keep their coordinates in `at`. Defined ones feed xs, ys and vs in
        // step, so index p means the same point in all three.
        if (m_data->StoredValue(nodes, i).IsUndef()) {
            undefined.push_back(i);
            at.push_back(c);
            continue;
        }
        xs.push_back(c.x);
        ys.push_back(c.y);
        vs.push_back(Number(nodes, i));
    }
    // With nothing to fill the result is 0. With no defined value nothing can be averaged, so
    // every undefined value stays and their count is returned.
    if (undefined.empty()) return 0;
    if (vs.empty()) return static_cast<int>(undefined.size());

    const std::ptrdiff_t defined = static_cast<std::ptrdiff_t>(vs.size());
    const std::ptrdiff_t wanted = static_cast<std::ptrdiff_t>(undefined.size());
    std::vector<double> filled(undefined.size());
    // Plain pointers: the loop below then reads the arrays as vectors.
    const double* const px = xs.data();
    const double* const py = ys.data();
    const double* const pv = vs.data();
    const CCoordinate* const pat = at.data();
    double* const pfilled = filled.data();
    // Every undefined value is a sum over all defined ones. The undefined
    // values are shared between the threads in groups; a group runs through
    // the defined ones a stretch at a time, so that each stretch is read from
    // memory once for the whole group and then from the cache.
    constexpr std::ptrdiff_t kGroup = 16, kStretch = 4096;
#pragma omp parallel for schedule(dynamic, 1)
    // Each iteration handles up to 16 undefined values, and the threads take groups one at a time.
    // For example, 40 undefined values give groups starting at 0, 16 and 32, the last of 8.
    for (std::ptrdiff_t first = 0; first < wanted; first += kGroup) {
        const std::ptrdiff_t group = std::min(kGroup, wanted - first);
        // One pair of sums per undefined value in the group, private to the thread running it.
        double sw[kGroup] = {}, swv[kGroup] = {};
        for (std::ptrdiff_t from = 0; from < defined; from += kStretch) {
            const std::ptrdiff_t to = std::min(defined, from + kStretch);
            for (std::ptrdiff_t k = 0; k < group; ++k) {
                const double cx = pat[first + k].x, cy = pat[first + k].y;
                double a = 0.0, b = 0.0;
#pragma omp simd reduction(+ : a, b)
                for (std::ptrdiff_t p = from; p < to; ++p) {
                    const double dx = cx - px[p], dy = cy - py[p];
                    // At distance 0, or at distances small enough to overflow, w is infinite. The
                    // sums then become inf or NaN, which the isfinite test below catches.
                    const double w = 1.0 / (dx * dx + dy * dy);
                    a += w;
                    b += w * pv[p];
                }
                sw[k] += a;
                swv[k] += b;
            }
        }
        for (std::ptrdiff_t k = 0; k < group; ++k) {
            const std::ptrdiff_t u = first + k;
            // A finite weight sum gives the weighted mean. For example, value 2 at distance 1 and
            // value 4 at distance 2 give (2·1 + 4·0.25) / (1 + 0.25) = 2.4.
            if (std::isfinite(sw[k])) {
                pfilled[u] = swv[k] / sw[k];
                continue;
            }
            // Defined values at the very position: their mean. Points so
            // close that the weights overflow: the nearest one's value.
            const double cx = pat[u].x, cy = pat[u].y;
            double sum = 0.0, nearest = 0.0, nearestDistance = INFINITY;
            int same = 0;
            for (std::ptrdiff_t p = 0; p < defined; ++p) {
                const double dx = cx - px[p], dy = cy - py[p], d = dx * dx + dy * dy;
                if (d == 0.0) {
                    sum += pv[p];
                    ++same;
                } else if (d < nearestDistance) {
                    nearestDistance = d;
                    nearest = pv[p];
                }
            }
            // `same` counts the coincident points. When it is nonzero their mean is used,
            // otherwise the value of the nearest non-coincident point.
            pfilled[u] = same ? sum / same : nearest;
        }
    }
    // Results are written back serially after the parallel loop, so inside it the data object is
    // only read.
    for (std::size_t u = 0; u < undefined.size(); ++u) {
        if (nodes) m_data->SetNodeValue(undefined[u], VornVariant(filled[u]));
        else m_data->SetElementValue(undefined[u], VornVariant(filled[u]));
    }
    // Every undefined value received a number, so none is left undefined.
    return 0;
}

} // namespace Vorn
