/*
 * Unit tests that pin down how the foundation geometry types behave. Coordinates compare exactly,
 * rectangle borders count as inside or overlapping, and polygon winding decides containment.
 * Segments sort by node id, and line intersection only writes x and y. Each table-driven test
 * loops over rows and checks every row, naming it in the failure message. The Polygon helper and
 * PlainNode build the inputs: node coordinates feed the segment tests.
 */
#include "foundation/CCoordinate.h"
#include "foundation/CCoordinateValue.h"
#include "foundation/CPolygon.h"
#include "foundation/CRectangle.h"
#include "foundation/CSegment.h"
#include "spatial/ANode.h"

#include <gtest/gtest.h>

#include <set>

using namespace Vorn;

namespace {

// Adds the points in the order given, so the list order becomes the vertex order and the winding.
CPolygon Polygon(std::initializer_list<CCoordinate> points) {
    CPolygon p;
    for (const CCoordinate& c : points)
        p.AddPoint(c);
    return p;
}

// A node with nothing but id and coordinate, for segments.
class PlainNode : public ANode {
public:
    // Sets only id and coordinate, which are all CSegment reads in these tests; the value
    // overrides do nothing.
    PlainNode(int id, double x, double y) {
        Id(id);
        Coordinate(CCoordinate(x, y));
    }
    void Value(float) override {}
    void Value(double) override {}
    void Value(const VornVariant&) override {}
    const VornVariant& Value() const override { return VornVariant::Empty(); }
    ANode* Clone(bool) override { return new PlainNode(*this); }
};

} // namespace

TEST(Geometry, CoordinatesCompareExactly) {
    EXPECT_EQ(CCoordinate(), CCoordinate(0, 0, 0));
    // A z difference of 1e-7 is enough to make them unequal, so no tolerance is applied.
    EXPECT_NE(CCoordinate(1, 2, 3), CCoordinate(1, 2, 3.0000001));
    EXPECT_NE(CCoordinate(1, 2), CCoordinate(1, 2.5));

    const CCoordinateValue none;
    EXPECT_TRUE(none.value.IsEmpty());
    EXPECT_TRUE(none.value.IsUndef());
    const CCoordinateValue cv(1, 2, VornVariant(4.5));
    // The constructor taking x, y and a variant leaves z at 0.
    EXPECT_EQ(cv.z, 0.0);
    EXPECT_EQ(static_cast<double>(cv.value), 4.5);
}

TEST(Geometry, RectangleContainsWithBorders) {
    const CRectangle r(CCoordinate(0, 0, -1), CCoordinate(2, 1, 1));
    const struct {
        double x, y;
        bool inside;
    } points[] = {
        {1, 0.5, true},         {0, 0, true},      {2, 1, true},       {2, 0.5, true},
        {2.000001, 0.5, false}, {1, -1e-9, false}, {-0.1, 0.5, false}, {1, 1.1, false},
    };
    // The rows show both borders are inclusive: (2, 1) is in, but y = -1e-9 is out.
    for (const auto& p : points)
        EXPECT_EQ(r.Contains(p.x, p.y), p.inside) << p.x << ", " << p.y;
    // The z range from -1 to 1 is inclusive too: z = 1 is in and 1.5 is out.
    EXPECT_TRUE(r.Contains(1, 0.5, 1));
    EXPECT_FALSE(r.Contains(1, 0.5, 1.5));
}

TEST(Geometry, RectangleOverlapsWhenTouching) {
    const CRectangle r(0, 0, 1, 1);
    const struct {
        CRectangle other;
        bool overlaps;
    } rows[] = {
        {CRectangle(1, 0, 2, 1), true},         // shared edge
        {CRectangle(1, 1, 2, 2), true},         // shared corner
        {CRectangle(0.2, 0.2, 0.4, 0.4), true}, // inside
        {CRectangle(-1, -1, 3, 3), true},       // around
        {CRectangle(1.01, 0, 2, 1), false},     // right
        {CRectangle(-2, 0, -0.01, 1), false},   // left
        {CRectangle(0, 1.01, 1, 2), false},     // above
        {CRectangle(0, -2, 1, -0.01), false},   // below
    };
    for (const auto& row : rows) {
        // Checked both ways round, so Overlaps must be symmetric for every row.
        EXPECT_EQ(r.Overlaps(row.other), row.overlaps);
        EXPECT_EQ(row.other.Overlaps(r), row.overlaps);
    }
}

TEST(Geometry, RectangleMeasures) {
    CCoordinate origin(1, 2, 3);
    const CRectangle box(origin, 2, 4, 0.5);
    EXPECT_EQ(box.Max(), CCoordinate(3, 6, 3.5));
    EXPECT_EQ(box.Width(), 2);
    EXPECT_EQ(box.Height(), 4);
    EXPECT_EQ(box.Depth(), 0.5);
    // With depth it is 2 * 4 * 0.5 = 4; with zero depth it is width * height, as in 2 * 3 = 6.
    EXPECT_EQ(box.GetArea(), 4.0); // a volume when there is depth
    EXPECT_EQ(CRectangle(0, 0, 2, 3).GetArea(), 6.0);
    CCoordinate centre;
    box.GetCenter(centre);
    // The centre is the origin plus half of each size: (1 + 1, 2 + 2, 3 + 0.25).
    EXPECT_EQ(centre, CCoordinate(2, 4, 3.25));

    // Corners are kept as given.
    const CRectangle reversed(CCoordinate(5, 5), CCoordinate(1, 1));
    EXPECT_EQ(reversed.Min(), CCoordinate(5, 5));
    // Corners are not swapped into order, so width is 1 - 5 = -4.
    EXPECT_EQ(reversed.Width(), -4);
    EXPECT_EQ(CRectangle(), CRectangle(0, 0, 0, 0));
    EXPECT_NE(box, CRectangle(origin, 2, 4, 0));
}

TEST(Geometry, PolygonEditing) {
    CPolygon p;
    // Trace: (1,1) is appended; then (2,2) is added; -1 replaces the last vertex with (3,3); index
    // 0 replaces (1,1) with (0,0); index 7 appends (4,4). That leaves 3 points.
    p.ReplacePoint(CCoordinate(1, 1), -1); // empty: appends
    ASSERT_EQ(p.NumPoints(), 1);
    p.AddPoint(CCoordinate(2, 2));
    p.ReplacePoint(CCoordinate(3, 3), -1); // the last vertex
    p.ReplacePoint(CCoordinate(0, 0), 0);
    p.ReplacePoint(CCoordinate(4, 4), 7); // out of range: appends
    ASSERT_EQ(p.NumPoints(), 3);
    EXPECT_EQ(p[0], CCoordinate(0, 0));
    EXPECT_EQ(p[1], CCoordinate(3, 3));
    EXPECT_EQ(p[2], CCoordinate(4, 4));
    p.Reset();
    EXPECT_EQ(p.NumPoints(), 0);
}

TEST(Geometry, PointInPolygon) {
    const CPolygon ccw = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The same square wound the other way must give the same answers, so direction does not
    // matter.
    const CPolygon cw = Polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    // Concave: an L with its notch at the upper right.
    const CPolygon ell = Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    // A pentagram: its centre is wound twice, where an even-odd rule says out.
    const CPolygon star =
        Polygon({{0, 3}, {1.76, -2.43}, {-2.85, 0.93}, {2.85, 0.93}, {-1.76, -2.43}});
    const struct {
        const char* what;
        // A reference member, so each row uses the polygons built above rather than copies.
        const CPolygon& polygon;
        CCoordinate p;
        bool inside;
    } rows[] = {
        {"ccw square centre", ccw, {0.5, 0.5}, true}, {"ccw square right", ccw, {1.5, 0.5}, false},
        {"cw square centre", cw, {0.5, 0.5}, true},   {"cw square right", cw, {1.5, 0.5}, false},
        {"square above", ccw, {0.5, 1.5}, false},     {"L arm", ell, {1.5, 0.5}, true},
        {"L notch", ell, {1.5, 1.5}, false},          {"L upright", ell, {0.5, 1.5}, true},
        {"star centre", star, {0, 0}, true},          {"star point", star, {0, 2.5}, true},
        {"star outside", star, {2.5, 2.5}, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.polygon.IsInside2D(r.p), r.inside) << r.what;

    // Two points enclose no area and an empty polygon has no edges, so both report outside.
    EXPECT_FALSE(Polygon({{0, 0}, {1, 1}}).IsInside2D(CCoordinate(0.5, 0.5)));
    EXPECT_FALSE(Polygon({}).IsInside2D(CCoordinate()));
}

TEST(Geometry, PolygonFromRectangle) {
    CPolygon p = Polygon({{9, 9}});
    // Assignment replaces the earlier single point. It gives the top face at max z, then the
    // bottom face at min z, each as (minx,miny), (minx,maxy), (maxx,maxy), (maxx,miny).
    p = CRectangle(CCoordinate(0, 0, -1), CCoordinate(2, 1, 4));
    ASSERT_EQ(p.NumPoints(), 8);
    const CCoordinate expected[] = {{0, 0, 4},  {0, 1, 4},  {2, 1, 4},  {2, 0, 4},
                                    {0, 0, -1}, {0, 1, -1}, {2, 1, -1}, {2, 0, -1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[i], expected[i]) << i;
    // Each inner point is wound twice.
    EXPECT_TRUE(p.IsInside2D(CCoordinate(1, 0.5)));
    // A point near the corner (0, 1) is still inside both faces.
    EXPECT_TRUE(p.IsInside2D(CCoordinate(0.01, 0.99)));
    EXPECT_FALSE(p.IsInside2D(CCoordinate(2.5, 0.5)));
}

TEST(Geometry, SegmentsAreOrderedByNodeId) {
    PlainNode n1(1, 0, 0), n2(2, 2, 2), n3(3, 0, 2), other1(1, 5, 5);
    const CSegment ab(&n1, &n2);
    const CSegment ba(&n2, &n1);
    // The lower id is stored first whatever the argument order.
    EXPECT_EQ(ba.First(), &n1);
    // Neither is less, so std::set treats ab and ba as one element.
    EXPECT_FALSE(ab < ba);
    EXPECT_FALSE(ba < ab);
    // Ordering goes by first id, then second: (1,2) < (1,3) < (2,3).
    EXPECT_TRUE(ab < CSegment(&n1, &n3));
    EXPECT_TRUE(CSegment(&n1, &n3) < CSegment(&n2, &n3));
    // Equal ids: the node given second comes first.
    EXPECT_EQ(CSegment(&n1, &other1).First(), &other1);

    std::set<CSegment> edges{ab, ba, CSegment(&n3, &n2), CSegment(&n2, &n3)};
    // The four segments collapse to {1,2} and {2,3}.
    EXPECT_EQ(edges.size(), 2u);
}

TEST(Geometry, SegmentIntersection) {
    // c to d is the anti-diagonal, which crosses a to b at (1, 1).
    PlainNode a(1, 0, 0), b(2, 2, 2), c(3, 0, 2), d(4, 2, 0);
    const CSegment diagonal(&a, &b);
    const struct {
        const char* what;
        CCoordinate p1, p2;
        bool meets;
        CCoordinate at;
    } rows[] = {
        {"crossing", {0, 2}, {2, 0}, true, {1, 1}},
        {"crossing off centre", {0, 1}, {4, 1}, true, {1, 1}},
        {"touching at an end", {2, 2}, {3, 0}, true, {2, 2}},
        {"collinear overlapping", {1, 1}, {3, 3}, true, {2, 2}},
        {"collinear apart", {5, 5}, {7, 7}, true, {6, 6}},
        {"parallel", {0, 1}, {2, 3}, false, {}},
        {"short of the segment", {0, 2}, {0.9, 1.1}, false, {}},
        {"beyond this segment", {3, 5}, {5, 3}, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // z is preset to 42 to show that Intersection leaves it alone.
        CCoordinate out(-1, -1, 42);
        // ASSERT ends the whole test on a wrong answer, so later rows are not checked against a
        // bad output.
        ASSERT_EQ(diagonal.Intersection(r.p1, r.p2, out), r.meets);
        if (!r.meets) continue;
        EXPECT_NEAR(out.x, r.at.x, 1e-12);
        EXPECT_NEAR(out.y, r.at.y, 1e-12);
        EXPECT_EQ(out.z, 42); // z is never written
    }
    CCoordinate out;
    // This overload takes the other segment's node coordinates as its two points.
    EXPECT_TRUE(diagonal.Intersection(CSegment(&c, &d), out));
    EXPECT_EQ(out, CCoordinate(1, 1));
}
