/*
 * Describes a finite-element mesh whose node columns and index lists sit in a CShared block behind
 * a shared_ptr, while the node heights and element records belong to each instance. Derived data
 * is built lazily. Transpose builds node-to-element lists and BuildElements builds per-element
 * boxes and centres. Each takes a mutex, rechecks its flag and publishes with a release store.
 * Element codes have a fixed meaning: an empty list means the records were given and are
 * authoritative, while a non-empty list means records are made from the codes. The bounding
 * rectangle is computed once in each constructor.
 */
#include "model/CFEMInfo.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn {

namespace {

// Smallest and largest value of a column (n > 0) in one pass, four values at
// a time where the processor has SSE2 (the compiler does not vectorise a
// minimum of doubles by itself). A value lowers the minimum when it is
// smaller and raises the maximum when it is larger, as the scalar rule says.
void Extent(const double* v, std::size_t n, double& lo, double& hi) {
    double l = v[0], h = v[0];
    std::size_t i = 1;
#if defined(__SSE2__)
    // With i starting at 1, n >= 5 guarantees at least one full block of four; for example, n = 10
    // covers indices 1 to 8 in blocks and leaves index 9 to the tail loop.
    if (n >= 5) {
        // Seeding all four lanes with v[0] is harmless because v[0] already bounds the range.
        __m128d l0 = _mm_set1_pd(v[0]), l1 = l0, h0 = l0, h1 = l0;
        for (; i + 4 <= n; i += 4) {
            const __m128d a = _mm_loadu_pd(v + i), b = _mm_loadu_pd(v + i + 2);
            // The new value is the first operand, so it replaces the lane only when it compares
            // smaller (or larger). A NaN therefore never enters, just as in the scalar loop below.
            l0 = _mm_min_pd(a, l0), l1 = _mm_min_pd(b, l1);
            h0 = _mm_max_pd(a, h0), h1 = _mm_max_pd(b, h1);
        }
        double ls[2], hs[2];
        _mm_storeu_pd(ls, _mm_min_pd(l0, l1));
        _mm_storeu_pd(hs, _mm_max_pd(h0, h1));
        l = std::min(ls[0], ls[1]);
        h = std::max(hs[0], hs[1]);
    }
#endif
    // Handles the 0 to 3 leftover values, or everything from index 1 when n < 5 or SSE2 is absent.
    for (; i < n; ++i) {
        l = v[i] < l ? v[i] : l;
        h = v[i] > h ? v[i] : h;
    }
    lo = l;
    hi = h;
}

// The column itself when some value is not 0, else nothing.
template <typename Column> Column UnlessAllZero(Column column) {
    // Returning an empty column stands for "all zero"; readers treat an empty z as height 0 and
    // skip its extent.
    if (std::all_of(column.begin(), column.end(), [](auto v) { return v == 0; })) return {};
    return column;
}

} // namespace

// The flag is rechecked under the lock, so concurrent callers transpose only once.
void CFEMInfo::CShared::Transpose() const {
    const std::lock_guard<std::mutex> lock(mutex);
    if (ready.load(std::memory_order_relaxed)) return;
    nodeElements = elementNodes.Transposed(static_cast<int>(x.size()));
    ready.store(true, std::memory_order_release);
}

// Built from full records. Element codes stay empty, so ElementCode and ElementId read the given
// records. Both lazily built structures arrive complete, so both flags start out ready.
CFEMInfo::CFEMInfo(std::vector<CElementDescription> elements, std::vector<CNodeDescription> nodes,
                   CIndexLists elementNodes, CIndexLists nodeElements, int layers)
    : m_elementCount(static_cast<int>(elements.size())), m_layers(layers), m_elements(std::move(elements)) {
    auto shared = std::make_shared<CShared>();
    const std::size_t count = nodes.size();
    shared->x.resize(count);
    shared->y.resize(count);
    CDoubleArray z(count);
    CIntArray codes(count), ids(count);
    bool positional = true;
    for (std::size_t n = 0; n < count; ++n) {
        const CNodeDescription& d = nodes[n];
        shared->x[n] = d.x;
        shared->y[n] = d.y;
        z[n] = d.z;
        codes[n] = d.code;
        ids[n] = d.id;
        // Ids 1,2,3 at positions 0,1,2 are positional and are not stored; ids 1,3,4 are kept.
        positional &= d.id == static_cast<int>(n) + 1;
    }
    shared->nodeCodes = UnlessAllZero(std::move(codes));
    if (!positional) shared->nodeIds = std::move(ids);
    m_z = UnlessAllZero(std::move(z));
    shared->elementNodes = std::move(elementNodes);
    shared->nodeElements = std::move(nodeElements);
    shared->ready.store(true, std::memory_order_relaxed);
    m_shared = std::move(shared);
    m_elementsReady.store(true, std::memory_order_relaxed);
    ComputeBounds();
}

// Built from columns. Element records and node-to-element lists are left unbuilt until first use.
CFEMInfo::CFEMInfo(CNodeColumns nodes, std::vector<int> elementCodes, CIndexLists elementNodes, int layers)
    : m_z(std::move(nodes.z)), m_elementCount(static_cast<int>(elementNodes.size())), m_layers(layers) {
    auto shared = std::make_shared<CShared>();
    const std::size_t count = nodes.x.size();
    shared->x = std::move(nodes.x);
    shared->y = std::move(nodes.y);
    shared->nodeCodes = std::move(nodes.codes);
    // A column of another length than x reads as 0 beyond its end.
    if (shared->y.size() != count) shared->y.resize(count);
    if (!shared->nodeCodes.empty() && shared->nodeCodes.size() != count) shared->nodeCodes.resize(count);
    if (!m_z.empty() && m_z.size() != count) m_z.resize(count);
    // A one-entry list gives every element that code. Keeping the list non-empty marks the records
    // as made from codes, so {0} stands in when no codes are given.
    shared->elementCodes = elementCodes.empty() ? std::vector<int>{0} : std::move(elementCodes);
    shared->elementNodes = std::move(elementNodes);
    m_shared = std::move(shared);
    ComputeBounds();
}

// Shares the columns of another instance. When that instance's records were given (no codes), they
// are recomputed in place from this instance's heights.
CFEMInfo::CFEMInfo(std::shared_ptr<const CShared> shared, CDoubleArray z,
                   std::vector<CElementDescription> elements, int elementCount, int layers)
    : m_shared(std::move(shared)), m_z(std::move(z)), m_elementCount(elementCount), m_layers(layers),
      m_elements(std::move(elements)), m_recompute(m_shared->elementCodes.empty()) {
    ComputeBounds();
}

// An empty mesh keeps the default rectangle. The z bounds are taken only when a z column exists.
void CFEMInfo::ComputeBounds() {
    const std::size_t n = m_shared->x.size();
    if (n == 0) return;
    CCoordinate lo, hi;
    Extent(m_shared->x.data(), n, lo.x, hi.x);
    Extent(m_shared->y.data(), n, lo.y, hi.y);
    if (!m_z.empty()) Extent(m_z.data(), n, lo.z, hi.z);
    m_boundingRect = CRectangle(lo, hi);
}

void CFEMInfo::BuildElements() const {
    const std::lock_guard<std::mutex> lock(m_elementsMutex);
    if (m_elementsReady.load(std::memory_order_relaxed)) return;
    const auto count = static_cast<std::size_t>(m_elementCount);
    // Made from the codes, one record after the other; given records are
    // recomputed in place.
    const bool made = !m_recompute;
    if (made) m_elements.reserve(count);
    const CIndexLists& lists = m_shared->elementNodes;
    const double* xs = m_shared->x.data();
    const double* ys = m_shared->y.data();
    const double* zs = m_z.empty() ? nullptr : m_z.data();
    const std::size_t nodeCount = m_shared->x.size();
    for (std::size_t e = 0; e < count; ++e) {
        CElementDescription record;
        // A made record is filled and appended, while a given record is updated in place and keeps
        // its code and id.
        CElementDescription& d = made ? record : m_elements[e];
        if (made) {
            d.code = ElementCode(static_cast<int>(e));
            d.id = static_cast<int>(e) + 1;
        }
        double lx = 0, ly = 0, lz = 0, hx = 0, hy = 0, hz = 0, sx = 0, sy = 0, sz = 0;
        int used = 0;
        // An element without a list, or a node index outside the columns, contributes nothing.
        for (int n : e < lists.size() ? lists[e] : std::span<const int>()) {
            if (n < 0 || static_cast<std::size_t>(n) >= nodeCount) continue;
            const double x = xs[n], y = ys[n], z = zs ? zs[n] : 0.0;
            if (used++ == 0) {
                lx = hx = x, ly = hy = y, lz = hz = z;
            } else {
                lx = std::min(lx, x), ly = std::min(ly, y), lz = std::min(lz, z);
                hx = std::max(hx, x), hy = std::max(hy, y), hz = std::max(hz, z);
            }
            sx += x, sy += y, sz += z;
        }
        // For example, nodes (0,0), (2,0) and (0,2) give corners (0,0) and (2,2) and centre (2/3,
        // 2/3). An element with no usable node keeps the corners and centre it already had.
        if (used > 0) {
            d.minCorner = CCoordinate(lx, ly, lz);
            d.maxCorner = CCoordinate(hx, hy, hz);
            d.centre = CCoordinate(sx / used, sy / used, sz / used);
        }
        if (made) m_elements.push_back(record);
    }
    m_elementsReady.store(true, std::memory_order_release);
}

int CFEMInfo::ElementCode(int e) const {
    const std::vector<int>& codes = m_shared->elementCodes;
    const auto i = static_cast<std::size_t>(e);
    if (codes.empty()) return m_elements[i].code;
    // Past the end of a multi-entry list the code is 0.
    return codes.size() == 1 ? codes[0] : i < codes.size() ? codes[i] : 0;
}

int CFEMInfo::ElementId(int e) const {
    return m_shared->elementCodes.empty() ? m_elements[static_cast<std::size_t>(e)].id : e + 1;
}

// Copies the shared columns so the clone shares nothing. Node-to-element lists are copied only
// when already built, and otherwise the clone transposes on demand.
CFEMInfo* CFEMInfo::Clone(bool) {
    auto copy = std::make_shared<CShared>();
    const CShared& from = *m_shared;
    copy->x = from.x;
    copy->y = from.y;
    copy->nodeCodes = from.nodeCodes;
    copy->nodeIds = from.nodeIds;
    copy->elementCodes = from.elementCodes;
    copy->elementNodes = from.elementNodes;
    if (from.ready.load(std::memory_order_acquire)) {
        copy->nodeElements = from.nodeElements;
        copy->ready.store(true, std::memory_order_relaxed);
    }
    std::vector<CElementDescription> elements;
    // Only given records are copied, since records made from codes are rebuilt by the clone.
    if (from.elementCodes.empty()) elements = Elements();
    auto* clone = new CFEMInfo(std::move(copy), m_z, std::move(elements), m_elementCount, m_layers);
    // Given records stay as given.
    if (from.elementCodes.empty()) {
        clone->m_recompute = false;
        clone->m_elementsReady.store(true, std::memory_order_relaxed);
    }
    return clone;
}

CSmartPtr<CFEMInfo> CFEMInfo::WithNodeHeights(std::span<const float> z) const {
    CDoubleArray heights(m_shared->x.size(), 0.0);
    // Heights beyond the node count are ignored and missing ones stay 0. The column is never
    // empty, so z always counts.
    for (std::size_t i = 0; i < heights.size() && i < z.size(); ++i) heights[i] = z[i];
    // Given records are copied as they stand and recomputed from the new
    // heights on first use.
    std::vector<CElementDescription> elements;
    if (m_shared->elementCodes.empty()) {
        // This is the mutex BuildElements holds while it writes the records.
        const std::lock_guard<std::mutex> lock(m_elementsMutex);
        elements = m_elements;
    }
    return new CFEMInfo(m_shared, std::move(heights), std::move(elements), m_elementCount, m_layers);
}

std::size_t CFEMInfo::MemoryBytes() const {
    const CShared& s = *m_shared;
    // Shared columns are counted in full even when other instances share them.
    std::size_t bytes = (s.x.capacity() + s.y.capacity() + m_z.capacity()) * sizeof(double) +
                        (s.nodeCodes.capacity() + s.nodeIds.capacity() + s.elementCodes.capacity()) * sizeof(int) +
                        s.elementNodes.MemoryBytes();
    // The acquire load pairs with Transpose's release store.
    if (s.ready.load(std::memory_order_acquire)) bytes += s.nodeElements.MemoryBytes();
    // Records made from codes count once they are made.
    if (s.elementCodes.empty() || m_elementsReady.load(std::memory_order_acquire))
        bytes += m_elements.capacity() * sizeof(CElementDescription);
    return bytes;
}

} // namespace Vorn
