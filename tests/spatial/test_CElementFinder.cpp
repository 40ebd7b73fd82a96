#include "MeshFixture.h"

#include "model/CRegularGridInfo.h"
#include "spatial/CFEMElementFinder.h"
#include "spatial/CGridData.h"
#include "spatial/CGridElementFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

using Tree = CFEMElementFinder::_Tree;

int FindAny(const Tree& tree, double x, double y) {
    return tree.FindElement(x, y, [](int) { return true; });
}

// The element that holds the point by its own Contains, -1 for none.
int BruteForce(CFEMData& data, double x, double y) {
    for (int i = 0; i < data.NumElements(); ++i)
        if (data.ElementAt(i)->Contains(x, y)) return i;
    return -1;
}

// Whether the finder's answer at (x, y) is the brute force one, or another
// element that holds the point too (a remembered one on a shared edge).
::testing::AssertionResult FoundAsBruteForce(CFEMElementFinder& finder, CFEMData& data, double x, double y) {
    const int found = finder.FindIndex(x, y, 0), expected = BruteForce(data, x, y);
    if (found == expected || (found >= 0 && expected >= 0 && data.ElementAt(found)->Contains(x, y)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") found " << found << ", not " << expected;
}

} // namespace

TEST(CFEMElementFinderTree, SplitsOnTheTwentyFirstElementIntoQuarters) {
    Tree tree(CRectangle(0, 0, 4, 4));
    // Five inside each quarter.
    const CRectangle inQuarter[] = {CRectangle(0.5, 0.5, 1, 1), CRectangle(3, 0.5, 3.5, 1), CRectangle(0.5, 3, 1, 3.5),
                                    CRectangle(3, 3, 3.5, 3.5)};
    for (int i = 0; i < Tree::kMaxElements; ++i) tree.AddElement(i, inQuarter[i % 4]);
    ASSERT_EQ(tree.Nodes().size(), 1u);
    EXPECT_EQ(tree.Nodes()[0].count, 20);

    // Overlaps every quarter: held by each.
    tree.AddElement(20, CRectangle(1.5, 1.5, 2.5, 2.5));
    const std::vector<Tree::Node>& nodes = tree.Nodes();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].count, -1);
    EXPECT_TRUE(nodes[0].elements.empty());
    const CRectangle quarters[] = {CRectangle(0, 0, 2, 2), CRectangle(2, 0, 4, 2), CRectangle(0, 2, 2, 4),
                                   CRectangle(2, 2, 4, 4)};
    for (int c = 0; c < 4; ++c) {
        const Tree::Node& child = nodes[static_cast<std::size_t>(nodes[0].children + c)];
        EXPECT_EQ(child.rectangle, quarters[c]) << c;
        EXPECT_EQ(child.count, 6) << c;
        EXPECT_EQ(child.depth, 2) << c;
        EXPECT_EQ(child.elements.front().element, c) << c;
        EXPECT_EQ(child.elements.back().element, 20) << c;
    }
    // Reaching a quarter's lower border is overlapping it; touching only its
    // upper border is not (points there are searched beyond it).
    tree.AddElement(21, CRectangle(0, 0, 2, 1));
    tree.AddElement(22, CRectangle(2, 2, 3, 4));
    const int expected[] = {7, 7, 6, 7};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(nodes[static_cast<std::size_t>(nodes[0].children + c)].count, expected[c]);
    EXPECT_EQ(FindAny(tree, 2, 0.5), 21);
    EXPECT_EQ(FindAny(tree, 1, 0.5), 0);
}

TEST(CFEMElementFinderTree, SearchesOneChildChosenByTheCentre) {
    Tree tree(CRectangle(0, 0, 4, 4));
    for (int i = 0; i < 20; ++i) tree.AddElement(i, CRectangle(0, 0, 1, 1));
    tree.AddElement(20, CRectangle(2, 2, 4, 4));
    // The centre and the split lines belong to the greater side.
    EXPECT_EQ(FindAny(tree, 2, 2), 20);
    EXPECT_EQ(FindAny(tree, 1.999, 1.999), -1);
    EXPECT_EQ(FindAny(tree, 0.5, 0.5), 0);
    EXPECT_EQ(FindAny(tree, 3, 3), 20);
    // The first element of the leaf in insertion order that the test accepts.
    EXPECT_EQ(tree.FindElement(0.5, 0.5, [](int i) { return i >= 7; }), 7);
    // Outside the root no element is tested.
    int tested = 0;
    EXPECT_EQ(tree.FindElement(5, 1, [&tested](int) { return ++tested > 0; }), -1);
    EXPECT_EQ(tested, 0);
}

TEST(CFEMElementFinderTree, StopsSplittingAtTheDepthLimit) {
    // Collapsed elements, all at one point: every split hands them all to
    // one child again.
    Tree tree(CRectangle(0, 0, 2, 2));
    for (int i = 0; i < 30; ++i) tree.AddElement(i, CRectangle(0.3, 0.7, 0.3, 0.7));
    int deepest = 0, largest = 0;
    for (const Tree::Node& n : tree.Nodes()) {
        deepest = std::max(deepest, n.depth);
        largest = std::max(largest, n.count);
    }
    EXPECT_EQ(deepest, Tree::kMaxDepth);
    EXPECT_EQ(largest, 30); // the over-full leaf at the limit keeps them all
    EXPECT_EQ(tree.Nodes().size(), 1u + 4u * (Tree::kMaxDepth - 1));
    EXPECT_EQ(FindAny(tree, 0.3, 0.7), 0);
}

TEST(CFEMElementFinderTree, KeepsLeavesWhoseElementsAllCoverThem) {
    // 200 thin triangles fanning out from (1, 1): their rectangles cover one
    // another widely, and small nodes inside them cannot be emptied by any
    // number of splits.
    Tree tree(CRectangle(0, 0, 2, 2));
    for (int i = 0; i < 200; ++i) {
        const double a = i * 2 * M_PI / 200, b = (i + 1) * 2 * M_PI / 200;
        const double xs[] = {1, 1 + std::cos(a), 1 + std::cos(b)}, ys[] = {1, 1 + std::sin(a), 1 + std::sin(b)};
        tree.AddElement(i, CRectangle(CCoordinate(*std::min_element(xs, xs + 3), *std::min_element(ys, ys + 3)),
                                      CCoordinate(*std::max_element(xs, xs + 3), *std::max_element(ys, ys + 3))));
    }
    EXPECT_LT(tree.Nodes().size(), 2000u);
    std::size_t held = 0;
    for (const Tree::Node& n : tree.Nodes()) held += n.elements.size();
    EXPECT_LT(held, 20000u);
    // Every element is still found where its rectangle is.
    for (int i = 0; i < 200; ++i) {
        const double a = (i + 0.5) * 2 * M_PI / 200;
        const double x = 1 + 0.5 * std::cos(a), y = 1 + 0.5 * std::sin(a);
        std::vector<int> candidates;
        tree.FindElement(x, y, [&candidates](int e) {
            candidates.push_back(e);
            return false;
        });
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), i), candidates.end()) << i;
    }
}

TEST(CFEMElementFinder, FindsWhatEachElementContainsOnAnIrregularMesh) {
    CSmartPtr<CFEMData> data = MakeData(JitteredGrid(12), Elements, std::vector<VornVariant>(288, VornVariant(1.0)));
    CSmartPtr<CElementFinder> finder = data->GetElementFinder();
    ASSERT_TRUE(dynamic_cast<CFEMElementFinder*>(finder.get()));

    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-0.5, 12.5);
    int inside = 0;
    for (int k = 0; k < 3000; ++k) {
        // Runs of nearby points, so that remembered elements are used and left.
        const double x = coordinate(random), y = coordinate(random);
        for (double step : {0.0, 0.01, 0.3}) {
            const int expected = BruteForce(*data, x + step, y - step);
            AElement* found = finder->FindElement(x + step, y - step, 0.0);
            ASSERT_EQ(found ? found->Id() - 1 : -1, expected) << x + step << " " << y - step;
            inside += expected >= 0;
        }
    }
    EXPECT_GT(inside, 5000);
    // Nodes, where several elements contain the point (or, by rounding,
    // none does).
    for (const CCoordinate& c : JitteredGrid(12).nodes) {
        AElement* e = finder->FindElement(c.x, c.y, 0.0);
        if (e) EXPECT_TRUE(e->Contains(c.x, c.y));
        else EXPECT_EQ(BruteForce(*data, c.x, c.y), -1);
    }
    EXPECT_EQ(finder->FindElement(12.0001, 6.0, 0.0), nullptr);
}

TEST(CFEMElementFinder, FindsWhatEachElementContainsOnAGradedMeshFarFromTheOrigin) {
    // Squares from 0.01 to about 60 wide, growing by 1.25 from the lower
    // left, at map coordinates of the size of UTM metres: dense corners that
    // the tree splits deep beside wide leaves over many cells of its grid.
    std::vector<double> xs{500000}, ys{6000000};
    for (double w = 0.01; xs.size() < 40; w *= 1.25) {
        xs.push_back(xs.back() + w);
        ys.push_back(ys.back() + w * 0.7);
    }
    const Mesh graded = TriangleGrid(xs, ys);
    CSmartPtr<CFEMData> data =
        MakeData(graded, Elements, std::vector<VornVariant>(graded.elements.size(), VornVariant(1.0)));
    CFEMElementFinder finder(*data);
    std::mt19937 random(5);
    // Uniform in the logarithm of the distance from the dense corner.
    std::uniform_real_distribution<double> exponent(-3, std::log10(xs.back() - xs.front()));
    for (int k = 0; k < 20000; ++k) {
        const double x = xs.front() + std::pow(10.0, exponent(random));
        const double y = ys.front() + std::pow(10.0, exponent(random)) * 0.7;
        ASSERT_TRUE(FoundAsBruteForce(finder, *data, x, y)) << k;
    }
    // Nodes and edges, where rounding decides between neighbours.
    for (const CCoordinate& c : graded.nodes) {
        ASSERT_TRUE(FoundAsBruteForce(finder, *data, c.x, c.y));
        ASSERT_TRUE(FoundAsBruteForce(finder, *data, c.x + 0.3 * (xs[1] - xs[0]), c.y));
    }
}

TEST(CFEMElementFinder, QuadranglesAreSearchedInBothHalves) {
    Mesh quads{{{0, 0}, {2, 0}, {2, 1}, {0, 1}, {4, 0}, {4, 1}}, {{0, 1, 2, 3}, {1, 4, 5, 2}}};
    CSmartPtr<CFEMData> data = MakeData(quads, Elements, Numbers({1, 2}));
    CSmartPtr<CElementFinder> finder = data->GetElementFinder();
    const double points[][3] = {{0.2, 0.9, 0}, {1.8, 0.1, 0}, {3.9, 0.9, 1}, {2.1, 0.1, 1}};
    for (const auto& p : points) {
        AElement* e = finder->FindElement(p[0], p[1], 0.0);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Id() - 1, static_cast<int>(p[2]));
    }
}

TEST(CFEMElementFinder, LayeredMeshFindsTheLayerByHeightOrNumber) {
    CSmartPtr<CFEMData> data = MakeData(TwoLayerPrisms(), Elements, Numbers({1, 2, 3, 4}));
    CSmartPtr<CElementFinder> finder = data->GetElementFinder();
    // Elements are column by column: index = triangle * 2 + layer.
    struct Case {
        double x, y, z;
        int index;
    } cases[] = {{0.2, 0.2, -1.5, 0}, {0.2, 0.2, -0.5, 1}, {0.8, 0.8, -1.5, 2}, {0.8, 0.8, -0.2, 3},
                 {0.8, 0.8, -0.2, 3}, {0.2, 0.2, 0.5, -1}, {0.2, 0.2, -2.5, -1}, {1.5, 0.5, -1, -1}};
    for (const Case& c : cases) {
        AElement* e = finder->FindElement(c.x, c.y, c.z);
        EXPECT_EQ(e ? e->Id() - 1 : -1, c.index) << c.x << " " << c.y << " " << c.z;
    }
    AElement* top = finder->FindElement(0.8, 0.8, 1);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->Id(), 4);
    EXPECT_EQ(finder->FindElement(0.8, 0.8, data->NumLayers()), nullptr);
    EXPECT_EQ(finder->FindElement(0.8, 0.8, -1), nullptr);
}

TEST(CFEMElementFinder, CopySearchesTheSameTree) {
    CSmartPtr<CFEMData> data = MakeData(JitteredGrid(6), Elements, std::vector<VornVariant>(72, VornVariant(1.0)));
    CFEMElementFinder finder(*data);
    CFEMElementFinder copy(finder);
    EXPECT_EQ(copy.FindIndex(2.5, 3.5, 0), finder.FindIndex(2.5, 3.5, 0));
    EXPECT_EQ(copy.FindIndex(2.5, 3.5, 0), BruteForce(*data, 2.5, 3.5));
}

namespace {

// A grid whose cell n holds n; undefined value -99.
CSmartPtr<CGridData> MakeGrid(CRegularGridInfo* grid) {
    CSmartPtr<CSpatialDef> def = CSpatialDef::CreateRegularGridDef("NON-UTM", 1000, grid, nullptr);
    const int n = CGridData::CellCount(*grid);
    float* values = new float[static_cast<std::size_t>(n)];
    std::iota(values, values + n, 0.0f);
    return new CGridData(Elements, 1000, values, VornVariant(-99.0f), 1, CQzDateTime(45000.0), def);
}

} // namespace

TEST(CGridElementFinder, FindsTheCellWhoseBoxHoldsThePoint) {
    // (3, 2) cells of 10 x 20, centres at x = 101, 111, 121 and y = 202, 222.
    CSmartPtr<CGridData> grid =
        MakeGrid(new CRegularGridInfo(CCoordinate(100, 200, 0), 0.0, 1, 2, 10, 20, 3, 2));
    CSmartPtr<CElementFinder> finder = grid->GetElementFinder();
    struct Case {
        double x, y;
        int id; // 0: none
    } cases[] = {
        {101, 202, 1}, {96, 192, 1},   {105.9, 211.9, 1}, {106, 202, 2},   {121, 222, 6},   {126, 232, 6},
        {95.9, 202, 0}, {126.1, 202, 0}, {101, 191.9, 0}, {101, 232.1, 0}, {NAN, 202, 0}, {1e300, 202, 0},
    };
    for (const Case& c : cases) {
        AElement* e = finder->FindElement(c.x, c.y, 0.0);
        EXPECT_EQ(e ? e->Id() : 0, c.id) << c.x << " " << c.y;
        if (!e) continue;
        EXPECT_TRUE(e->Contains(c.x, c.y));
        EXPECT_EQ(static_cast<double>(e->Value()), c.id - 1.0);
    }
}

TEST(CGridElementFinder, ThreeDimensionalGridsUseTheHeight) {
    // (2, 2, 3) cells of 1 x 1 x 5 from z = -10.
    CSmartPtr<CGridData> grid =
        MakeGrid(new CRegularGridInfo(CCoordinate(0, 0, 0), 0.0, 0, 0, -10, 1, 1, 5, 2, 2, 3));
    CGridElementFinder finder(*grid);
    EXPECT_EQ(finder.FindIndex(0.2, 0.2, -10), 0);
    EXPECT_EQ(finder.FindIndex(1.2, 0.2, -4), 5);
    EXPECT_EQ(finder.FindIndex(1.2, 1.2, 2.5), 11);
    EXPECT_EQ(finder.FindIndex(1.2, 1.2, 2.6), -1);
    EXPECT_EQ(finder.FindIndex(1.2, 1.2, -12.6), -1);
    // A layer number is searched as a height: layers are centred at -10, -5, 0.
    AElement* e = finder.FindElement(1.2, 1.2, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Id(), 12);
}
