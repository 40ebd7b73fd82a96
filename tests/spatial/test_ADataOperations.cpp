// Filters, spatial equality, filling and arithmetic of data objects, shown on
// mesh data.
#include "MeshFixture.h"
#include "foundation/CMathException.h"
#include "foundation/MathFunctions.h"
#include "model/CRegularGridInfo.h"
#include "spatial/CGridData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

using namespace Vorn;
using namespace Vorn::test;

namespace {

std::vector<int> Ids(CSmartPtr<AValueIterator> it) {
    std::vector<int> ids;
    while (it->next()) ids.push_back(it->id());
    return ids;
}

std::vector<double> Values(CSmartPtr<AValueIterator> it) {
    std::vector<double> values;
    while (it->next()) values.push_back(double(it->value()));
    return values;
}

CPolygon Box(double x1, double y1, double x2, double y2) {
    CPolygon p;
    for (CCoordinate c : {CCoordinate(x1, y1), CCoordinate(x2, y1), CCoordinate(x2, y2), CCoordinate(x1, y2)})
        p.AddPoint(c);
    return p;
}

// 3 x 3 squares of 1, split into 18 triangles; node (i, j) is index j * 4 + i.
Mesh Grid() { return TriangleGrid({0, 1, 2, 3}, {0, 1, 2, 3}); }

} // namespace

TEST(SpatialFilters, CombineAsAUnion) {
    CSmartPtr<CFEMData> data = MakeData(Grid(), Elements, std::vector<VornVariant>(18, VornVariant(1.0)));
    CSpatialFilter left(Box(-0.5, -0.5, 1.5, 3.5));
    CSpatialFilter middle(Box(0.5, -0.5, 2.5, 0.5));
    data->AddSpatialFilter(left);
    data->AddSpatialFilter(middle);
    EXPECT_FALSE(data->IsFilteringEnabled());
    EXPECT_EQ(data->FilteredNodes(), (std::vector<int>{0, 1, 2, 4, 5, 8, 9, 12, 13}));
    // Elements by centre (x = i + 2/3 for the lower triangle of square
    // (i, j), i + 1/3 for the upper): both of the first column, the upper one
    // of the second, and the lower triangles of the first row up to x = 2.5.
    EXPECT_EQ(data->FilteredElements(), (std::vector<int>{0, 1, 2, 3, 6, 7, 9, 12, 13, 15}));
    EXPECT_EQ(data->GetSpatialFilters().size(), 2u);

    // Unfiltered walks go over everything until filtering is asked for.
    EXPECT_EQ(data->GetNodeIterator(false)->length(), 16);
    EXPECT_EQ(Ids(data->GetNodeIterator(true)), (std::vector<int>{1, 2, 3, 5, 6, 9, 10, 13, 14}));
    data->EnableFiltering(true);
    EXPECT_EQ(Ids(data->GetElementIterator(false)), (std::vector<int>{1, 2, 3, 4, 7, 8, 10, 13, 14, 16}));
    EXPECT_EQ(Ids(data->GetValueIterator(false)), (std::vector<int>{1, 2, 3, 4, 7, 8, 10, 13, 14, 16}));

    data->ReapplySpatialFilters();
    EXPECT_FALSE(data->IsFilteringEnabled());
    EXPECT_EQ(data->FilteredNodes().size(), 9u);
    EXPECT_EQ(data->GetSpatialFilters().size(), 2u);

    data->SetSpatialFilters({middle});
    EXPECT_EQ(data->FilteredNodes(), (std::vector<int>{1, 2}));
    data->RemoveSpatialFilters();
    EXPECT_TRUE(data->FilteredNodes().empty());
    EXPECT_TRUE(data->GetSpatialFilters().empty());
}

TEST(SpatialFilters, EmptyFilterAndLayerFilter) {
    CSmartPtr<CFEMData> data = MakeData(Grid(), Elements, std::vector<VornVariant>(18, VornVariant(1.0)));
    CSpatialFilter nowhere(Box(10, 10, 11, 11));
    data->AddSpatialFilter(nowhere);
    EXPECT_TRUE(data->FilteredElements().empty());
    // A region that holds nothing is walked as empty, not as the whole mesh.
    EXPECT_TRUE(Ids(data->GetElementIterator(true)).empty());
    EXPECT_TRUE(Ids(data->GetNodeIterator(true)).empty());
    EXPECT_EQ(Ids(data->GetElementIterator(false)).size(), 18u);
    data->EnableFiltering(true);
    EXPECT_TRUE(Ids(data->GetValueIterator(false)).empty());
    data->RemoveSpatialFilters();
    EXPECT_EQ(Ids(data->GetElementIterator(true)).size(), 18u);

    CSmartPtr<CFEMData> prisms = MakeData(TwoLayerPrisms(), Elements, Numbers({1, 2, 3, 4}));
    CSpatialFilter upper(Box(-1, -1, 2, 2), 1);
    prisms->AddSpatialFilter(upper);
    EXPECT_EQ(prisms->FilteredElements(), (std::vector<int>{1, 3}));
    EXPECT_EQ(prisms->FilteredNodes(), (std::vector<int>{1, 3, 5, 7, 9, 11}));
}

TEST(SpatialEquality, SameNodesElementsAndProjection) {
    CSmartPtr<CFEMData> a = MakeData(TwoTriangles(), Elements, Numbers({1, 2}));
    CSmartPtr<CFEMData> b = MakeData(TwoTriangles(), Nodes, Numbers({5, 6, 7, 8}));
    EXPECT_TRUE(a->IsSpatiallyEqual(b));
    EXPECT_TRUE(a->IsSpatiallyEqual(a));
    EXPECT_FALSE(a->IsSpatiallyEqual(nullptr));

    Mesh projected = TwoTriangles();
    projected.projection = "UTM-32";
    EXPECT_FALSE(a->IsSpatiallyEqual(MakeData(projected, Elements, Numbers({1, 2}))));

    Mesh moved = TwoTriangles();
    moved.nodes[3].z = 1e-9;
    EXPECT_FALSE(a->IsSpatiallyEqual(MakeData(moved, Elements, Numbers({1, 2}))));

    Mesh rewired = TwoTriangles();
    rewired.elements[1] = {1, 2, 3};
    EXPECT_FALSE(a->IsSpatiallyEqual(MakeData(rewired, Elements, Numbers({1, 2}))));

    CSmartPtr<CFEMData> fewer = MakeData(Mesh{{{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}}}, Elements, Numbers({1}));
    EXPECT_FALSE(a->IsSpatiallyEqual(fewer));
}

TEST(InterpolateFrom, PlainValueOrEqualObject) {
    CSmartPtr<CFEMData> data = MakeData(Grid(), Elements, std::vector<VornVariant>(18, VornVariant(1.0)));
    CSpatialFilter some(Box(-0.5, -0.5, 1.5, 1.5));
    data->AddSpatialFilter(some);
    data->EnableFiltering(true);
    VornVariant four(4.0);
    EXPECT_EQ(data->InterpolateFrom(four), 0);
    data->EnableFiltering(false);
    EXPECT_EQ(Values(data->GetValueIterator(false)), std::vector<double>(18, 4.0));

    CSmartPtr<CFEMData> target = MakeData(TwoTriangles(), Nodes, Numbers({0, 0, 0, 0}));
    VornVariant source(MakeData(TwoTriangles(), Nodes, Numbers({1, 2, 3, 4})).get());
    EXPECT_EQ(target->InterpolateFrom(source), 0);
    EXPECT_EQ(Values(target->GetValueIterator(false)), (std::vector<double>{1, 2, 3, 4}));

    // Another mesh: interpolated at the target's positions.
    VornVariant elsewhere(MakeData(Grid(), Nodes, std::vector<VornVariant>(16, VornVariant(9.0))).get());
    EXPECT_EQ(target->InterpolateFrom(elsewhere), 0);
    EXPECT_EQ(Values(target->GetValueIterator(false)), (std::vector<double>{9, 9, 9, 9}));
}

TEST(DataArithmetic, OperatorsCombineValueByValue) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Elements, Numbers({3, -1}));
    const VornVariant two(2.0);
    const struct {
        const char* name;
        AData* (AData::*op)(const VornVariant&);
        std::vector<double> expected;
    } rows[] = {
        {"+", &AData::operator+, {5, 1}},    {"-", &AData::operator-, {1, -3}},
        {"*", &AData::operator*, {6, -2}},   {"/", &AData::operator/, {1.5, -0.5}},
        {">", &AData::operator>, {1, 0}},    {">=", &AData::operator>=, {1, 0}},
        {"<", &AData::operator<, {0, 1}},    {"<=", &AData::operator<=, {0, 1}},
        {"==", &AData::operator==, {0, 0}},  {"!=", &AData::operator!=, {1, 1}},
        {"||", &AData::operator||, {1, 1}},  {"&", &AData::operator&, {1, 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CSmartPtr<AData> result = ((*data).*r.op)(two);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->RefCount(), 1);
        EXPECT_EQ(Values(result->GetValueIterator(false)), r.expected);
    }
    EXPECT_EQ(Values(data->GetValueIterator(false)), (std::vector<double>{3, -1})); // left operand unchanged

    // With a spatially equal object, value by value; filters do not restrict.
    CSmartPtr<CFEMData> other = MakeData(TwoTriangles(), Elements, Numbers({10, 20}));
    CSpatialFilter first(Box(-1, -1, 0.5, 0.5));
    data->AddSpatialFilter(first);
    data->EnableFiltering(true);
    CSmartPtr<AData> sum = *data + VornVariant(other.get());
    sum->EnableFiltering(false);
    EXPECT_EQ(Values(sum->GetValueIterator(false)), (std::vector<double>{13, 19}));
    CSmartPtr<AData> twice = *data * VornVariant(data.get());
    twice->EnableFiltering(false);
    EXPECT_EQ(Values(twice->GetValueIterator(false)), (std::vector<double>{9, 1}));

}

namespace {

// (4, 3) cells of 1 x 1 whose centres are (0.5 + i, 0.5 + j); cell n holds n.
CSmartPtr<CGridData> CellGrid(const char* projection = "NON-UTM") {
    CSmartPtr<CSpatialDef> def = CSpatialDef::CreateRegularGridDef(
        projection, 1000, new CRegularGridInfo(CCoordinate(0, 0, 0), 0.0, 0.5, 0.5, 1, 1, 4, 3), nullptr);
    float* values = new float[12];
    std::iota(values, values + 12, 0.0f);
    return new CGridData(Elements, 1000, values, VornVariant(-99.0f), 1, CQzDateTime(45000.0), def);
}

// Element values of a plane on the 3 x 3 squares, at the element centres.
CSmartPtr<CFEMData> PlaneOnGrid(double a, double b, double c) {
    const Mesh m = Grid();
    std::vector<VornVariant> values;
    for (const std::vector<int>& e : m.elements) {
        double x = 0, y = 0;
        for (int n : e) x += m.nodes[static_cast<std::size_t>(n)].x / 3, y += m.nodes[static_cast<std::size_t>(n)].y / 3;
        values.emplace_back(a * x + b * y + c);
    }
    return MakeData(m, Elements, values);
}

} // namespace

TEST(DifferentGeometries, MeshDataIsInterpolatedAtEachPosition) {
    // A constant mesh field is the same at any point inside the mesh.
    CSmartPtr<CFEMData> seven = MakeData(Grid(), Elements, std::vector<VornVariant>(18, VornVariant(7.0)));
    CSmartPtr<CFEMData> small = MakeData(TwoTriangles(), Elements, Numbers({3, -1}));
    CSmartPtr<AData> sum = *small + VornVariant(seven.get());
    EXPECT_EQ(Values(sum->GetValueIterator(false)), (std::vector<double>{10, 6}));
    CSmartPtr<AData> compared = *small > VornVariant(seven.get());
    EXPECT_EQ(Values(compared->GetValueIterator(false)), (std::vector<double>{0, 0}));

    // Grid cells take the mesh's value at their centres: inside the mesh
    // (x and y below 3) the plane; outside it an undefined operand, which
    // the variant rules turn into the left value for + and an undefined one
    // for *.
    CSmartPtr<CFEMData> plane = PlaneOnGrid(0, 0, 5); // flat, so exact up to the boundary
    CSmartPtr<CGridData> grid = CellGrid();
    CSmartPtr<AData> sums = *grid + VornVariant(plane.get());
    CSmartPtr<AData> products = *grid * VornVariant(plane.get());
    CSmartPtr<AValueIterator> s = sums->GetValueIterator(false), p = products->GetValueIterator(false);
    for (int n = 0; s->next() && p->next(); ++n) {
        const bool outside = n % 4 == 3; // centre x = 3.5
        EXPECT_EQ(double(s->value()), outside ? n : n + 5.0) << n;
        if (outside) EXPECT_TRUE(p->value().IsUndef()) << n;
        else EXPECT_EQ(double(p->value()), n * 5.0) << n;
    }

    // Node-carried targets are interpolated at their nodes.
    CSmartPtr<CFEMData> nodes = MakeData(TwoTriangles(), Nodes, Numbers({0, 0, 0, 0}));
    CSmartPtr<AData> shifted = *nodes - VornVariant(seven.get());
    for (double v : Values(shifted->GetNodeIterator(false))) EXPECT_NEAR(v, -7, 1e-12);
}

TEST(DifferentGeometries, GridDataOnTheRightIsRefused) {
    CSmartPtr<CFEMData> mesh = MakeData(TwoTriangles(), Elements, Numbers({3, -1}));
    CSmartPtr<CGridData> grid = CellGrid();
    CSmartPtr<CGridData> otherGrid = CellGrid("UTM-32");
    const char* expected =
        "cannot combine data on different geometries: the other data cannot be interpolated (regular grid data)";
    VornVariant onGrid(grid.get()), plain(1.0);
    const std::function<AData*()> attempts[] = {
        [&] { return *mesh + VornVariant(grid.get()); },
        [&] { return *grid * VornVariant(otherGrid.get()); },
        [&] { return mesh->IfElse(onGrid, plain); },
        [&] { return mesh->IfElse(plain, onGrid); },
    };
    for (const auto& attempt : attempts) {
        try {
            CSmartPtr<AData> never = attempt();
            ADD_FAILURE() << "combined with grid data on another geometry";
        } catch (const CString& message) {
            EXPECT_EQ(message.str(), expected);
        }
    }
    EXPECT_EQ(Values(mesh->GetValueIterator(false)), (std::vector<double>{3, -1}));
    VornVariant source(grid.get());
    EXPECT_EQ(mesh->InterpolateFrom(source), 1);
    EXPECT_EQ(Values(mesh->GetValueIterator(false)), (std::vector<double>{3, -1}));
}

TEST(DifferentGeometries, IfElseAndInterpolateFromTakeInterpolatedValues) {
    CSmartPtr<CFEMData> plane = PlaneOnGrid(0, 0, 5);
    CSmartPtr<CGridData> condition = CellGrid();
    VornVariant whenTrue(plane.get()), whenFalse(-2.0);
    CSmartPtr<AData> chosen = condition->IfElse(whenTrue, whenFalse);
    std::vector<double> values = Values(chosen->GetValueIterator(false));
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[0], -2.0); // condition 0: false
    EXPECT_EQ(values[1], 5.0);
    EXPECT_EQ(values[10], 5.0);
    EXPECT_EQ(values[3], float(-1e30)); // outside the mesh: its undefined value, as a number

    // Filling a grid from the mesh: undefined where the mesh has no value.
    VornVariant source(plane.get());
    EXPECT_EQ(condition->InterpolateFrom(source), 0);
    CSmartPtr<AValueIterator> it = condition->GetValueIterator(false);
    for (int n = 0; it->next(); ++n) {
        if (n % 4 == 3) EXPECT_TRUE(it->value().IsUndef()) << n;
        else EXPECT_EQ(double(it->value()), 5.0) << n;
    }
}

TEST(DataArithmetic, NodeCarriedResultsDeriveTheirElements) {
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, Numbers({1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(double((*data->Elements())[0]->Value()), 2.0);
    CSmartPtr<CFEMData> result = static_cast<CFEMData*>(*data + VornVariant(10.0));
    EXPECT_EQ(Values(result->GetNodeIterator(false)), (std::vector<double>{11, 12, 13, 14}));
    EXPECT_EQ(Values(result->GetElementIterator(false)), (std::vector<double>{12, 13}));
    EXPECT_EQ(Values(data->GetElementIterator(false)), (std::vector<double>{2, 3}));
}

TEST(DataArithmetic, IfElseTakesTheFalseBranchAtZero) {
    CSmartPtr<CFEMData> condition = MakeData(Grid(), Elements, [] {
        std::vector<VornVariant> v(18, VornVariant(0.0));
        v[1] = 0.5;
        v[2] = -3;
        v[3] = 1;
        return v;
    }());
    VornVariant yes(1.0), no("7");
    CSmartPtr<AData> plain = condition->IfElse(yes, no);
    std::vector<double> expected(18, 7.0);
    expected[1] = expected[3] = 1.0;
    EXPECT_EQ(Values(plain->GetValueIterator(false)), expected);

    std::vector<VornVariant> ramp;
    for (int i = 0; i < 18; ++i) ramp.emplace_back(i * 10);
    VornVariant fromData(MakeData(Grid(), Elements, ramp).get());
    CSmartPtr<AData> mixed = condition->IfElse(fromData, no);
    EXPECT_EQ(Values(mixed->GetValueIterator(false))[3], 30.0);
    EXPECT_EQ(Values(mixed->GetValueIterator(false))[2], 7.0);
}

TEST(DataArithmetic, MathMapsDefinedValues) {
    VornVariant undef(-9.0);
    undef.SetUndef();
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Nodes, {VornVariant(4), VornVariant(9.0), undef, VornVariant(0.25f)});
    CSmartPtr<AData> roots = data->Math(&std::sqrt);
    CSmartPtr<AValueIterator> it = roots->GetValueIterator(false);
    std::vector<double> values;
    while (it->next()) {
        values.push_back(double(it->value()));
        EXPECT_EQ(it->value().IsUndef(), it->id() == 3);
    }
    EXPECT_EQ(values, (std::vector<double>{2, 3, -9, 0.5}));
    CSmartPtr<AData> powers = data->Math2(&std::pow, 2.0);
    EXPECT_EQ(Values(powers->GetValueIterator(false)), (std::vector<double>{16, 81, -9, 0.0625}));

    CSmartPtr<CFEMData> negative = MakeData(TwoTriangles(), Elements, Numbers({4, -1}));
    try {
        CSmartPtr<AData> never = negative->Math(&std::sqrt);
        FAIL() << "no exception";
    } catch (CMathException* e) {
        EXPECT_EQ(e->Message().str(), "Floating point exception");
        delete e;
    }
}

namespace {

VornVariant Undefined(VornVariant v) {
    v.SetUndef();
    return v;
}

// Type, mark and (for numbers) value of two variants agree.
void ExpectSame(const VornVariant& got, const VornVariant& want) {
    ASSERT_EQ(got.Type(), want.Type());
    EXPECT_EQ(got.IsUndef(), want.IsUndef());
    if (got.Type() == VornVariant::TypeString) {
        EXPECT_EQ(CString(got), CString(want));
    } else if (!std::isnan(double(want))) {
        EXPECT_EQ(double(got), double(want));
    }
}

// Every operator of data objects on element values `left` (of mesh m, whose
// elements are at least as many) against each right operand of `rights`
// and against an object holding them in turn: what a value setter would keep
// of op(a, b), value by value. The same through the variant operator on a
// temporary deep copy, which changes the copy in place unless it has views.
void ExpectVariantRules(const Mesh& m, const std::vector<VornVariant>& left, const std::vector<VornVariant>& rights) {
    // Each operator on data objects with its scalar counterpart.
    using Op = AData* (*)(AData&, const VornVariant&);
    using Scalar = VornVariant (*)(const VornVariant&, const VornVariant&);
    const std::pair<Op, Scalar> ops[] = {
        {[](AData& d, const VornVariant& b) { return d + b; }, [](const VornVariant& a, const VornVariant& b) { return a + b; }},
        {[](AData& d, const VornVariant& b) { return d - b; }, [](const VornVariant& a, const VornVariant& b) { return a - b; }},
        {[](AData& d, const VornVariant& b) { return d * b; }, [](const VornVariant& a, const VornVariant& b) { return a * b; }},
        {[](AData& d, const VornVariant& b) { return d / b; }, [](const VornVariant& a, const VornVariant& b) { return a / b; }},
        {[](AData& d, const VornVariant& b) { return d > b; }, [](const VornVariant& a, const VornVariant& b) { return a > b; }},
        {[](AData& d, const VornVariant& b) { return d >= b; }, [](const VornVariant& a, const VornVariant& b) { return a >= b; }},
        {[](AData& d, const VornVariant& b) { return d < b; }, [](const VornVariant& a, const VornVariant& b) { return a < b; }},
        {[](AData& d, const VornVariant& b) { return d <= b; }, [](const VornVariant& a, const VornVariant& b) { return a <= b; }},
        {[](AData& d, const VornVariant& b) { return d == b; }, [](const VornVariant& a, const VornVariant& b) { return a == b; }},
        {[](AData& d, const VornVariant& b) { return d != b; }, [](const VornVariant& a, const VornVariant& b) { return a != b; }},
        {[](AData& d, const VornVariant& b) { return d || b; }, [](const VornVariant& a, const VornVariant& b) { return a || b; }},
        {[](AData& d, const VornVariant& b) { return d & b; }, [](const VornVariant& a, const VornVariant& b) { return a & b; }},
    };
    using Moved = VornVariant (*)(VornVariant, const VornVariant&);
    const Moved moved[] = {
        [](VornVariant a, const VornVariant& b) { return std::move(a) + b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) - b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) * b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) / b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) > b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) >= b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) < b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) <= b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) == b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) != b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) || b; },
        [](VornVariant a, const VornVariant& b) { return std::move(a) & b; },
    };
    std::vector<VornVariant> values = left;
    values.resize(m.elements.size(), left.back());
    // The left operand with views and, as the bridges make them, without.
    CSmartPtr<CFEMData> withViews = MakeData(m, Elements, values);
    CSmartPtr<CFEMData> plain =
        new CFEMData(Elements, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), withViews->SpatialDef());
    for (std::size_t i = 0; i < values.size(); ++i) plain->SetElementValue(static_cast<int>(i), values[i]);
    // A second object on the same mesh: the right operand value by value.
    std::vector<VornVariant> other(values.size());
    for (std::size_t i = 0; i < other.size(); ++i) other[i] = rights[i % rights.size()];
    CSmartPtr<CFEMData> rightData =
        new CFEMData(Elements, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), withViews->SpatialDef());
    for (std::size_t i = 0; i < other.size(); ++i) rightData->SetElementValue(static_cast<int>(i), other[i]);

    for (CFEMData* data : {withViews.get(), plain.get()})
    for (std::size_t o = 0; o < std::size(ops); ++o) {
        for (std::size_t r = 0; r <= rights.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "operator " << o << ", right operand " << r);
            const bool column = r == rights.size();
            const VornVariant rhs = column ? VornVariant(rightData.get()) : rights[r];
            CSmartPtr<CFEMData> result = static_cast<CFEMData*>(ops[o].first(*data, rhs));
            // The variant operator on a temporary (a deep copy) against the
            // same on a variant that stays: what the objects hold agrees.
            AData* copy = data->Clone(true);
            const VornVariant temporary = moved[o](VornVariant(copy), rhs);
            const VornVariant stays = ops[o].second(VornVariant(data), rhs);
            ExpectSame(temporary, stays);
            if (stays.Type() == VornVariant::TypeData) {
                const CFEMData& a = dynamic_cast<CFEMData&>(*static_cast<AData*>(temporary));
                const CFEMData& b = dynamic_cast<CFEMData&>(*static_cast<AData*>(stays));
                for (int i = 0; i < static_cast<int>(values.size()); ++i) {
                    SCOPED_TRACE(i);
                    ExpectSame(a.StoredValue(false, i), b.StoredValue(false, i));
                }
            }
            // + - * / and the order comparisons delegating to the object
            // change the copy in place when it has no views; == and !=
            // (which have no such form), || and & take a new one.
            if (!rhs.IsUndef() && !rhs.IsEmpty()) {
                EXPECT_EQ(static_cast<AData*>(temporary) == copy, data == plain.get() && o < 8);
            }
            for (std::size_t i = 0; i < values.size(); ++i) {
                SCOPED_TRACE(i);
                // An empty right value is read, derived, as the iterator reads it.
                const VornVariant b = column ? rightData->ElementValue(static_cast<int>(i)) : rights[r];
                const VornVariant want = ops[o].second(values[i], b);
                const VornVariant value = result->StoredValue(false, static_cast<int>(i));
                if (want.IsEmpty()) {
                    EXPECT_TRUE(value.IsEmpty());
                    continue;
                }
                const VornVariant& kept = CValueColumn::Differs(values[i], want) ? want : values[i];
                ExpectSame(value, kept);
                // A result equal to the value keeps it, down to the sign of a zero.
                if (value.Type() == VornVariant::TypeFloat || value.Type() == VornVariant::TypeDouble) {
                    EXPECT_EQ(std::signbit(double(value)), std::signbit(double(kept)));
                }
            }
            // The operand keeps its values.
            ExpectSame(data->StoredValue(false, 0), values[0]);
        }
    }
}

} // namespace

TEST(DataArithmetic, ColumnOperationsFollowTheVariantRulesValueByValue) {
    // Every kind of stored value against every kind of right operand.
    Mesh m = TriangleGrid({0, 1, 2, 3}, {0, 1});
    ASSERT_EQ(m.elements.size(), 6u);
    m.elements.push_back({0, 1, 5});
    m.elements.push_back({1, 2, 6});
    ExpectVariantRules(m,
                       {VornVariant(1.5f), VornVariant(0.0f), Undefined(VornVariant(-9.0f)), VornVariant(0.1),
                        VornVariant(7), VornVariant("ab"), VornVariant(1.0f), VornVariant(-2.5f)},
                       {VornVariant(2), VornVariant(0.5), VornVariant(0.0f), Undefined(VornVariant(3)),
                        VornVariant("3"), VornVariant(), VornVariant(1.0f)});
}

TEST(DataArithmetic, FloatColumnsFollowTheVariantRulesInBlocks) {
    // Floats only, as the bridges deliver them, over more values than one
    // block of the float loops: zeros of both signs, undefined values and
    // right operands that are zero, undefined or of another type.
    std::vector<double> lines(21);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh m = TriangleGrid(lines, lines);
    ASSERT_GT(m.elements.size(), 600u);
    std::vector<VornVariant> left;
    for (int i = 0; i < 601; ++i) {
        const float f = i % 7 == 0 ? 0.0f : i % 11 == 0 ? -0.0f : 0.25f * static_cast<float>(i % 13) - 1.0f;
        left.push_back(i == 300 || i % 97 == 0 ? Undefined(VornVariant(f)) : VornVariant(f));
    }
    ExpectVariantRules(m, left,
                       {VornVariant(2.0f), VornVariant(0.0f), VornVariant(-0.0f), VornVariant(3), VornVariant(0.1),
                        Undefined(VornVariant(3.0f)), VornVariant(1.0f), VornVariant(-1.5f)});
}

TEST(DataArithmetic, ColumnOperationsEmptyTheOtherKindOnlyWhereChanged) {
    // Node values read before the operation were derived and kept; a changed
    // element empties its nodes, which derive again from the result.
    CSmartPtr<CFEMData> data = MakeData(TwoTriangles(), Elements, Numbers({2, 2}));
    data->SetNodeValue(0, VornVariant(100.0)); // set, not derived: only its element's change resets it
    data->SetElementValue(1, VornVariant(4.0f));
    ASSERT_TRUE(data->StoredValue(true, 3).IsEmpty());
    EXPECT_DOUBLE_EQ(double(data->NodeValue(3)), 4.0);
    data->SetNodeValue(0, VornVariant(100.0));
    CSmartPtr<CFEMData> result = static_cast<CFEMData*>(*data * VornVariant(1)); // changes nothing
    EXPECT_EQ(double(result->StoredValue(true, 0)), 100.0);
    result = static_cast<CFEMData*>(*data + VornVariant(1.0)); // changes both elements
    EXPECT_TRUE(result->StoredValue(true, 0).IsEmpty());
    EXPECT_DOUBLE_EQ(double(result->NodeValue(3)), 5.0);
    EXPECT_EQ(double(data->StoredValue(true, 0)), 100.0); // the operand keeps its own
}

TEST(DataArithmetic, TemporariesChangeInPlaceOnlyWhatNoOneElseSees) {
    const Mesh m = TriangleGrid({0, 1, 2, 3}, {0, 1, 2, 3});
    std::vector<VornVariant> dv, ev;
    for (int i = 0; i < 18; ++i) {
        dv.push_back(VornVariant(0.5f * static_cast<float>(i)));
        ev.push_back(i == 4 ? Undefined(VornVariant(1.0f)) : VornVariant(static_cast<float>(i % 3)));
    }
    // Without views (as the bridges make them), which would refuse every
    // change in place.
    const CSmartPtr<CSpatialDef> mesh = MakeData(m, Elements, dv)->SpatialDef();
    const auto make = [&](const std::vector<VornVariant>& values) {
        CSmartPtr<CFEMData> data = new CFEMData(Elements, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), mesh);
        for (int i = 0; i < 18; ++i) data->SetElementValue(i, values[static_cast<std::size_t>(i)]);
        return data;
    };
    CSmartPtr<CFEMData> plainD = make(dv), plainE = make(ev);
    ASSERT_FALSE(plainD->HasViews());
    const VornVariant two(2), one(1.0f), dVar(plainD.get()), eVar(plainE.get());
    const auto element = [](const VornVariant& v, int i) {
        return float(dynamic_cast<CFEMData&>(*static_cast<AData*>(v)).StoredValue(false, i));
    };

    // d * 2 + e: the temporary d * 2 takes + e; d and e keep their values.
    const VornVariant r = dVar * two + eVar;
    ASSERT_EQ(r.Type(), VornVariant::TypeData);
    EXPECT_NE(static_cast<AData*>(r), plainD.get());
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(element(r, i), i == 4 ? 4.0f : 2.0f * float(dv[i]) + float(ev[i]));
        EXPECT_EQ(element(dVar, i), float(dv[i]));
        EXPECT_EQ(element(eVar, i), float(ev[i]));
    }
    EXPECT_TRUE(plainE->StoredValue(false, 4).IsUndef());

    // A temporary alone with its object gives that object back, changed.
    VornVariant t = dVar * two;
    AData* object = static_cast<AData*>(t);
    const VornVariant reused = std::move(t) + one;
    EXPECT_EQ(static_cast<AData*>(reused), object);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(element(reused, 3), 4.0f);

    // Objects seen elsewhere stay as they are: held by a pointer, sharing
    // values with a shallow clone, read through a view; and the right operand
    // when it is the temporary itself.
    CSmartPtr<AData> held = *plainD * two;
    VornVariant h(held.get());
    EXPECT_NE(static_cast<AData*>(std::move(h) + one), held.get());
    EXPECT_EQ(float(dynamic_cast<CFEMData&>(*held).StoredValue(false, 3)), 3.0f);

    VornVariant s = dVar * two;
    AData* cloned = static_cast<AData*>(s);
    CSmartPtr<AData> shallow = cloned->Clone(false);
    EXPECT_NE(static_cast<AData*>(std::move(s) + one), cloned);
    EXPECT_EQ(float(dynamic_cast<CFEMData&>(*shallow).StoredValue(false, 3)), 3.0f);

    VornVariant v = dVar * two;
    AData* viewedObject = static_cast<AData*>(v);
    CSmartPtr<AElement> view = (*dynamic_cast<CFEMData&>(*viewedObject).Elements())[3];
    const VornVariant viewed = std::move(v) + one;
    EXPECT_NE(static_cast<AData*>(viewed), viewedObject);
    EXPECT_EQ(element(viewed, 3), 4.0f);

    VornVariant self = dVar * two;
    const VornVariant doubled = std::move(self) + self;
    EXPECT_EQ(element(doubled, 3), 6.0f);
}

TEST(DataArithmetic, APlainValueDividedByDataDividesValueByValue) {
    // The plain value is the left operand of every division: a zero or an
    // undefined value in the object gives the dividend marked undefined,
    // never a math exception.
    const std::vector<VornVariant> values = {VornVariant(2.0f), VornVariant(0.0f),  Undefined(VornVariant(4.0f)),
                                             VornVariant(-0.5), VornVariant(3),     VornVariant(0)};
    const CSmartPtr<CFEMData> data = MakeData(TriangleGrid({0, 1, 2, 3}, {0, 1}), Elements, values);
    for (const VornVariant& dividend : {VornVariant(1.0), VornVariant(7), VornVariant(2.0f), VornVariant("6")}) {
        SCOPED_TRACE(CString(dividend).str());
        const VornVariant quotient = dividend / VornVariant(data.get());
        ASSERT_EQ(quotient.Type(), VornVariant::TypeData);
        const CFEMData& result = dynamic_cast<CFEMData&>(*static_cast<AData*>(quotient));
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            SCOPED_TRACE(i);
            const VornVariant& value = values[static_cast<std::size_t>(i)];
            const VornVariant want = dividend / value;
            ExpectSame(result.StoredValue(false, i), CValueColumn::Differs(value, want) ? want : value);
        }
        ExpectSame(data->StoredValue(false, 1), VornVariant(0.0f)); // the divisor keeps its values
    }

    // Grid cells hold floats; a zero cell becomes the undefined value.
    CSmartPtr<CGridData> grid = CellGrid();
    const VornVariant cells = VornVariant(6.0) / VornVariant(grid.get());
    const std::vector<double> got = Values(static_cast<AData*>(cells)->GetValueIterator(false));
    EXPECT_EQ(got[0], -99.0);
    EXPECT_EQ(got[1], 6.0);
    EXPECT_EQ(got[4], 1.5);
}

TEST(DataArithmetic, DoubleColumnsFollowTheVariantRulesInBlocks) {
    // Numbers of every type in a double array, as the square of a float item
    // leaves them, over more values than one block: defined doubles go
    // through the vector loops, floats, ints, zeros and undefined values one
    // by one; the right column in a float and in a double array.
    std::vector<double> lines(21);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh m = TriangleGrid(lines, lines);
    std::vector<VornVariant> left;
    for (int i = 0; i < 601; ++i) {
        const VornVariant v = i % 13 == 0   ? VornVariant(static_cast<float>(i % 3))
                              : i % 29 == 0 ? VornVariant(i % 5)
                              : i % 31 == 0 ? VornVariant(-0.0)
                                            : VornVariant(0.1 * (i % 17) - 0.5);
        left.push_back(i % 97 == 0 ? Undefined(v) : v);
    }
    ExpectVariantRules(m, left, {VornVariant(2.0), VornVariant(0.0), VornVariant(3), VornVariant(1.5f),
                                 Undefined(VornVariant(3.0)), VornVariant(-0.25)});
    ExpectVariantRules(m, left, {VornVariant(0.1), VornVariant(-2.0), VornVariant(0), VornVariant(4.0f)});
}

TEST(DataArithmetic, WideLoopsFollowTheVariantRulesOverSeveralBlocks) {
    // Columns holding only floats (or only doubles), defined and undefined,
    // over a whole block of the wide loops and a short last one, which holds
    // an int that the block loops take over. The right columns hold only
    // floats (or doubles) too, zeros and undefined values among them.
    std::vector<double> lines(34);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh m = TriangleGrid(lines, lines);
    ASSERT_GT(m.elements.size(), 2048u + 100u);
    std::vector<VornVariant> floats, doubles;
    for (int i = 0; i < static_cast<int>(m.elements.size()); ++i) {
        const double d = i % 7 == 0 ? 0.0 : i % 11 == 0 ? -0.0 : i % 389 == 0 ? NAN : 0.25 * (i % 13) - 1.0;
        const bool undefined = i % 97 == 0 || i % 1000 == 3;
        floats.push_back(i == 2100 ? VornVariant(2) : VornVariant(static_cast<float>(d)));
        doubles.push_back(VornVariant(d + 0.1));
        if (undefined) {
            floats.back().SetUndef();
            doubles.back().SetUndef();
        }
    }
    ExpectVariantRules(m, floats, {VornVariant(2.0f), VornVariant(0.0f), Undefined(VornVariant(1.5f)),
                                   VornVariant(-0.0f), VornVariant(3.0f), Undefined(VornVariant(0.0f))});
    ExpectVariantRules(m, floats, {VornVariant(3), VornVariant(0.5), VornVariant(-1)});
    ExpectVariantRules(m, doubles, {VornVariant(2.5), VornVariant(0.0), Undefined(VornVariant(1.5)),
                                    VornVariant(-0.1)});
    ExpectVariantRules(m, doubles, {VornVariant(2.0f), VornVariant(0.0f), Undefined(VornVariant(1.5f)),
                                    VornVariant(-3.0f)});
    ExpectVariantRules(m, doubles, {VornVariant(3)});
}

TEST(DataArithmetic, LibraryMathFunctionsMapEveryValueAsMathDoes) {
    // The library's own functions run as vector loops over float and double
    // arrays, into a new object and in place on a temporary: each value as
    // Math maps it one by one (a result equal to the value keeps the value),
    // over several blocks of the wide loops.
    std::vector<double> lines(48);
    std::iota(lines.begin(), lines.end(), 0.0);
    const Mesh m = TriangleGrid(lines, lines);
    const CSmartPtr<CSpatialDef> mesh =
        MakeData(m, Elements, std::vector<VornVariant>(m.elements.size(), VornVariant(0.0f)))->SpatialDef();
    const auto make = [&](const std::vector<VornVariant>& values) {
        CSmartPtr<CFEMData> data = new CFEMData(Elements, 1000, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), mesh);
        for (std::size_t i = 0; i < values.size(); ++i) data->SetElementValue(static_cast<int>(i), values[i]);
        return data;
    };
    const struct {
        const char* name;
        double (*fn)(double);
        double arg;
        bool negatives;
    } functions[] = {{"sqrt", math::Sqrt, 0, false}, {"abs", math::Abs, 0, true},   {"floor", math::Floor, 0, true},
                     {"ceil", math::Ceil, 0, true},  {"square", nullptr, 2.0, true}, {"cube", nullptr, 3.0, true}};
    for (const bool doubles : {false, true}) {
        for (const auto& f : functions) {
            SCOPED_TRACE(testing::Message() << f.name << (doubles ? " of doubles" : " of floats"));
            std::vector<VornVariant> values;
            // Ints in the first block only, so that the later ones hold
            // numbers of the array's own type, zeros and undefined values
            // among them.
            for (int i = 0; i < static_cast<int>(m.elements.size()); ++i) {
                const float x = 0.25f * static_cast<float>(i % 13) + (f.negatives ? -1.625f : 0.375f);
                const VornVariant v = i % 7 == 0              ? VornVariant(doubles ? 0.0 : 0.0f)
                                      : i % 11 == 0           ? VornVariant(doubles ? -0.0 : -0.0f)
                                      : i % 23 == 0 && i < 300 ? VornVariant(i % 4)
                                      : doubles               ? VornVariant(static_cast<double>(x) + 0.1)
                                                              : VornVariant(x);
                values.push_back(i % 97 == 0 ? Undefined(doubles ? VornVariant(-4.0) : VornVariant(-4.0f)) : v);
            }
            const CSmartPtr<CFEMData> data = make(values);
            const auto apply = [&](AData& d) { return f.fn ? d.Math(f.fn) : d.Math2(math::Power, f.arg); };
            const CSmartPtr<AData> mapped = apply(*data);
            AData* copy = data->Clone(true);
            VornVariant temporary(copy);
            const VornVariant inPlace =
                f.fn ? std::move(temporary).Math(f.fn) : std::move(temporary).Math2(math::Power, f.arg);
            EXPECT_EQ(static_cast<AData*>(inPlace), copy);
            for (AData* result : {mapped.get(), static_cast<AData*>(inPlace)}) {
                const CFEMData& fem = dynamic_cast<CFEMData&>(*result);
                for (std::size_t i = 0; i < values.size(); ++i) {
                    SCOPED_TRACE(i);
                    const VornVariant& v = values[i];
                    const double d = double(v);
                    const double r = f.fn ? f.fn(d) : math::Power(d, f.arg);
                    const VornVariant want = v.IsUndef() || r == d ? v : VornVariant(r);
                    const VornVariant got = fem.StoredValue(false, static_cast<int>(i));
                    ExpectSame(got, want);
                    EXPECT_EQ(std::signbit(double(got)), std::signbit(double(want)));
                }
            }
        }
    }

    // A result that is not finite throws, from either path.
    const auto message = [](const std::function<void()>& run) -> std::string {
        try {
            run();
        } catch (CMathException* e) {
            const std::string text = e->Message().str();
            delete e;
            return text;
        }
        return "no exception";
    };
    for (const VornVariant& bad : {VornVariant(-1.0f), VornVariant(1e300)}) {
        std::vector<VornVariant> values(m.elements.size(), VornVariant(4.0f));
        values[300] = bad;
        const CSmartPtr<CFEMData> data = make(values);
        const bool root = bad.Type() == VornVariant::TypeFloat; // else a square too large
        EXPECT_EQ(message([&] { CSmartPtr<AData> r = root ? data->Math(math::Sqrt) : data->Math2(math::Power, 2.0); }),
                  "Floating point exception");
        VornVariant temporary(data->Clone(true));
        EXPECT_EQ(message([&] {
                      VornVariant r = root ? std::move(temporary).Math(math::Sqrt)
                                           : std::move(temporary).Math2(math::Power, 2.0);
                  }),
                  "Floating point exception");
    }
}
