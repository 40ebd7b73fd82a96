// CFEMElementFinder: the element of a mesh data object that contains a point.
// A quad tree over the elements' bounding rectangles is built once, in the
// constructor; a later change of the mesh needs a new finder. The finder
// remembers the element (and the surface element) of its last answer, so
// runs of nearby searches are answered without the tree.
//
// A layered mesh stores its prisms column by column, lowest first: the tree
// holds one element per column (the lowest), and the layers of the column
// found are tested in turn.
//
// Once built, the tree is packed for searching, in a form that reads few
// cache lines per search:
// - a flat grid of the tree's cells at one depth takes a search straight to
//   the leaf (or the small subtree) under the point; a cell that is a leaf
//   of up to sixteen elements keeps them in a place of its own, fetched
//   while the cell is read;
// - a leaf of more than kPackedLeaf elements is split further where that
//   separates its elements, by the tree's own rules, so that a search tests
//   few rectangles;
// - a leaf's rectangles are stored as 8-bit steps across the leaf, sixteen
//   side by side, so that one comparison tests sixteen (rounded so that a
//   rectangle holding the point always passes; the corners decide);
// - the corners of each face are stored once, in the order in which the
//   leaves first hold them, so that the faces a search tests lie together.
// The corners are those of the mesh when the finder was made.
#pragma once

#include "foundation/CHugePageAllocator.h"
#include "foundation/CRectangle.h"
#include "spatial/CElementFinder.h"
#include "tidewell_export.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorn {

class CFEMData;
class CNodeElementData;

class TIDEWELL_EXPORT CFEMElementFinder : public CElementFinder {
public:
    class _Tree;

    explicit CFEMElementFinder(CFEMData& data);
    CFEMElementFinder(const CFEMElementFinder& o) = default;
    ~CFEMElementFinder() override;

    // The element of layer `layer` (0 lowest) in the column at (x, y); null
    // for a layer the data do not have. On two-dimensional data the layer is
    // not looked at.
    AElement* FindElement(double x, double y, int layer) override;
    AElement* FindElement(double x, double y, double z) override;
    AElement* FindElement(CCoordinate& p) override;
    // The same searches giving the element's 0-based index, -1 for none;
    // they make no element object.
    int FindIndex(double x, double y, double z);
    int FindIndexInLayer(double x, double y, int layer);

    // Heap bytes held by the packed tree and the corners.
    std::size_t MemoryBytes() const;

private:
    // A packed leaf of more elements is split further when that separates
    // them.
    static constexpr int kPackedLeaf = 16;

    // A packed leaf (`first` its first block, `count` its elements) or, with
    // count -1, the search node at index `first`.
    struct Ref {
        int first;
        int count;
    };
    // A split node below the grid: its centre lines and its four children.
    struct SearchNode {
        double cx, cy;
        Ref child[4];
    };
    // Sixteen elements of a packed leaf, in insertion order, in two cache
    // lines: the steps of their rectangles' bounds, and their faces. A place
    // without an element has its maximum x below every step. The first
    // blocks are the grid cells' own places. A bound v of a
    // leaf whose lower left corner is (x0, y0) at depth d (0 the root) is
    // step Step(v - x0, m_stepScaleX[d]) in x.
    struct alignas(64) Block {
        std::int8_t minX[16]{}, maxX[16]{}, minY[16]{}, maxY[16]{};
        int face[16]{};
    };
    // The corners of a face, a triangle's fourth x NaN.
    struct Face {
        double x[4], y[4];
    };
    struct Part;

    // Packs the tree: fills the grid, the nodes below it, the leaves and the
    // faces.
    void Pack(const _Tree& tree, const CFEMData& data);
    // The surface element at (x, y): the remembered one when it holds the
    // point, else the tree's answer, remembered.
    int Surface(double x, double y);
    // The surface element at (x, y) and its face; -1 for none.
    int Search(double x, double y, int& face) const;
    // Whether the face holds (x, y), its rectangle unchecked (ContainsFace)
    // or checked first (ContainsXY).
    bool ContainsFace(int face, double x, double y) const;
    bool ContainsXY(int face, double x, double y) const;
    // Whether prism i holds (x, y, z) between its faces.
    bool ContainsXYZ(int i, double x, double y, double z) const;
    AElement* ElementOf(int i) const;

    CRectangle m_root;
    // The grid's lines (2^levels + 1 per axis: those of the tree's nodes
    // `levels` splits below the root) and its cells, row by row.
    std::vector<double> m_linesX, m_linesY;
    double m_scaleX = 0, m_scaleY = 0;
    int m_levels = 0;
    // Steps per unit at each depth.
    std::vector<double> m_stepScaleX, m_stepScaleY;
    // The arrays read at random places by a search, on huge pages.
    template <class T> using Array = std::vector<T, CHugePageAllocator<T>>;
    Array<Ref> m_grid;
    Array<SearchNode> m_nodes;
    Array<Block> m_blocks;
    Array<Face> m_faces;
    // The surface element of each face.
    Array<int> m_faceElements;
    int m_step = 1;
    int m_last = -1;
    int m_lastSurface = -1;
    int m_lastFace = -1;
    int m_layerCount;
    CFEMData* m_data;
};

// The quad tree. Each node covers a rectangle (x and y); a leaf holds up to
// kMaxElements elements with their rectangles, in insertion order, and one
// more splits it into four children that share its rectangle's centre lines.
// An element is held by every child its rectangle overlaps. A point on a
// centre line is searched on the greater side, so a child takes the elements
// that reach its lower borders but not those that only touch its upper ones
// (except on the root's upper borders).
//
// Two rules keep the tree finite where rectangles pile up: a split is not
// made when the node's elements would reach one and a half children or more
// each on average (rectangles about as large as the node, or covering it or
// a strip of it, which the smaller nodes would hold again), and is tried
// again only when the node holds twice as many; and nodes at kMaxDepth never
// split (elements whose rectangles share one point). Such leaves keep all
// their elements.
class CFEMElementFinder::_Tree {
public:
    static constexpr int kMaxElements = 20;
    static constexpr int kMaxDepth = 24;

    // An element held by a leaf, with its rectangle.
    struct Entry {
        double minX, maxX, minY, maxY;
        int element;
    };
    struct Node {
        CRectangle rectangle;
        // Number of elements held; -1 once split.
        int count = 0;
        // Index of the first of four consecutive children; -1 for a leaf.
        int children = -1;
        // 1 for the root.
        int depth = 1;
        // The count at which the next split is tried.
        int splitAt = kMaxElements;
        std::vector<Entry> elements;
    };

    // A root covering `rectangle`.
    explicit _Tree(const CRectangle& rectangle);

    // Adds the element when its rectangle overlaps the root's rectangle.
    void AddElement(int element, const CRectangle& r);
    // The first element of the leaf at (x, y), in insertion order, that
    // `contains` accepts (with its rectangle already checked); -1 when there
    // is none or the point lies outside the root. On a centre line the child
    // on the greater side is searched.
    template <class Contains> int FindElement(double x, double y, Contains&& contains) const {
        const Node* n = &m_nodes[0];
        if (!n->rectangle.Contains(x, y)) return -1;
        while (n->children >= 0) {
            CCoordinate c;
            n->rectangle.GetCenter(c);
            n = &m_nodes[static_cast<std::size_t>(n->children + (x < c.x ? 0 : 1) + (y < c.y ? 0 : 2))];
        }
        for (const Entry& e : n->elements)
            if (e.minX <= x && x <= e.maxX && e.minY <= y && y <= e.maxY && contains(e.element)) return e.element;
        return -1;
    }

    const std::vector<Node>& Nodes() const { return m_nodes; }
    std::size_t MemoryBytes() const;

private:
    bool Overlaps(const Node& node, double minX, double maxX, double minY, double maxY) const;
    // Splits the leaf unless that would not separate its elements.
    void Split(std::size_t node);

    // The root first; children in groups of four.
    std::vector<Node> m_nodes;
};

} // namespace Vorn
