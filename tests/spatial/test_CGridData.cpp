/*
 * Tests the regular-grid data set, which holds one float per cell, together with its element and
 * node iterators. MakeGrid fills cell n with first + n, so a value read back shows which cell an
 * iterator or element points at. Grid2D and Grid3D give two fixed small geometries. The tests
 * cover counts, the bounding rectangle, walk order, indexing rules with their thrown messages,
 * layers, node borders, spatial filters, cloning, spatial equality and cell-by-cell arithmetic.
 */
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CGridData.h"
#include "spatial/CGridElement.h"
#include "spatial/CGridNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

using namespace Vorn;

namespace {

CSmartPtr<CSpatialDef> GridDef(CRegularGridInfo* grid, const char* projection = "NON-UTM") {
    return CSpatialDef::CreateRegularGridDef(projection, 1000, grid, nullptr);
}

// A grid data object whose cell n holds `first + n`; undefined value -99.
CSmartPtr<CGridData> MakeGrid(CSmartPtr<CSpatialDef> def, float first = 0.0f) {
    // The array is allocated here and not freed; the data object receives the pointer. -99 is the
    // undefined value, so writes of undefined values show up as -99 in the array.
    const int n = CGridData::CellCount(*def->RegularGridInfo());
    float* values = new float[static_cast<std::size_t>(n)];
    std::iota(values, values + n, first);
    return new CGridData(Elements, 1000, values, VornVariant(-99.0f), 1, CQzDateTime(45000.0), def);
}

// (3, 2, 0) cells of 10 x 20 from origin (100, 200) with offsets (1, 2).
CRegularGridInfo* Grid2D() { return new CRegularGridInfo(CCoordinate(100, 200, 0), 0.0, 1, 2, 10, 20, 3, 2); }
// (2, 2, 3) cells of 1 x 1 x 5.
CRegularGridInfo* Grid3D() { return new CRegularGridInfo(CCoordinate(0, 0, 0), 0.0, 0, 0, -10, 1, 1, 5, 2, 2, 3); }

// Returns the C string of a thrown const char*, or nullptr if f returns normally. Exceptions of
// any other type pass through.
const char* Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const char* text) {
        return text;
    }
    return nullptr;
}

// Walks from the iterator's current position until next() returns false, collecting each current x
// and y.
std::vector<std::pair<double, double>> Centres(AValueIterator& it) {
    std::vector<std::pair<double, double>> out;
    while (it.next()) out.emplace_back(it.coordinate().x, it.coordinate().y);
    return out;
}

} // namespace

TEST(CGridData, CountsAndBoundingRectangle) {
    // Worked numbers for the box: x runs from 100 + 1 - 10/2 = 96 to 96 + 3*10 = 126, and y from
    // 200 + 2 - 20/2 = 192 to 192 + 2*20 = 232. Nodes are (3+1) * (2+1) = 12.
    CSmartPtr<CGridData> g2 = MakeGrid(GridDef(Grid2D()));
    EXPECT_EQ(g2->NumElements(), 6);
    EXPECT_EQ(g2->NumNodes(), 12);
    EXPECT_EQ(g2->NumLayers(), 0);
    EXPECT_EQ(g2->NumDim(), 2);
    // min = origin + offset - half a cell; max = min + counts * spacings.
    EXPECT_EQ(g2->BoundingRect(), CRectangle(CCoordinate(96, 192, 0), CCoordinate(126, 232, 0)));

    CSmartPtr<CGridData> g3 = MakeGrid(GridDef(Grid3D()));
    EXPECT_EQ(g3->NumElements(), 12);
    // The node lattice is (2+1) * (2+1) * (3+1) = 36, one more than the cell count in each
    // direction.
    EXPECT_EQ(g3->NumNodes(), 3 * 3 * 4);
    EXPECT_EQ(g3->NumLayers(), 3);
    EXPECT_EQ(g3->NumDim(), 3);

    // A line with counts (10, 1, 1) holds 10 values; a time series one.
    CSmartPtr<CGridData> line = MakeGrid(GridDef(new CRegularGridInfo(CCoordinate(), 0, 0, 0, 0, 1, 1, 1, 10, 1, 1)));
    EXPECT_EQ(line->NumElements(), 10);
    CSmartPtr<CGridData> series = MakeGrid(GridDef(new CRegularGridInfo(CCoordinate(), 0, 0, 0, 0)));
    EXPECT_EQ(series->NumElements(), 1);
    EXPECT_EQ(series->NumDim(), 0);
}

TEST(CGridData, ElementIteratorWalksXFastestWithCentres) {
    CSmartPtr<CGridData> g = MakeGrid(GridDef(Grid2D()));
    CSmartPtr<AElementIterator> it = g->GetElementIterator(false);
    EXPECT_EQ(it->length(), 6);
    // The centres are the box minimum plus half a cell, x = 96 + 5 = 101 and y = 192 + 10 = 202.
    // They step by the spacings, with x changing fastest.
    const std::vector<std::pair<double, double>> expected = {{101, 202}, {111, 202}, {121, 202},
                                                             {101, 222}, {111, 222}, {121, 222}};
    EXPECT_EQ(Centres(*it), expected);

    it->reset();
    for (int n = 0; it->next(); ++n) {
        // Ids start at 1, so position n has id n + 1 and holds the value n written by MakeGrid.
        EXPECT_EQ(it->id(), n + 1);
        EXPECT_EQ(static_cast<float>(it->value()), static_cast<float>(n));
        EXPECT_EQ(it->value().Type(), VornVariant::TypeFloat);
    }
    // Past the end nothing is current.
    EXPECT_EQ(it->element(), nullptr);
    EXPECT_EQ(it->id(), -1);
    EXPECT_TRUE(it->value().IsUndef());
}

TEST(CGridData, ElementCarriesItsCell) {
    CSmartPtr<CGridData> g = MakeGrid(GridDef(Grid2D()));
    CSmartPtr<AElementIterator> it = g->GetElementIterator(false);
    // Cell (1, 1) sits at array position 1 + 1*3 = 4, so it has id 5 and value 4. Its box is x
    // 106..116 and y 212..232, with area 10 * 20 = 200.
    ASSERT_TRUE(it->idx(1, 1));
    AElement* e = it->element();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Id(), 5);
    EXPECT_EQ(static_cast<float>(e->Value()), 4.0f);
    EXPECT_EQ(e->GetBoundingRectangle(), CRectangle(CCoordinate(106, 212, -0.0), CCoordinate(116, 232, 0)));
    EXPECT_EQ(e->GetCenter(), CCoordinate(111, 222, 0));
    EXPECT_DOUBLE_EQ(e->GetArea(), 200.0);
    EXPECT_FALSE(e->Is3D());
    // (106, 232) is a corner of the cell and counts as inside, while x = 105.9 lies just left of
    // it.
    EXPECT_TRUE(e->Contains(106, 232));
    EXPECT_FALSE(e->Contains(105.9, 220));
    EXPECT_EQ(e->Interpolate(110, 220).Type(), VornVariant::TypeEmpty);
    CPolygon outline;
    e->CalcBoundingPolygon(outline);
    EXPECT_TRUE(outline.IsInside2D(CCoordinate(110, 220)));

    // The element is reused: a clone keeps the cell after the iterator moves.
    CSmartPtr<AElement> kept = e->Clone(true);
    // The iterator hands out one element object that it refills on each move, so only a clone
    // keeps cell 5.
    ASSERT_TRUE(it->idx(0, 0));
    EXPECT_EQ(kept->Id(), 5);
    EXPECT_EQ(it->element()->Id(), 1);

    // Setting a value on the element itself leaves the grid alone.
    it->element()->Value(7.0);
    EXPECT_EQ(g->Data()[0], 0.0f);
}

TEST(CGridData, ValuesWrittenThroughTheIterator) {
    CSmartPtr<CGridData> g = MakeGrid(GridDef(Grid2D()));
    CSmartPtr<AElementIterator> it = g->GetElementIterator(false);
    it->value(5.0f); // no current position: nothing happens
    const struct {
        VornVariant value;
        float stored;
    } cases[] = {
        {VornVariant(3), 3.0f},       {VornVariant(2.5f), 2.5f},   {VornVariant(0.1), 0.1f},
        {VornVariant("4.25"), 4.25f}, {VornVariant(), 0.0f},
    };
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(it->idx(2));
        it->value(c.value);
        EXPECT_EQ(g->Data()[2], c.stored) << "case " << n++;
    }
    ASSERT_TRUE(it->idx(3));
    it->value(1.5);
    EXPECT_EQ(g->Data()[3], 1.5f);
    // An undefined value is stored as the undefined value and reads back undefined.
    VornVariant undef(8.0);
    undef.SetUndef();
    it->value(undef);
    EXPECT_EQ(g->Data()[3], -99.0f);
    EXPECT_TRUE(it->value().IsUndef());
    EXPECT_EQ(static_cast<float>(it->value()), -99.0f);
    EXPECT_EQ(g->Data()[0], 0.0f);
}

TEST(CGridData, IndexingByDimension) {
    CSmartPtr<CGridData> g2 = MakeGrid(GridDef(Grid2D()));
    CSmartPtr<CGridData> g3 = MakeGrid(GridDef(Grid3D()));
    CSmartPtr<CGridData> g1 = MakeGrid(GridDef(new CRegularGridInfo(CCoordinate(), 0, 0, 1, 4)));
    CSmartPtr<AElementIterator> e2 = g2->GetElementIterator(false), e3 = g3->GetElementIterator(false);
    CSmartPtr<ANodeIterator> n2 = g2->GetNodeIterator(false), n1 = g1->GetNodeIterator(false);

    EXPECT_STREQ(Thrown([&] { e3->idx(1, 1); }), "2 dimensional indexing not allowed on these data");
    EXPECT_STREQ(Thrown([&] { e2->idx(1, 1, 1); }), "3 dimensional indexing not allowed on these data");
    EXPECT_STREQ(Thrown([&] { n2->idx(1); }), "1 dimensional indexing not allowed on these data");
    EXPECT_EQ(Thrown([&] { n1->idx(4); }), nullptr);

    ASSERT_TRUE(e3->idx(1, 0, 2));
    // The position is i + j*nx + k*nx*ny = 1 + 0 + 2*4 = 9, so the id is 10.
    EXPECT_EQ(e3->id(), 1 + 2 * 4 + 1);
    EXPECT_EQ(e3->coordinate(), CCoordinate(1, 0, 0));
    // An index past a count returns false and leaves no current element.
    EXPECT_FALSE(e3->idx(2, 0, 0));
    EXPECT_FALSE(e3->idx(0, 0, 3));
    EXPECT_EQ(e3->element(), nullptr);
    // The element iterator takes any array position.
    EXPECT_TRUE(e3->idx(11));
    EXPECT_FALSE(e3->idx(12));
    EXPECT_FALSE(e2->idx(-1, 0));
}

TEST(CGridData, LayerWalk) {
    CSmartPtr<CGridData> g = MakeGrid(GridDef(Grid3D()));
    CSmartPtr<AElementIterator> it = g->GetElementIterator(false);
    // Grid3D has layers 0..2. Layer 1 holds cells 4..7, since each layer has 2*2 cells, and a
    // two-dimensional grid has no layers at all.
    EXPECT_FALSE(it->layer(3));
    ASSERT_TRUE(it->layer(1));
    std::vector<float> seen;
    while (it->next()) seen.push_back(static_cast<float>(it->value()));
    EXPECT_EQ(seen, (std::vector<float>{4, 5, 6, 7}));
    EXPECT_FALSE(MakeGrid(GridDef(Grid2D()))->GetElementIterator(false)->layer(0));
}

// Node (i, j, k) of the (nx+1) x (ny+1) lattice carries cell (i, j, k); the
// nodes of the upper borders carry no value and ignore writes.
TEST(CGridData, NodesCarryTheirCellAndNeverPassTheArray) {
    // Starting at 10 makes cell values differ from ids. The nodes walk the 4 x 3 lattice with x
    // fastest, and only nodes with i < 3 and j < 2 map to a cell.
    CSmartPtr<CGridData> g = MakeGrid(GridDef(Grid2D()), 10.0f);
    CSmartPtr<ANodeIterator> it = g->GetNodeIterator(false);
    EXPECT_EQ(it->length(), 12);
    std::vector<float> values;
    std::vector<bool> undefined;
    while (it->next()) {
        values.push_back(static_cast<float>(it->value()));
        undefined.push_back(it->value().IsUndef());
        it->value(1000.0f + static_cast<float>(it->id())); // border nodes: no effect
    }
    EXPECT_EQ(values, (std::vector<float>{10, 11, 12, -99, 13, 14, 15, -99, -99, -99, -99, -99}));
    EXPECT_EQ(undefined, (std::vector<bool>{false, false, false, true, false, false, false, true, true, true, true,
                                            true}));
    // Node ids 1, 2, 3 and 5, 6, 7 wrote their cells.
    EXPECT_EQ(std::vector<float>(g->Data(), g->Data() + 6), (std::vector<float>{1001, 1002, 1003, 1005, 1006, 1007}));

    // Node (3, 2) has id 3 + 2*4 + 1 = 12. Its coordinate is the origin plus index times spacing,
    // 100 + 3*10 = 130 and 200 + 2*20 = 240, without the offsets or half-cell shift that the cells
    // use.
    ASSERT_TRUE(it->idx(3, 2)); // the last node
    ANode* n = it->node();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Id(), 12);
    EXPECT_EQ(n->GetCoordinate(), CCoordinate(130, 240, 0));
    EXPECT_TRUE(n->Value().IsUndef());
    EXPECT_FALSE(it->idx(4, 0));

    // A three-dimensional lattice: layer k of the nodes is plane k, up to nz.
    CSmartPtr<CGridData> g3 = MakeGrid(GridDef(Grid3D()));
    CSmartPtr<ANodeIterator> n3 = g3->GetNodeIterator(false);
    // Nodes have one more layer than cells, so layer 3 exists, but its 3 x 3 nodes have no cell
    // and all read undefined.
    ASSERT_TRUE(n3->layer(3));
    int count = 0;
    while (n3->next()) {
        EXPECT_TRUE(n3->value().IsUndef());
        ++count;
    }
    EXPECT_EQ(count, 9);
    // Node (1, 1, 2) maps to cell 1 + 1*2 + 2*4 = 11.
    ASSERT_TRUE(n3->idx(1, 1, 2));
    EXPECT_EQ(static_cast<float>(n3->value()), 11.0f);
}

TEST(CGridData, FilteredWalkAndClone) {
    CSmartPtr<CGridData> g = MakeGrid(GridDef(Grid2D()));
    CPolygon square;
    // The square reaches only x = 115, so cells 2 and 5, which span x 116..126, are left out and
    // cells 0, 1, 3 and 4 remain.
    for (auto [x, y] : {std::pair{95.0, 195.0}, {115.0, 195.0}, {115.0, 225.0}, {95.0, 225.0}})
        square.AddPoint(CCoordinate(x, y));
    CSpatialFilter filter(square);
    g->AddSpatialFilter(filter);
    EXPECT_EQ(g->FilteredElements(), (std::vector<int>{0, 1, 3, 4}));

    CSmartPtr<AElementIterator> it = g->GetElementIterator(true);
    EXPECT_EQ(it->length(), 4);
    std::vector<float> seen;
    while (it->next()) seen.push_back(static_cast<float>(it->value()));
    EXPECT_EQ(seen, (std::vector<float>{0, 1, 3, 4}));
    EXPECT_EQ(g->GetElementIterator(false)->length(), 6);
    // A filtered walk is one-dimensional.
    EXPECT_STREQ(Thrown([&] { it->idx(0, 0); }), "2 dimensional indexing not allowed on these data");

    // The clone owns a separate copy of the array, with the same filter, undefined value and
    // geometry.
    CSmartPtr<AData> copy = g->Clone(false);
    CGridData* c = dynamic_cast<CGridData*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->Data(), g->Data());
    EXPECT_EQ(std::vector<float>(c->Data(), c->Data() + 6), std::vector<float>(g->Data(), g->Data() + 6));
    EXPECT_EQ(c->FilteredElements(), g->FilteredElements());
    EXPECT_EQ(c->UndefValue(), g->UndefValue());
    EXPECT_TRUE(c->IsSpatiallyEqual(g.get()));
}

TEST(CGridData, SpatialEquality) {
    CSmartPtr<CGridData> a = MakeGrid(GridDef(Grid2D()));
    EXPECT_TRUE(a->IsSpatiallyEqual(MakeGrid(GridDef(Grid2D())).get()));
    const struct {
        const char* what;
        CRegularGridInfo* grid;
        const char* projection;
    } others[] = {
        {"orientation", new CRegularGridInfo(CCoordinate(100, 200, 0), 5.0, 1, 2, 10, 20, 3, 2), "NON-UTM"},
        {"origin", new CRegularGridInfo(CCoordinate(101, 200, 0), 0.0, 1, 2, 10, 20, 3, 2), "NON-UTM"},
        {"offset", new CRegularGridInfo(CCoordinate(100, 200, 0), 0.0, 1, 3, 10, 20, 3, 2), "NON-UTM"},
        {"spacing", new CRegularGridInfo(CCoordinate(100, 200, 0), 0.0, 1, 2, 10, 21, 3, 2), "NON-UTM"},
        {"count", new CRegularGridInfo(CCoordinate(100, 200, 0), 0.0, 1, 2, 10, 20, 2, 3), "NON-UTM"},
        {"projection", Grid2D(), "UTM-32"},
    };
    // Each row changes exactly one property of Grid2D or its projection, and any single change
    // breaks equality.
    for (const auto& o : others) EXPECT_FALSE(a->IsSpatiallyEqual(MakeGrid(GridDef(o.grid, o.projection)).get())) << o.what;
}

TEST(CGridData, ArithmeticCellByCell) {
    CSmartPtr<CGridData> a = MakeGrid(GridDef(Grid2D()));
    CSmartPtr<CGridData> b = MakeGrid(GridDef(Grid2D()), 100.0f);
    // The cells are added pairwise, n + (100 + n) = 100 + 2n, into a new grid, leaving both
    // operands unchanged.
    CSmartPtr<AData> sum = *a + VornVariant(b.get());
    CGridData* s = dynamic_cast<CGridData*>(sum.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::vector<float>(s->Data(), s->Data() + 6), (std::vector<float>{100, 102, 104, 106, 108, 110}));
    // The operands are left as they were.
    EXPECT_EQ(a->Data()[1], 1.0f);
    EXPECT_EQ(b->Data()[1], 101.0f);
    // A grid on another geometry is refused.
    CSmartPtr<CGridData> other = MakeGrid(GridDef(Grid3D()));
    // Adding a grid of a different geometry throws a CString. The result is wrapped in a smart
    // pointer so the expression is evaluated inside the check.
    EXPECT_THROW(CSmartPtr<AData>(*a + VornVariant(other.get())), CString);
}
