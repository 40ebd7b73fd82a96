/*
 * Tests the finite-element element type and the free triangular interpolation function on small
 * meshes from the shared fixture. Each test builds a CFEMData with values on its elements or its
 * nodes and fetches elements through ElementOf. It then checks containment, geometry taken from
 * the nodes, interpolation in triangles and prisms, and whether StoreValue reports a change.
 * Expected numbers come from planes such as 1 + 2x + 3y, worked out by hand.
 */
#include "MeshFixture.h"
#include "spatial/TriangularInterpolation.h"

#include <gtest/gtest.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Indexes the data's element vector after a cast to size_t, with no bounds check, so the index
// must be below the element count. The element stays owned by the vector, which holds it through a
// smart pointer.
AElement* ElementOf(CFEMData& data, int index) { return (*data.Elements())[static_cast<std::size_t>(index)].get(); }

} // namespace

TEST(TriangularInterpolation, PlaneAndDegenerateCases) {
    // The last argument of TriangularInterpolation: any corner equal to it makes the result equal
    // it.
    const double undef = -1e30;
    // Worked rows: corners (0,0), (2,0), (0,1) carry 1, 5 and 4. At (0.5, 0.25) that gives 1 + 1 +
    // 0.75 = 2.75, and at (3, 3) it gives 1 + 6 + 9 = 16. The degenerate rows put all corners on y
    // = 0, so the result falls back to the mean, (1 + 2 + 6) / 3 = 3.
    const struct {
        const char* name;
        double x, y, x1, x2, x3, y1, y2, y3, q1, q2, q3, expected;
    } rows[] = {
        // q = 1 + 2x + 3y through (0,0), (2,0), (0,1).
        {"plane", 0.5, 0.25, 0, 2, 0, 0, 0, 1, 1, 5, 4, 2.75},
        {"extrapolated plane", 3, 3, 0, 2, 0, 0, 0, 1, 1, 5, 4, 16},
        {"undefined corner", 0.5, 0.25, 0, 2, 0, 0, 0, 1, 1, undef, 4, undef},
        {"equal corners, degenerate", 9, 9, 0, 1, 2, 0, 0, 0, 6, 6, 6, 6},
        {"degenerate: mean of corners", 9, 9, 0, 1, 2, 0, 0, 0, 1, 2, 6, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The arguments are not grouped per corner: x and y, then the three x values, the three y
        // values, the three values and the undefined marker.
        EXPECT_DOUBLE_EQ(TriangularInterpolation(r.x, r.y, r.x1, r.x2, r.x3, r.y1, r.y2, r.y3, r.q1, r.q2, r.q3, undef),
                         r.expected);
    }
}

TEST(CFEMElement, ContainsTestsTheWholeFace) {
    const Mesh quad{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 1, 2, 3}}, 25};
    CSmartPtr<CFEMData> data = MakeData(quad, Elements, Numbers({1}));
    // The quad is tested as the two triangles (0, 1, 2) and (0, 2, 3), so points in either half
    // count as inside.
    const AElement* e = ElementOf(*data, 0);
    const struct {
        double x, y;
        bool inside;
    } points[] = {
        {1.5, 0.5, true},  // triangle (0, 1, 2)
        {0.5, 1.5, true},  // triangle (0, 2, 3)
        {1, 0, true},      // on an edge
        {2, 2, true},      // on a corner
        {2.5, 1, false},   // outside the box
        {-1e-9, 1, false}, // just outside
    };
    // The point at x = -1e-9 shows there is no tolerance beyond the edge.
    for (const auto& p : points) EXPECT_EQ(e->Contains(p.x, p.y), p.inside) << p.x << ", " << p.y;

    CSmartPtr<CFEMData> tris = MakeData(TwoTriangles(), Elements, Numbers({1, 2}));
    EXPECT_TRUE(ElementOf(*tris, 0)->Contains(0.25, 0.25));
    // (0.75, 0.75) lies inside the first triangle's bounding box, so a test of the box alone would
    // wrongly accept it.
    EXPECT_FALSE(ElementOf(*tris, 0)->Contains(0.75, 0.75)); // in the box, not in the triangle
    EXPECT_TRUE(ElementOf(*tris, 1)->Contains(0.75, 0.75));
    EXPECT_TRUE(ElementOf(*tris, 0)->Contains(0.5, 0.5)); // the shared edge
    EXPECT_TRUE(ElementOf(*tris, 1)->Contains(0.5, 0.5));
    // Flat elements test only the box in three dimensions.
    EXPECT_TRUE(ElementOf(*tris, 0)->Contains(0.25, 0.25, 0.0, true));
    // At z = 1 the point falls outside the flat element's box, so the three-dimensional form
    // rejects it.
    EXPECT_FALSE(ElementOf(*tris, 0)->Contains(0.25, 0.25, 1.0, false));
}

TEST(CFEMElement, GeometryFromItsNodes) {
    const Mesh quad{{{0, 0, -1}, {4, 0, -3}, {4, 2, -2}, {0, 2, -2}}, {{0, 1, 2, 3}}, 25};
    CSmartPtr<CFEMData> data = MakeData(quad, Elements, Numbers({1}));
    AElement* e = ElementOf(*data, 0);
    // The rectangle and coordinate are set to wrong values first, to show that
    // CalcBoundingRectangle overwrites both from the nodes.
    e->Rectangle(CRectangle());
    e->Coordinate(CCoordinate(9, 9));
    e->CalcBoundingRectangle();
    EXPECT_EQ(e->GetBoundingRectangle(), CRectangle(CCoordinate(0, 0, -3), CCoordinate(4, 2, -1)));
    EXPECT_EQ(e->GetCenter(), CCoordinate(2, 1, -2));
    EXPECT_EQ(e->GetArea(), 0.0);
    EXPECT_FALSE(e->Is3D());
    CPolygon outline;
    e->CalcBoundingPolygon(outline);
    EXPECT_EQ(outline.NumPoints(), 4);
    EXPECT_TRUE(outline.IsInside2D(CCoordinate(3, 1)));

    // Without nodes nothing changes.
    CFEMElement bare(data.get());
    bare.Coordinate(CCoordinate(5, 5));
    bare.CalcBoundingRectangle();
    EXPECT_EQ(bare.GetCenter(), CCoordinate(5, 5));
    EXPECT_EQ(double(bare.Value()), 0.0); // derived from no nodes
}

TEST(CFEMElement, InterpolatesInATriangle) {
    // Node values on the plane 1 + 2x + 3y.
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, Numbers({1, 3, 4, 6}));
    const AElement* e = ElementOf(*data, 0);
    EXPECT_DOUBLE_EQ(double(e->Interpolate(0.25, 0.5)), 3.0);
    EXPECT_DOUBLE_EQ(double(e->Interpolate(0.25, 0.5, 77.0)), 3.0); // z plays no part
    EXPECT_DOUBLE_EQ(double(e->InterpolateZ(0.25, 0.5)), 0.0);

    // An undefined corner, or an undefined element, gives undefined.
    VornVariant undef(-1e30);
    undef.SetUndef();
    (*data->Nodes())[2]->Value(undef);
    EXPECT_TRUE(e->Interpolate(0.25, 0.5).IsUndef());
    AElement* second = ElementOf(*data, 1);
    VornVariant marked(5.0);
    marked.SetUndef();
    // An element whose own value is undefined returns that value unchanged, so the number 5
    // survives alongside the undefined flag.
    second->Value(marked);
    const VornVariant copy = second->Interpolate(0.75, 0.75);
    EXPECT_TRUE(copy.IsUndef());
    EXPECT_EQ(double(copy), 5.0);
}

TEST(CFEMElement, PrismsBetweenTheirFaces) {
    // Node values 10 z: linear in z within every prism.
    const Mesh m = TwoLayerPrisms();
    std::vector<VornVariant> values;
    for (const CCoordinate& c : m.nodes) values.emplace_back(10.0 * c.z);
    CSmartPtr<CFEMData> data = MakeData(m, Nodes, values);
    const AElement* lower = ElementOf(*data, 0); // first triangle, z -2 .. -1
    const AElement* upper = ElementOf(*data, 1); // first triangle, z -1 .. 0
    EXPECT_TRUE(lower->Is3D());

    const struct {
        double z;
        bool inLower, inUpper;
    } depths[] = {{-1.5, true, false}, {-0.5, false, true}, {-1.0, true, true}, {0.5, false, false}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.z);
        EXPECT_EQ(lower->Contains(0.2, 0.2, d.z, true), d.inLower);
        EXPECT_EQ(upper->Contains(0.2, 0.2, d.z, false), d.inUpper);
    }

    // With values of 10 z, the value at z = -0.25 is 10 * -0.25 = -2.5.
    EXPECT_DOUBLE_EQ(double(upper->Interpolate(0.2, 0.2, -0.25)), -2.5);
    EXPECT_DOUBLE_EQ(double(upper->Interpolate(0.2, 0.2, 0.0)), 0.0); // on the upper face
    EXPECT_TRUE(upper->Interpolate(0.2, 0.2, -1.5).IsUndef());      // below the prism
    // With no z given, the lower prism, which spans -2 to -1, uses its mid-depth -1.5, giving 10 *
    // -1.5 = -15.
    EXPECT_DOUBLE_EQ(double(lower->InterpolateZ(0.2, 0.2)), -1.5);     // mid-depth
    EXPECT_DOUBLE_EQ(double(lower->Interpolate(0.2, 0.2)), -15.0);     // at mid-depth
}

TEST(CFEMElement, StoreValueReportsAChange) {
    // Elements and nodes alike.
    auto check = [](auto& e) {
        VornVariant undefined(1.5f);
        undefined.SetUndef();
        EXPECT_TRUE(e.StoreValue(VornVariant(1.5f)));  // empty before
        EXPECT_FALSE(e.StoreValue(VornVariant(1.5f))); // the same float
        // The comparison is by number, so 1.5 as a double equals the stored float 1.5.
        EXPECT_FALSE(e.StoreValue(VornVariant(1.5)));  // the same number as a double
        EXPECT_TRUE(e.StoreValue(VornVariant(2.5f)));
        EXPECT_TRUE(e.StoreValue(undefined));
        EXPECT_TRUE(e.Value().IsUndef());
        EXPECT_TRUE(e.StoreValue(undefined)); // an undefined value always differs
        EXPECT_TRUE(e.StoreValue(VornVariant(1.5f)));
        EXPECT_FALSE(e.Value().IsUndef());
        // Storing the float after an undefined value clears the undefined flag and keeps the float
        // type.
        EXPECT_EQ(e.Value().Type(), VornVariant::TypeFloat);
    };
    CFEMElement element(nullptr);
    check(element);
    CFEMNode node(nullptr);
    check(node);
}
