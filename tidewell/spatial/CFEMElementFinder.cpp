#include "spatial/CFEMElementFinder.h"

#include "spatial/AElement.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <cmath>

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

// A float no greater (below) or no smaller (above) than v.
float Below(double v) {
    float f = static_cast<float>(v);
    return f > v ? std::nextafter(f, -INFINITY) : f;
}
float Above(double v) {
    float f = static_cast<float>(v);
    return f < v ? std::nextafter(f, INFINITY) : f;
}

} // namespace

CFEMElementFinder::CFEMElementFinder(CFEMData& data)
    : m_root(data.BoundingRect()), m_layerCount(data.NumLayers()), m_data(&data) {
    m_step = data.NumDim() == 3 ? std::max(m_layerCount, 1) : 1;
    _Tree tree(m_root);
    const int elements = data.NumElements();
    m_faces.resize(static_cast<std::size_t>((elements + m_step - 1) / m_step));
    for (int i = 0; i < elements; i += m_step) {
        tree.AddElement(i, data.ElementRectangle(i));
        Face& face = m_faces[static_cast<std::size_t>(i / m_step)];
        const std::span<const int> list = data.ElementNodes(i);
        const std::size_t n = data.ElementIs3D(i) ? list.size() / 2 : list.size();
        for (std::size_t k = 0; k < 4; ++k) {
            const bool corner = k < n && list[k] >= 0 && list[k] < data.NumNodes();
            const CCoordinate c = corner ? data.NodeCoordinate(list[k]) : CCoordinate(NAN, NAN);
            face.x[k] = c.x;
            face.y[k] = c.y;
        }
    }
    Pack(tree);
}

void CFEMElementFinder::Pack(const _Tree& tree) {
    const std::vector<_Tree::Node>& nodes = tree.Nodes();
    auto addEntries = [this](const _Tree::Node& leaf) {
        for (const _Tree::Entry& e : leaf.elements)
            m_entries.push_back({Below(e.minX), Above(e.maxX), Below(e.minY), Above(e.maxY), e.element});
    };
    if (nodes[0].children < 0) {
        addEntries(nodes[0]);
        return;
    }
    // Split nodes breadth first, so that the upper levels, read by every
    // search, lie together.
    std::vector<std::size_t> order{0};
    for (std::size_t k = 0; k < order.size(); ++k) {
        const _Tree::Node& n = nodes[order[k]];
        CCoordinate c;
        n.rectangle.GetCenter(c);
        SearchNode packed{c.x, c.y, {}, {}};
        for (int i = 0; i < 4; ++i) {
            const _Tree::Node& child = nodes[static_cast<std::size_t>(n.children + i)];
            if (child.children >= 0) {
                packed.first[i] = static_cast<int>(order.size());
                packed.count[i] = -1;
                order.push_back(static_cast<std::size_t>(n.children + i));
            } else {
                packed.first[i] = static_cast<int>(m_entries.size());
                packed.count[i] = static_cast<int>(child.elements.size());
                addEntries(child);
            }
        }
        m_nodes.push_back(packed);
    }
}

CFEMElementFinder::~CFEMElementFinder() = default;

std::size_t CFEMElementFinder::MemoryBytes() const {
    return m_nodes.capacity() * sizeof(SearchNode) + m_entries.capacity() * sizeof(SearchEntry) +
           m_faces.capacity() * sizeof(Face);
}

bool CFEMElementFinder::ContainsFace(int i, double x, double y) const {
    const Face& f = m_faces[static_cast<std::size_t>(i / m_step)];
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

bool CFEMElementFinder::ContainsXY(int i, double x, double y) const {
    // The face's own rectangle, as the element's in x and y.
    const Face& f = m_faces[static_cast<std::size_t>(i / m_step)];
    const int n = std::isnan(f.x[3]) ? 3 : 4;
    const double minX = *std::min_element(f.x, f.x + n), maxX = *std::max_element(f.x, f.x + n);
    const double minY = *std::min_element(f.y, f.y + n), maxY = *std::max_element(f.y, f.y + n);
    return minX <= x && x <= maxX && minY <= y && y <= maxY && ContainsFace(i, x, y);
}

int CFEMElementFinder::Search(double x, double y) const {
    if (!m_root.Contains(x, y)) return -1;
    int first = 0, count = static_cast<int>(m_entries.size());
    if (!m_nodes.empty()) {
        const SearchNode* n = m_nodes.data();
        for (;;) {
            const int c = (x < n->cx ? 0 : 1) + (y < n->cy ? 0 : 2);
            if (n->count[c] >= 0) {
                first = n->first[c];
                count = n->count[c];
                break;
            }
            n = &m_nodes[static_cast<std::size_t>(n->first[c])];
        }
    }
    // The elements whose rectangles hold the point, their corners fetched
    // together before the first is tested, in insertion order.
    constexpr int kBatch = 8;
    int candidates[kBatch];
    const SearchEntry* e = m_entries.data() + first;
    for (const SearchEntry* end = e + count; e != end;) {
        int found = 0;
        for (; e != end && found < kBatch; ++e) {
            if (e->minX <= x && x <= e->maxX && e->minY <= y && y <= e->maxY) {
                candidates[found++] = e->element;
                __builtin_prefetch(&m_faces[static_cast<std::size_t>(e->element / m_step)]);
            }
        }
        for (int k = 0; k < found; ++k)
            if (ContainsFace(candidates[k], x, y)) return candidates[k];
    }
    return -1;
}

bool CFEMElementFinder::ContainsXYZ(int i, double x, double y, double z) const {
    const AElement* e = ElementOf(i);
    return e && e->Contains(x, y, z, true);
}

AElement* CFEMElementFinder::ElementOf(int i) const { return i < 0 ? nullptr : m_data->ElementAt(i); }

int CFEMElementFinder::Surface(double x, double y) {
    if (m_lastSurface >= 0 && ContainsXY(m_lastSurface, x, y)) return m_lastSurface;
    m_lastSurface = Search(x, y);
    return m_lastSurface;
}

int CFEMElementFinder::FindIndex(double x, double y, double z) {
    const bool layered = m_data->NumDim() == 3;
    if (layered && m_last >= 0 && m_lastSurface >= 0 && ContainsXY(m_lastSurface, x, y) &&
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
