#include "spatial/CFEMElementFinder.h"

#include "spatial/AElement.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace Vorn {

// ---- the tree ----

CFEMElementFinder::_Tree::_Tree(const CRectangle& rectangle) {
    m_nodes.emplace_back();
    m_nodes[0].rectangle = rectangle;
}

bool CFEMElementFinder::_Tree::Overlaps(const Node& node, double minX, double maxX, double minY,
                                        double maxY) const {
    const CRectangle& n = node.rectangle;
    const CRectangle& root = m_nodes[0].rectangle;
    if (maxX < n.Min().x || minX > n.Max().x || maxY < n.Min().y || minY > n.Max().y) return false;
    // Touching an upper border only: searched in the neighbour beyond it.
    if (minX == n.Max().x && n.Max().x < root.Max().x) return false;
    if (minY == n.Max().y && n.Max().y < root.Max().y) return false;
    return true;
}

void CFEMElementFinder::_Tree::AddElement(int element, const CRectangle& r) {
    const Entry entry{r.Min().x, r.Max().x, r.Min().y, r.Max().y, element};
    std::vector<std::size_t> pending{0};
    while (!pending.empty()) {
        const std::size_t n = pending.back();
        pending.pop_back();
        if (!Overlaps(m_nodes[n], entry.minX, entry.maxX, entry.minY, entry.maxY)) continue;
        if (m_nodes[n].children < 0 && m_nodes[n].count >= m_nodes[n].splitAt && m_nodes[n].depth < kMaxDepth)
            Split(n);
        Node& node = m_nodes[n];
        if (node.children >= 0) {
            for (int c = 3; c >= 0; --c) pending.push_back(static_cast<std::size_t>(node.children + c));
            continue;
        }
        if (node.elements.empty()) node.elements.reserve(kMaxElements);
        node.elements.push_back(entry);
        ++node.count;
    }
}

void CFEMElementFinder::_Tree::Split(std::size_t n) {
    const CRectangle r = m_nodes[n].rectangle;
    const double mx = (r.Min().x + r.Max().x) / 2, my = (r.Min().y + r.Max().y) / 2;
    Node children[4];
    children[0].rectangle = CRectangle(r.Min().x, r.Min().y, mx, my);
    children[1].rectangle = CRectangle(mx, r.Min().y, r.Max().x, my);
    children[2].rectangle = CRectangle(r.Min().x, my, mx, r.Max().y);
    children[3].rectangle = CRectangle(mx, my, r.Max().x, r.Max().y);
    const std::size_t count = m_nodes[n].elements.size();
    std::size_t held = 0;
    for (Node& child : children) {
        child.depth = m_nodes[n].depth + 1;
        for (const Entry& e : m_nodes[n].elements)
            if (Overlaps(child, e.minX, e.maxX, e.minY, e.maxY)) child.elements.push_back(e);
        child.count = static_cast<int>(child.elements.size());
        held += child.elements.size();
    }
    // Elements that reach one and a half children or more on average: they
    // are about as large as the node or cover a strip of it, and smaller
    // nodes would mostly hold them again.
    if (2 * held >= 3 * count) {
        m_nodes[n].splitAt = 2 * m_nodes[n].count;
        return;
    }
    const int first = static_cast<int>(m_nodes.size());
    for (Node& child : children) m_nodes.push_back(std::move(child));
    Node& node = m_nodes[n];
    std::vector<Entry>().swap(node.elements);
    node.count = -1;
    node.children = first;
}

std::size_t CFEMElementFinder::_Tree::MemoryBytes() const {
    std::size_t bytes = m_nodes.capacity() * sizeof(Node);
    for (const Node& n : m_nodes) bytes += n.elements.capacity() * sizeof(Entry);
    return bytes;
}

// ---- the finder ----

namespace {

// The grid's cell at v: the i with lines[i] <= v < lines[i + 1], the last
// cell taking its upper line too, as the tree's descent chooses. The guess
// from the scale is corrected against the lines, which are rounded midpoints.
int CellOf(const std::vector<double>& lines, double scale, double v) {
    const int last = static_cast<int>(lines.size()) - 2;
    const double guess = (v - lines[0]) * scale;
    int i = guess >= last ? last : guess > 0 ? static_cast<int>(guess) : 0;
    while (i > 0 && v < lines[static_cast<std::size_t>(i)]) --i;
    while (i < last && v >= lines[static_cast<std::size_t>(i) + 1]) ++i;
    return i;
}

// The lines of the tree's nodes `levels` splits below the root, from min to
// max: every split halves a node at its centre, computed as the tree does.
std::vector<double> Lines(double min, double max, int levels) {
    std::vector<double> lines{min, max};
    for (int l = 0; l < levels; ++l) {
        std::vector<double> finer;
        finer.reserve(2 * lines.size() - 1);
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            finer.push_back(lines[i]);
            finer.push_back((lines[i] + lines[i + 1]) / 2);
        }
        finer.push_back(lines.back());
        lines.swap(finer);
    }
    return lines;
}

// Steps across a packed leaf: its width is 250 steps, from -125. The step
// of a coordinate never decreases as the coordinate grows (every operation
// rounds monotonically), so a bound's step and a point's step compare as
// the bound and the point do, or are equal.
constexpr double kSteps = 250, kStepLimit = 127;
std::int8_t Step(double offset, double scale) {
    const double s = offset * scale - kSteps / 2;
    return static_cast<std::int8_t>(s >= kStepLimit ? kStepLimit : s > -kStepLimit ? s : -kStepLimit);
}
double StepScale(double width) {
    const double scale = kSteps / width;
    return width > 0 && std::isfinite(scale) ? scale : 0;
}

} // namespace

// A piece of the tree being packed: a node's rectangle, depth and elements.
struct CFEMElementFinder::Part {
    CRectangle rectangle;
    int depth;
    std::vector<_Tree::Entry> entries;
};

CFEMElementFinder::CFEMElementFinder(CFEMData& data)
    : m_root(data.BoundingRect()), m_layerCount(data.NumLayers()), m_data(&data) {
    m_step = data.NumDim() == 3 ? std::max(m_layerCount, 1) : 1;
    _Tree tree(m_root);
    const int elements = data.NumElements();
    for (int i = 0; i < elements; i += m_step) tree.AddElement(i, data.ElementRectangle(i));
    Pack(tree, data);
}

void CFEMElementFinder::Pack(const _Tree& tree, const CFEMData& data) {
    const std::vector<_Tree::Node>& nodes = tree.Nodes();
    std::size_t entries = 0;
    for (const _Tree::Node& n : nodes) entries += n.elements.size();
    // About one cell per packed leaf, at most 1024 a side.
    int levels = 0;
    while (levels < 10 && (std::size_t{1} << (2 * levels)) * kPackedLeaf < entries) ++levels;
    const int side = 1 << levels;
    m_levels = levels;
    for (int d = 0; d < _Tree::kMaxDepth; ++d) {
        m_stepScaleX.push_back(StepScale(std::ldexp(m_root.Width(), -d)));
        m_stepScaleY.push_back(StepScale(std::ldexp(m_root.Height(), -d)));
    }
    m_linesX = Lines(m_root.Min().x, m_root.Max().x, levels);
    m_linesY = Lines(m_root.Min().y, m_root.Max().y, levels);
    m_scaleX = m_root.Width() > 0 ? side / m_root.Width() : 0;
    m_scaleY = m_root.Height() > 0 ? side / m_root.Height() : 0;
    m_grid.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), Ref{0, 0});
    // The first blocks are the cells' own places, for a cell that is a leaf
    // of one block: a search fetches it while it reads the cell.
    m_blocks.resize(m_grid.size());

    // Splits a packed leaf as the tree would, when its elements are more
    // than kPackedLeaf and its children would hold fewer than twice as many
    // (or always, when `always`).
    auto split = [this](const Part& p, Part (&children)[4], bool always = false) {
        if (!always && (static_cast<int>(p.entries.size()) <= kPackedLeaf || p.depth >= _Tree::kMaxDepth))
            return false;
        const CRectangle& r = p.rectangle;
        CCoordinate c;
        r.GetCenter(c);
        children[0].rectangle = CRectangle(r.Min().x, r.Min().y, c.x, c.y);
        children[1].rectangle = CRectangle(c.x, r.Min().y, r.Max().x, c.y);
        children[2].rectangle = CRectangle(r.Min().x, c.y, c.x, r.Max().y);
        children[3].rectangle = CRectangle(c.x, c.y, r.Max().x, r.Max().y);
        std::size_t held = 0;
        for (Part& child : children) {
            const CRectangle& n = child.rectangle;
            child.depth = p.depth + 1;
            // As the tree's overlap: touching only an inner upper border is
            // not overlapping.
            for (const _Tree::Entry& e : p.entries)
                if (!(e.maxX < n.Min().x || e.minX > n.Max().x || e.maxY < n.Min().y || e.minY > n.Max().y ||
                      (e.minX == n.Max().x && n.Max().x < m_root.Max().x) ||
                      (e.minY == n.Max().y && n.Max().y < m_root.Max().y)))
                    child.entries.push_back(e);
            held += child.entries.size();
        }
        return always || held < 2 * p.entries.size();
    };
    auto asPart = [](const _Tree::Node& n) { return Part{n.rectangle, n.depth, n.elements}; };

    // Faces get their places as the packed leaves, in the grid's order,
    // first hold their elements.
    std::vector<int> faceOf(static_cast<std::size_t>((data.NumElements() + m_step - 1) / m_step), -1);
    m_faces.reserve(faceOf.size());
    m_faceElements.reserve(faceOf.size());
    auto face = [&](int element) {
        int& f = faceOf[static_cast<std::size_t>(element / m_step)];
        if (f >= 0) return f;
        f = static_cast<int>(m_faces.size());
        Face corners;
        const std::span<const int> list = data.ElementNodes(element);
        const std::size_t n = data.ElementIs3D(element) ? list.size() / 2 : list.size();
        for (std::size_t k = 0; k < 4; ++k) {
            const bool corner = k < n && list[k] >= 0 && list[k] < data.NumNodes();
            const CCoordinate c = corner ? data.NodeCoordinate(list[k]) : CCoordinate(NAN, NAN);
            corners.x[k] = c.x;
            corners.y[k] = c.y;
        }
        m_faces.push_back(corners);
        m_faceElements.push_back(element);
        return f;
    };
    // A packed leaf, or a split node and what lies below it. A leaf of one
    // block goes into the place `at` when one is given.
    auto packPart = [&](auto& self, const Part& p, std::ptrdiff_t at = -1) -> Ref {
        Part children[4];
        if (split(p, children)) {
            const std::size_t node = m_nodes.size();
            CCoordinate c;
            p.rectangle.GetCenter(c);
            m_nodes.push_back({c.x, c.y, {}});
            for (int i = 0; i < 4; ++i) {
                const Ref child = self(self, children[i]);
                m_nodes[node].child[i] = child;
            }
            return Ref{static_cast<int>(node), -1};
        }
        const bool placed = at >= 0 && p.entries.size() <= 16;
        const std::ptrdiff_t first = placed ? at : static_cast<std::ptrdiff_t>(m_blocks.size());
        if (!placed) m_blocks.resize(m_blocks.size() + (p.entries.size() + 15) / 16);
        const Ref ref{static_cast<int>(first), static_cast<int>(p.entries.size())};
        const double x0 = p.rectangle.Min().x, y0 = p.rectangle.Min().y;
        const double sx = m_stepScaleX[static_cast<std::size_t>(p.depth - 1)];
        const double sy = m_stepScaleY[static_cast<std::size_t>(p.depth - 1)];
        for (std::size_t k = 0; k < p.entries.size(); k += 16) {
            Block& b = m_blocks[static_cast<std::size_t>(first) + k / 16];
            for (std::size_t i = 0; i < 16; ++i) {
                const bool used = k + i < p.entries.size();
                const _Tree::Entry& e = p.entries[used ? k + i : k];
                b.minX[i] = used ? Step(e.minX - x0, sx) : INT8_MAX;
                b.maxX[i] = used ? Step(e.maxX - x0, sx) : INT8_MIN;
                b.minY[i] = used ? Step(e.minY - y0, sy) : INT8_MAX;
                b.maxY[i] = used ? Step(e.maxY - y0, sy) : INT8_MIN;
                b.face[i] = used ? face(e.element) : -1;
            }
        }
        return ref;
    };
    auto packNode = [&](auto& self, const _Tree::Node& n) -> Ref {
        if (n.children < 0) return packPart(packPart, asPart(n));
        const std::size_t at = m_nodes.size();
        CCoordinate c;
        n.rectangle.GetCenter(c);
        m_nodes.push_back({c.x, c.y, {}});
        for (int i = 0; i < 4; ++i) {
            const Ref child = self(self, nodes[static_cast<std::size_t>(n.children + i)]);
            m_nodes[at].child[i] = child;
        }
        return Ref{static_cast<int>(at), -1};
    };
    // The grid's cells under a node or a part, whose lowest cell is (i, j)
    // and which spans `size` cells a side.
    auto cells = [&](int i, int j, int size, Ref ref) {
        for (int row = j; row < j + size; ++row)
            std::fill_n(m_grid.begin() + static_cast<std::ptrdiff_t>(row) * side + i, size, ref);
    };
    // A leaf over several cells is split into them all: a search finds the
    // corner of its cell, not of the leaf.
    auto fillPart = [&](auto& self, const Part& p, int i, int j, int size) -> void {
        Part children[4];
        if (size == 1) return cells(i, j, size, packPart(packPart, p, static_cast<std::ptrdiff_t>(j) * side + i));
        split(p, children, true);
        const int half = size / 2;
        for (int c = 0; c < 4; ++c) self(self, children[c], i + (c & 1) * half, j + (c >> 1) * half, half);
    };
    auto fillNode = [&](auto& self, const _Tree::Node& n, int i, int j, int size) -> void {
        if (n.children < 0) return fillPart(fillPart, asPart(n), i, j, size);
        if (size == 1) return cells(i, j, size, packNode(packNode, n));
        const int half = size / 2;
        for (int c = 0; c < 4; ++c)
            self(self, nodes[static_cast<std::size_t>(n.children + c)], i + (c & 1) * half, j + (c >> 1) * half,
                 half);
    };
    fillNode(fillNode, nodes[0], 0, 0, side);
    m_blocks.shrink_to_fit();
    m_faces.shrink_to_fit();
    m_faceElements.shrink_to_fit();
    m_nodes.shrink_to_fit();
}

CFEMElementFinder::~CFEMElementFinder() = default;

std::size_t CFEMElementFinder::MemoryBytes() const {
    return (m_linesX.capacity() + m_linesY.capacity()) * sizeof(double) + m_grid.capacity() * sizeof(Ref) +
           m_nodes.capacity() * sizeof(SearchNode) + m_blocks.capacity() * sizeof(Block) +
           m_faces.capacity() * sizeof(Face) + m_faceElements.capacity() * sizeof(int);
}

bool CFEMElementFinder::ContainsFace(int face, double x, double y) const {
    const Face& f = m_faces[static_cast<std::size_t>(face)];
    if (std::isnan(f.x[2])) return false;
    CCoordinate c[3] = {CCoordinate(f.x[0], f.y[0]), CCoordinate(f.x[1], f.y[1]), CCoordinate(f.x[2], f.y[2])};
    const CCoordinate* corners[3] = {&c[0], &c[1], &c[2]};
    if (AElement::Contains(corners, x, y)) return true;
    if (std::isnan(f.x[3])) return false;
    // The other half of a quadrangle.
    c[1] = c[2];
    c[2] = CCoordinate(f.x[3], f.y[3]);
    return AElement::Contains(corners, x, y);
}

bool CFEMElementFinder::ContainsXY(int face, double x, double y) const {
    // The face's own rectangle, as the element's in x and y.
    const Face& f = m_faces[static_cast<std::size_t>(face)];
    const int n = std::isnan(f.x[3]) ? 3 : 4;
    const double minX = *std::min_element(f.x, f.x + n), maxX = *std::max_element(f.x, f.x + n);
    const double minY = *std::min_element(f.y, f.y + n), maxY = *std::max_element(f.y, f.y + n);
    return minX <= x && x <= maxX && minY <= y && y <= maxY && ContainsFace(face, x, y);
}

namespace {

// Bit k set when place k of the block may hold the point at steps (qx, qy):
// its bounds in x and in y enclose the steps.
template <class Block> unsigned Hits(const Block& b, std::int8_t qx, std::int8_t qy) {
#if defined(__SSE2__)
    const __m128i x = _mm_set1_epi8(qx), y = _mm_set1_epi8(qy);
    const auto at = [](const std::int8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i outside =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi8(at(b.minX), x), _mm_cmpgt_epi8(x, at(b.maxX))),
                     _mm_or_si128(_mm_cmpgt_epi8(at(b.minY), y), _mm_cmpgt_epi8(y, at(b.maxY))));
    return ~static_cast<unsigned>(_mm_movemask_epi8(outside)) & 0xffffu;
#else
    unsigned bits = 0;
    for (unsigned k = 0; k < 16; ++k)
        bits |= unsigned{b.minX[k] <= qx && qx <= b.maxX[k] && b.minY[k] <= qy && qy <= b.maxY[k]} << k;
    return bits;
#endif
}

} // namespace

int CFEMElementFinder::Search(double x, double y, int& face) const {
    if (!m_root.Contains(x, y)) return -1;
    const std::size_t side = m_linesX.size() - 1;
    const std::size_t i = static_cast<std::size_t>(CellOf(m_linesX, m_scaleX, x));
    const std::size_t j = static_cast<std::size_t>(CellOf(m_linesY, m_scaleY, y));
    const Block* place = &m_blocks[j * side + i];
    __builtin_prefetch(place);
    __builtin_prefetch(place->face);
    Ref r = m_grid[j * side + i];
    // The lower left corner and depth of the leaf.
    double x0 = m_linesX[i], y0 = m_linesY[j];
    std::size_t depth = static_cast<std::size_t>(m_levels);
    for (; r.count < 0; ++depth) {
        const SearchNode& n = m_nodes[static_cast<std::size_t>(r.first)];
        const bool right = x >= n.cx, above = y >= n.cy;
        x0 = right ? n.cx : x0;
        y0 = above ? n.cy : y0;
        r = n.child[(right ? 1 : 0) + (above ? 2 : 0)];
    }
    const std::int8_t qx = Step(x - x0, m_stepScaleX[depth]), qy = Step(y - y0, m_stepScaleY[depth]);
    // The elements whose rectangles may hold the point, their faces fetched
    // together before the first is tested, in insertion order. The test is
    // the element's own: its exact rectangle, then its corners.
    constexpr int kBatch = 32;
    int faces[kBatch];
    const Block* b = m_blocks.data() + r.first;
    for (const Block* end = b + (r.count + 15) / 16; b != end;) {
        int found = 0;
        for (; b != end && found <= kBatch - 16; ++b)
            for (unsigned bits = Hits(*b, qx, qy); bits; bits &= bits - 1) {
                const int f = b->face[std::countr_zero(bits)];
                faces[found++] = f;
                __builtin_prefetch(&m_faces[static_cast<std::size_t>(f)]);
                __builtin_prefetch(&m_faceElements[static_cast<std::size_t>(f)]);
            }
        for (int k = 0; k < found; ++k)
            if (ContainsXY(faces[k], x, y)) {
                face = faces[k];
                return m_faceElements[static_cast<std::size_t>(face)];
            }
    }
    return -1;
}

bool CFEMElementFinder::ContainsXYZ(int i, double x, double y, double z) const {
    const AElement* e = ElementOf(i);
    return e && e->Contains(x, y, z, true);
}

AElement* CFEMElementFinder::ElementOf(int i) const { return i < 0 ? nullptr : m_data->ElementAt(i); }

int CFEMElementFinder::Surface(double x, double y) {
    if (m_lastSurface >= 0 && ContainsXY(m_lastFace, x, y)) return m_lastSurface;
    m_lastSurface = Search(x, y, m_lastFace);
    return m_lastSurface;
}

int CFEMElementFinder::FindIndex(double x, double y, double z) {
    const bool layered = m_data->NumDim() == 3;
    if (layered && m_last >= 0 && m_lastSurface >= 0 && ContainsXY(m_lastFace, x, y) &&
        ContainsXYZ(m_last, x, y, z))
        return m_last;
    const int surface = Surface(x, y);
    m_last = -1;
    if (surface < 0) return -1;
    if (!layered) return m_last = surface;
    for (int l = 0; l < m_layerCount && surface + l < m_data->NumElements(); ++l)
        if (ContainsXYZ(surface + l, x, y, z)) return m_last = surface + l;
    return -1;
}

int CFEMElementFinder::FindIndexInLayer(double x, double y, int layer) {
    const bool layered = m_data->NumDim() == 3;
    if (layered && (layer < 0 || layer >= m_layerCount)) return -1;
    const int surface = Surface(x, y);
    m_last = -1;
    if (surface < 0) return -1;
    if (!layered) return m_last = surface;
    if (surface + layer >= m_data->NumElements()) return -1;
    return m_last = surface + layer;
}

AElement* CFEMElementFinder::FindElement(double x, double y, int layer) {
    return ElementOf(FindIndexInLayer(x, y, layer));
}

AElement* CFEMElementFinder::FindElement(double x, double y, double z) { return ElementOf(FindIndex(x, y, z)); }

AElement* CFEMElementFinder::FindElement(CCoordinate& p) { return FindElement(p.x, p.y, p.z); }

} // namespace Vorn
