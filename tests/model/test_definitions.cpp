/*
 * Tests the model definitions: temporal axis setups and their timestep values, regular grid
 * dimensions and clones, finite element meshes with their bounding boxes, element records and
 * node-to-element lists, spatial definitions from the factories and copied between managers, and
 * index-list transposition. The local Mesh helper builds a CFEMInfo from node records and element
 * node lists, and gets the node-to-element lists by transposing the element lists. No state is
 * shared between tests; each builds its own objects.
 */
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "vuzude/CVuZudeography.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Vorn;

// Every setup starts from the same date 46000.25 and step of half a day, and the table gives the
// expected kind code, count, unit, fixed-start flag and value of timestep 5.
TEST(CTemporalDef, SetupsAndTimestepValues) {
    const CQzDateTime start(46000.25);
    const CQzDateTimeSpan halfDay(0.5);
    struct Case {
        const char* name;
        void (*setup)(CTemporalDef&, CQzDateTime, CQzDateTimeSpan);
        int kind;
        bool fixedStart;
        double valueAt5; // GetTimestepValue(5)
        int unit;
    };
    // Timestep 5 on the equidistant relative axis is 5 × 0.5 = 2.5, and on the equidistant
    // calendar axis it is 46000.25 + 2.5 = 46002.75; the undefined and non-equidistant setups give
    // 0.
    const Case cases[] = {
        {"undefined", [](CTemporalDef& t, CQzDateTime, CQzDateTimeSpan) { t.SetupUndefinedDef(7); }, 0, false,
         0.0, 0},
        {"equidistant relative",
         [](CTemporalDef& t, CQzDateTime, CQzDateTimeSpan s) { t.SetupEquidistantRelativeDef(s, 1400, 7); }, 1,
         false, 2.5, 1400},
        {"non-equidistant relative",
         [](CTemporalDef& t, CQzDateTime, CQzDateTimeSpan) { t.SetupNonEquidistantRelativeDef(7); }, 2, false, 0.0,
         0},
        {"equidistant calendar",
         [](CTemporalDef& t, CQzDateTime d, CQzDateTimeSpan s) { t.SetupEquidistantCalendarDef(d, s, 1402, 7); }, 3,
         true, 46002.75, 1402},
        {"non-equidistant calendar",
         [](CTemporalDef& t, CQzDateTime d, CQzDateTimeSpan) { t.SetupNonEquidistantCalendarDef(d, 7); }, 4, true,
         0.0, 0},
    };
    for (const Case& c : cases) {
        CTemporalDef t;
        t.startOffset = CQzDateTimeSpan(3.0); // every setup clears the offset
        c.setup(t, start, halfDay);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.count, 7) << c.name;
        EXPECT_EQ(t.timeUnit, c.unit) << c.name;
        EXPECT_EQ(double(t.startOffset), 0.0) << c.name;
        EXPECT_EQ(t.HasFixedStartDate(), c.fixedStart) << c.name;
        EXPECT_DOUBLE_EQ(double(t.GetTimestepValue(5)), c.valueAt5) << c.name;
    }
}

// Timestep i is 100 + 1 (offset) + 0.25 i, so timestep 0 gives 101 and timestep 10 gives 103.5.
TEST(CTemporalDef, StartOffsetShiftsEveryTimestepAndCopiesAreIndependent) {
    CTemporalDef t;
    t.SetupEquidistantCalendarDef(CQzDateTime(100.0), CQzDateTimeSpan(0.25), 1400, 4);
    t.startOffset = CQzDateTimeSpan(1.0);
    EXPECT_DOUBLE_EQ(double(t.GetTimestepValue(0)), 101.0);
    EXPECT_DOUBLE_EQ(double(t.GetTimestepValue(10)), 103.5); // beyond the count: not checked

    // Changing count on the original after the copy must not reach the copy, and the copy keeps
    // the offset of 1.
    CTemporalDef copy(t);
    t.count = 99;
    EXPECT_EQ(copy.count, 4);
    EXPECT_DOUBLE_EQ(double(copy.startOffset), 1.0);
}

// The overloads take one, two or three spacings after the origin, orientation and minimums, and
// NumDim counts only spacings above zero, so a DY of 0 leaves one dimension.
TEST(CRegularGridInfo, DimensionsAreTheSpacingsAboveZero) {
    const CCoordinate origin(10, 20, 0);
    EXPECT_EQ(CRegularGridInfo(origin, 0, 0, 0.0, 5).NumDim(), 0);
    EXPECT_EQ(CRegularGridInfo(origin, 0, 0, 2.0, 5).NumDim(), 1);
    EXPECT_EQ(CRegularGridInfo(origin, 0, 0, 0, 2.0, 0.0, 5, 1).NumDim(), 1);
    EXPECT_EQ(CRegularGridInfo(origin, 0, 0, 0, 2.0, 3.0, 5, 6).NumDim(), 2);
    EXPECT_EQ(CRegularGridInfo(origin, 0, 0, 0, 0, 2.0, 3.0, 1.0, 5, 6, 7).NumDim(), 3);

    // The three-axis overload: orientation 15, minimums 1, 2, 3, spacings 0.5, 0.25, 0.125 and
    // counts 4, 5, 6, all of which Clone(true) must carry over.
    CRegularGridInfo grid(origin, 15.0, 1, 2, 3, 0.5, 0.25, 0.125, 4, 5, 6);
    CSmartPtr<CRegularGridInfo> copy = grid.Clone(true);
    EXPECT_EQ(copy->ZMin(), 3);
    EXPECT_EQ(copy->DY(), 0.25);
    EXPECT_EQ(copy->ZCount(), 6);
    EXPECT_EQ(copy->Origin(), origin);
    EXPECT_EQ(copy->Orientation(), 15.0);
}

namespace {

// Nodes at the given coordinates; one element per given node triple.
CSmartPtr<CFEMInfo> Mesh(std::vector<CNodeDescription> nodes, std::vector<std::vector<int>> elements, int layers) {
    CIndexLists elementNodes;
    std::vector<CElementDescription> descriptions;
    for (const auto& e : elements) {
        elementNodes.push_back(e);
        CElementDescription d;
        // Element ids run from 1 in the order the elements are given.
        d.id = static_cast<int>(descriptions.size()) + 1;
        descriptions.push_back(d);
    }
    // Transposing over the node count gives, for each node, the indices of the elements that use
    // it.
    CIndexLists nodeElements = elementNodes.Transposed(static_cast<int>(nodes.size()));
    return new CFEMInfo(std::move(descriptions), std::move(nodes), std::move(elementNodes),
                        std::move(nodeElements), layers);
}

} // namespace

// An empty mesh bounds to a default rectangle, and a single node with no elements bounds to its
// own point; node records read as id, code, x, y, z.
TEST(CFEMInfo, BoundingRectangleAndConnections) {
    CSmartPtr<CFEMInfo> empty = Mesh({}, {}, 0);
    EXPECT_EQ(empty->BoundingRect(), CRectangle());

    CSmartPtr<CFEMInfo> single = Mesh({{1, 0, 5, 6, -7}}, {}, 0);
    EXPECT_EQ(single->BoundingRect(), CRectangle(CCoordinate(5, 6, -7), CCoordinate(5, 6, -7)));

    // Two triangles share the edge from node 0 to node 2, and the box spans x from -1 to 4, y from
    // -2 to 5 and z from -3 to 2.
    CSmartPtr<CFEMInfo> mesh = Mesh({{1, 0, 0, 0, -1}, {2, 0, 4, -2, -3}, {3, 0, 1, 5, 2}, {4, 0, -1, 1, 0}},
                                    {{0, 1, 2}, {0, 2, 3}}, 0);
    EXPECT_EQ(mesh->BoundingRect(), CRectangle(CCoordinate(-1, -2, -3), CCoordinate(4, 5, 2)));
    // Nodes 0 and 2 lie in both triangles, node 1 only in the first and node 3 only in the second.
    const std::vector<std::vector<int>> expected = {{0, 1}, {0}, {0, 1}, {1}};
    ASSERT_EQ(mesh->NodeElementConnections().size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        auto got = mesh->NodeElementConnections()[n];
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), expected[n]) << "node " << n;
    }

    CSmartPtr<CFEMInfo> copy = mesh->Clone(true);
    EXPECT_EQ(copy->NumNodes(), 4);
    EXPECT_EQ(copy->NumElements(), 2);
    EXPECT_EQ(copy->BoundingRect(), mesh->BoundingRect());
    // A deep clone must have its own coordinate storage, not point at the original's.
    EXPECT_NE(copy->NodeXs().data(), mesh->NodeXs().data());
    EXPECT_EQ(copy->Node(1).z, -3);
}

// A mesh made from element codes and node lists makes its element records
// and node-to-element lists when first asked, as a mesh given them has them;
// a mesh with new heights shares the lists and recomputes centres and boxes.
TEST(CFEMInfo, RecordsAndConnectionsFromCodesAndNodeLists) {
    // Columns are x, y, z and code with one entry per node; the fifth node at (9, 9, 9) belongs to
    // no element, yet it still widens the bounding box.
    const CFEMInfo::CNodeColumns nodes = {{0, 4, 1, -1, 9}, {0, -2, 5, 1, 9}, {-1, -3, 2, 0, 9}, {0, 1, 2, 0, 0}};
    CIndexLists lists;
    lists.push_back(std::vector<int>{0, 1, 2});
    lists.push_back(std::vector<int>{0, 2, 3, 1});
    // Code 21 goes with the triangle and code 33 with the quadrangle; ids come from position plus
    // one.
    CSmartPtr<CFEMInfo> mesh = new CFEMInfo(nodes, {21, 33}, lists, 0);
    ASSERT_EQ(mesh->NumElements(), 2);
    EXPECT_EQ(mesh->ElementCode(1), 33);
    EXPECT_EQ(mesh->ElementId(1), 2);
    EXPECT_EQ(mesh->BoundingRect(), CRectangle(CCoordinate(-1, -2, -3), CCoordinate(9, 9, 9)));
    const CNodeDescription second = mesh->Node(1);
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(CCoordinate(second.x, second.y, second.z), CCoordinate(4, -2, -3));

    // z0 is the height of node 0. The quadrangle 0, 2, 3, 1 has x values 0, 1, -1, 4 and y values
    // 0, 5, 1, -2, so its centre is (1, 1), and its z range depends on z0 against -3 and 2.
    const auto check = [](const CFEMInfo& m, double z0) {
        ASSERT_EQ(m.Elements().size(), 2u);
        const CElementDescription& quad = m.Elements()[1];
        EXPECT_EQ(quad.code, 33);
        EXPECT_EQ(quad.id, 2);
        EXPECT_EQ(quad.centre, CCoordinate(1, 1, (z0 + 2 + 0 - 3) / 4));
        EXPECT_EQ(quad.minCorner, CCoordinate(-1, -2, std::min(z0, -3.0)));
        EXPECT_EQ(quad.maxCorner, CCoordinate(4, 5, std::max(z0, 2.0)));
        // Nodes 0, 1 and 2 are in both elements, node 3 only in the quadrangle and node 4 in none.
        const std::vector<std::vector<int>> expected = {{0, 1}, {0, 1}, {0, 1}, {1}, {}};
        ASSERT_EQ(m.NodeElementConnections().size(), expected.size());
        for (std::size_t n = 0; n < expected.size(); ++n) {
            const auto got = m.NodeElementConnections()[n];
            EXPECT_EQ(std::vector<int>(got.begin(), got.end()), expected[n]) << "node " << n;
        }
    };
    // First use from two threads at once: both see the whole records.
    std::thread other([&] { check(*mesh, -1); });
    check(*mesh, -1);
    other.join();

    // One height per node; only node 0 changes, from -1 to -8, so the quadrangle's centre z
    // becomes -9 / 4 and its minimum z becomes -8.
    const float heights[5] = {-8, -3, 2, 0, 9};
    CSmartPtr<CFEMInfo> raised = mesh->WithNodeHeights(heights);
    check(*raised, -8);
    // The mesh with new heights reuses the very element node lists of the original.
    EXPECT_EQ(&raised->ElementNodes(), &mesh->ElementNodes());
    EXPECT_EQ(mesh->Elements()[1].minCorner.z, -3); // the original keeps its heights

    // A deep clone, unlike WithNodeHeights, gets its own element node lists.
    CSmartPtr<CFEMInfo> copy = mesh->Clone(true);
    check(*copy, -1);
    EXPECT_NE(&copy->ElementNodes(), &mesh->ElementNodes());
}

// A mesh of one element shape as files give it: lists of one length without
// offsets, one code for every element, no z or code column (all 0).
TEST(CFEMInfo, OneShapeOneCodeFlatNodes) {
    // Length 3 cuts the flat values into {0, 1, 2} and {2, 1, 3}, and the trailing 7 is left over.
    CIndexLists lists(3, {0, 1, 2, 2, 1, 3, 7});
    ASSERT_EQ(lists.size(), 2u); // the partial run is no list
    EXPECT_EQ(lists.TotalValues(), 6u);
    // Only the x and y columns are given, and code 21 applies to both elements.
    CSmartPtr<CFEMInfo> mesh = new CFEMInfo({{0, 2, 0, 2}, {0, 0, 2, 2}, {}, {}}, {21}, lists, 0);
    ASSERT_EQ(mesh->NumElements(), 2);
    EXPECT_EQ(mesh->ElementCode(1), 21);
    EXPECT_EQ(mesh->Node(3).z, 0);
    EXPECT_EQ(mesh->Node(3).code, 0);
    EXPECT_EQ(mesh->BoundingRect(), CRectangle(CCoordinate(0, 0, 0), CCoordinate(2, 2, 0)));
    // Triangle 1 joins nodes 2, 1, 3 at (0, 2), (2, 0) and (2, 2), so its centre is (4/3, 4/3, 0).
    EXPECT_EQ(mesh->Elements()[1].centre, CCoordinate(4.0 / 3, 4.0 / 3, 0));
    // Node 0 is in the first triangle only, nodes 1 and 2 in both and node 3 in the second only.
    const std::vector<std::vector<int>> expected = {{0}, {0, 1}, {0, 1}, {1}};
    ASSERT_EQ(mesh->NodeElementConnections().size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        const auto got = mesh->NodeElementConnections()[n];
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), expected[n]) << "node " << n;
    }
    // A list of another length turns the lists to offsets, keeping the others.
    lists.push_back(std::vector<int>{0, 1, 3, 2});
    ASSERT_EQ(lists.size(), 3u);
    // After the switch, the list at index 1 still reads 2, 1, 3.
    EXPECT_EQ(std::vector<int>(lists[1].begin(), lists[1].end()), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(lists[2].size(), 4u);
}

// A mesh with 0 layers gives 2 dimensions and a layered one gives 3; the grid factory takes its
// dimensions from the grid and puts the grid's origin and orientation into the cartography.
TEST(CSpatialDef, FactoriesSetDimensionsAndKind) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CString utm("UTM-32");
    CSmartPtr<CSpatialDef> flat = CSpatialDef::CreateFEMDef(utm, 1000, Mesh({{1, 0, 1, 2, 3}}, {}, 0), manager);
    EXPECT_EQ(flat->NumDim(), 2);
    EXPECT_TRUE(flat->FEMInfo());
    EXPECT_FALSE(flat->RegularGridInfo());
    EXPECT_EQ(flat->QTYUnit(), 1000);
    EXPECT_STREQ(flat->GetCartography()->GetProjectionName(), "UTM-32");
    // The definition records the manager it was made for.
    EXPECT_EQ(flat->Tidewell(), manager.get());

    CSmartPtr<CSpatialDef> layered = CSpatialDef::CreateFEMDef(utm, 1000, Mesh({}, {}, 5), manager);
    EXPECT_EQ(layered->NumDim(), 3);

    // Orientation 30, spacings 1 and 1, counts 3 and 4: two spacings above zero, hence 2
    // dimensions.
    CSmartPtr<CRegularGridInfo> gridInfo = new CRegularGridInfo(CCoordinate(7, 8, 0), 30, 0, 0, 1, 1, 3, 4);
    CSmartPtr<CSpatialDef> grid = CSpatialDef::CreateRegularGridDef("NON-UTM", 1000, gridInfo, manager);
    EXPECT_EQ(grid->NumDim(), 2);
    EXPECT_FALSE(grid->FEMInfo());
    EXPECT_EQ(grid->RegularGridInfo().get(), gridInfo.get());
    EXPECT_EQ(grid->GetCartography()->OriginX(), 7);
    EXPECT_EQ(grid->GetCartography()->Orientation(), 30);
}

// Handing manager b a definition owned by manager a makes b store a copy tied to b, with its own
// grid info and cartography but the same unit, counts, projection and origin.
TEST(CSpatialDef, CopyForAnotherManagerIsDeep) {
    CSmartPtr<CTidewell> a = new CTidewell();
    CSmartPtr<CTidewell> b = new CTidewell();
    CSmartPtr<CRegularGridInfo> gridInfo = new CRegularGridInfo(CCoordinate(7, 8, 0), 30, 0, 0, 1, 1, 3, 4);
    CSmartPtr<CSpatialDef> original = CSpatialDef::CreateRegularGridDef("UTM-33", 1001, gridInfo, a);

    b->DefaultSpatialDef(original);
    CSmartPtr<CSpatialDef> copy = b->DefaultSpatialDef();
    ASSERT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->Tidewell(), b.get());
    EXPECT_NE(copy->RegularGridInfo().get(), gridInfo.get());
    EXPECT_EQ(copy->RegularGridInfo()->XCount(), 3);
    EXPECT_EQ(copy->QTYUnit(), 1001);
    EXPECT_NE(copy->GetCartography(), original->GetCartography());
    EXPECT_STREQ(copy->GetCartography()->GetProjectionName(), "UTM-33");
    EXPECT_EQ(copy->GetCartography()->OriginY(), 8);

    // Owned by the same manager, or by none: stored as it is.
    a->DefaultSpatialDef(original);
    EXPECT_EQ(a->DefaultSpatialDef().get(), original.get());
    // A definition made with no manager.
    CSmartPtr<CSpatialDef> orphan = new CSpatialDef(nullptr);
    b->DefaultSpatialDef(orphan);
    EXPECT_EQ(b->DefaultSpatialDef().get(), orphan.get());
}

// Transposed(n) gives, for each value from 0 to n-1, the indices of the lists holding it; 7 and -1
// lie outside 0 to 2 and are dropped, and n = 0 gives no lists at all.
TEST(CIndexLists, TransposeSkipsOutOfRangeValues) {
    CIndexLists lists;
    const int a[] = {2, 0}, b[] = {7, 2, -1}, c[] = {1};
    lists.push_back(a);
    lists.push_back(b);
    lists.push_back(c);
    CIndexLists t = lists.Transposed(3);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(std::vector<int>(t[0].begin(), t[0].end()), std::vector<int>({0}));
    EXPECT_EQ(std::vector<int>(t[1].begin(), t[1].end()), std::vector<int>({2}));
    EXPECT_EQ(std::vector<int>(t[2].begin(), t[2].end()), std::vector<int>({0, 1}));
    EXPECT_TRUE(lists.Transposed(0).empty());
}
