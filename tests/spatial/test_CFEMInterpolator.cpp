#include "MeshFixture.h"

#include "spatial/CFEMInterpolator.h"
#include "vuzude/CVuZudeography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

constexpr double kUndef = -1e30;

double Linear(double x, double y) { return 2.0 * x - 3.0 * y + 5.0; }

// Element values of `field` at the element centres.
template <class Field> std::vector<VornVariant> AtCentres(const Mesh& m, Field field) {
    std::vector<VornVariant> values;
    for (const std::vector<int>& e : m.elements) {
        double x = 0, y = 0;
        for (int n : e) {
            x += m.nodes[static_cast<std::size_t>(n)].x;
            y += m.nodes[static_cast<std::size_t>(n)].y;
        }
        values.emplace_back(field(x / e.size(), y / e.size()));
    }
    return values;
}

CSmartPtr<IInterpolator> InterpolatorOf(CFEMData& data) { return data.CreateInterpolator(); }

} // namespace

TEST(CFEMInterpolator, TriangularInterpolationCases) {
    struct Case {
        double q1, q2, q3;
        double x1, y1, x2, y2, x3, y3;
        double x, y, expected;
    } cases[] = {
        {1, 2, 4, 0, 0, 1, 0, 0, 1, 0.25, 0.5, 1 + 0.25 * 1 + 0.5 * 3}, // the plane
        {1, 2, 4, 0, 0, 1, 0, 0, 1, 3, 3, 1 + 3 * 1 + 3 * 3},           // extended outside
        {7, 7, 7, 0, 0, 0, 0, 0, 0, 5, 5, 7},                           // equal corners, degenerate
        {1, 2, 6, 0, 0, 1, 1, 2, 2, 0.5, 0.5, 3},                       // degenerate: the mean
        {1, kUndef, 6, 0, 0, 1, 0, 0, 1, 0.2, 0.2, kUndef},             // an undefined corner
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CFEMInterpolator::TriangularInterpolation(c.x, c.y, c.x1, c.x2, c.x3, c.y1, c.y2, c.y3, c.q1,
                                                                   c.q2, c.q3, kUndef),
                         c.expected)
            << c.x << " " << c.y;
}

TEST(CFEMInterpolator, LinearFieldIsExactInsideAndFlatTowardsTheBoundary) {
    const int n = 10;
    const Mesh mesh = JitteredGrid(n);
    CSmartPtr<CFEMData> data = MakeData(mesh, Elements, AtCentres(mesh, Linear), VornVariant(kUndef));
    CSmartPtr<IInterpolator> interpolator = InterpolatorOf(*data);

    // Elements two rows away from the boundary: every corner of their small
    // triangles carries the field (the node values derived from the element
    // values reproduce a linear field).
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int tested = 0;
    for (int e = 0; e < data->NumElements(); ++e) {
        const CRectangle r = data->ElementRectangle(e);
        if (r.Min().x < 2 || r.Min().y < 2 || r.Max().x > n - 2 || r.Max().y > n - 2) continue;
        const CCoordinate c = data->ElementCentre(e);
        // The centre, and points between the centre and each corner.
        EXPECT_NEAR(interpolator->Interpolate(c.x, c.y, 0, nullptr), Linear(c.x, c.y), 1e-12);
        for (int node : data->ElementNodes(e)) {
            const CCoordinate p = data->NodeCoordinate(node);
            const double t = unit(random);
            const double x = c.x + t * (p.x - c.x), y = c.y + t * (p.y - c.y);
            EXPECT_NEAR(interpolator->Interpolate(x, y, 0, nullptr), Linear(x, y), 1e-9) << x << " " << y;
            ++tested;
        }
    }
    EXPECT_GT(tested, 100);

    // On the bottom row the edge y = 0 is a boundary: from the centre
    // straight towards the edge's midpoint the value stays the element's.
    for (int e = 0; e < data->NumElements(); ++e) {
        const std::span<const int> nodes = data->ElementNodes(e);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const CCoordinate a = data->NodeCoordinate(nodes[i]), b = data->NodeCoordinate(nodes[(i + 1) % 3]);
            if (a.y != 0 || b.y != 0) continue;
            const CCoordinate c = data->ElementCentre(e);
            const double own = static_cast<double>(data->ElementValue(e));
            for (double t : {0.3, 0.7, 0.99}) {
                const double x = c.x + t * ((a.x + b.x) / 2 - c.x), y = c.y + t * ((a.y + b.y) / 2 - c.y);
                EXPECT_NEAR(interpolator->Interpolate(x, y, 0, nullptr), own, 1e-9);
            }
        }
    }
}

TEST(CFEMInterpolator, UndefinedOutsideAndNextToUndefinedValues) {
    CSmartPtr<CFEMData> data =
        MakeData(TriangleGrid({0, 1, 2, 3}, {0, 1, 2}), Elements, std::vector<VornVariant>(12, VornVariant(4.0)));
    CSmartPtr<IInterpolator> interpolator = InterpolatorOf(*data);
    EXPECT_EQ(interpolator->Interpolate(0.5, 0.5, 0, nullptr), 4.0);
    EXPECT_EQ(interpolator->Interpolate(-0.1, 0.5, 0, nullptr), kUndef);
    EXPECT_EQ(interpolator->Interpolate(NAN, 0.5, 0, nullptr), kUndef);

    VornVariant undefined(kUndef);
    undefined.SetUndef();
    data->SetElementValue(0, undefined);
    // In the undefined element itself, and in the triangle of its neighbour
    // that takes its centre as a corner: 0.6 c1 + 0.3 c0 + 0.1 (0, 0).
    EXPECT_EQ(interpolator->Interpolate(0.6, 0.3, 0, nullptr), kUndef);
    EXPECT_EQ(interpolator->Interpolate(0.4, 0.5, 0, nullptr), kUndef);
    // Far from it, defined.
    EXPECT_EQ(interpolator->Interpolate(2.5, 1.5, 0, nullptr), 4.0);
}

TEST(CFEMInterpolator, LayeredMeshInterpolatesInThePrism) {
    // Node values: the height.
    std::vector<VornVariant> heights;
    for (const CCoordinate& c : TwoLayerPrisms().nodes) heights.emplace_back(c.z * 10);
    CSmartPtr<CFEMData> data = MakeData(TwoLayerPrisms(), Nodes, heights);
    CSmartPtr<IInterpolator> interpolator = InterpolatorOf(*data);
    EXPECT_NEAR(interpolator->Interpolate(0.2, 0.2, -1.5, nullptr), -15.0, 1e-12);
    EXPECT_NEAR(interpolator->Interpolate(0.8, 0.7, -0.25, nullptr), -2.5, 1e-12);
    EXPECT_EQ(interpolator->Interpolate(0.8, 0.7, 0.5, nullptr), -1e30);
}

namespace {

// PROJ's command-line answer for `points` (in the source CRS's axis order),
// in the target CRS's axis order.
std::vector<CCoordinate> Cs2cs(const std::string& from, const std::string& to, const std::vector<CCoordinate>& points) {
    std::string input;
    for (const CCoordinate& p : points) input += std::to_string(p.x) + " " + std::to_string(p.y) + "\\n";
    const std::string command = "printf '" + input + "' | cs2cs -f %.9f " + from + " " + to + " 2>&1";
    std::vector<CCoordinate> out;
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        pclose(pipe);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double a, b;
        if (fields >> a >> b) out.emplace_back(a, b);
    }
    EXPECT_EQ(out.size(), points.size()) << "cs2cs (package proj-bin) said:\n" << text;
    return out;
}

// A mesh over [x0, x0 + 4 dx] x [y0, y0 + 4 dy] in `projection` whose element
// values follow the plane a x + b y.
CSmartPtr<CFEMData> PlaneMesh(const char* projection, double x0, double y0, double dx, double dy, double a,
                              double b) {
    std::vector<double> xs, ys;
    for (int i = 0; i <= 4; ++i) {
        xs.push_back(x0 + i * dx);
        ys.push_back(y0 + i * dy);
    }
    Mesh mesh = TriangleGrid(xs, ys);
    mesh.projection = projection;
    return MakeData(mesh, Elements, AtCentres(mesh, [a, b](double x, double y) { return a * x + b * y; }));
}

} // namespace

TEST(CFEMInterpolator, PointsInAnotherProjectionAreConvertedAsCs2csDoes) {
    const std::vector<CCoordinate> lonLat = {{9.01, 48.505}, {8.93, 48.47}, {9.06, 48.52}, {8.97, 48.55}};
    // EPSG:4326 takes latitude first.
    std::vector<CCoordinate> latLon;
    for (const CCoordinate& p : lonLat) latLon.emplace_back(p.y, p.x);
    const std::vector<CCoordinate> utm = Cs2cs("EPSG:4326", "EPSG:32632", latLon);
    ASSERT_EQ(utm.size(), lonLat.size());
    CVuZudeography geographic("LONG/LAT", 0, 0, 0);
    CVuZudeography utm32("UTM-32", 0, 0, 0);

    // Data in UTM, points in longitude and latitude.
    CSmartPtr<CFEMData> metric = PlaneMesh("UTM-32", 480000, 5350000, 10000, 10000, 1e-3, -2e-3);
    CSmartPtr<IInterpolator> onMetric = InterpolatorOf(*metric);
    for (std::size_t i = 0; i < lonLat.size(); ++i) {
        const double expected = onMetric->Interpolate(utm[i].x, utm[i].y, 0, nullptr);
        ASSERT_NE(expected, kUndef);
        EXPECT_NEAR(onMetric->Interpolate(lonLat[i].x, lonLat[i].y, 0, &geographic), expected, 1e-7) << i;
        EXPECT_NEAR(onMetric->Interpolate(utm[i].x, utm[i].y, 0, &utm32), expected, 0) << i;
    }

    // Data in longitude and latitude, points in UTM.
    CSmartPtr<CFEMData> angular = PlaneMesh("LONG/LAT", 8.8, 48.3, 0.1, 0.1, 10, 5);
    CSmartPtr<IInterpolator> onAngular = InterpolatorOf(*angular);
    for (std::size_t i = 0; i < lonLat.size(); ++i) {
        const double expected = onAngular->Interpolate(lonLat[i].x, lonLat[i].y, 0, nullptr);
        ASSERT_NE(expected, kUndef);
        EXPECT_NEAR(onAngular->Interpolate(utm[i].x, utm[i].y, 0, &utm32), expected, 1e-6) << i;
    }

    // Points PROJ cannot convert, and projections it does not know, are
    // outside.
    CVuZudeography unknown("NOT-A-PROJECTION", 0, 0, 0);
    CVuZudeography local("NON-UTM", 0, 0, 0);
    EXPECT_EQ(onMetric->Interpolate(9.0, 100.0, 0, &geographic), kUndef);
    EXPECT_EQ(onMetric->Interpolate(500000, 5370000, 0, &unknown), kUndef);
    EXPECT_EQ(onMetric->Interpolate(500000, 5370000, 0, &local), kUndef);
    EXPECT_EQ(onAngular->Interpolate(1e30, 1e30, 0, &utm32), kUndef);
}

TEST(CFEMInterpolator, InterpolateUndefFillsByInverseDistance) {
    const Mesh mesh = JitteredGrid(5);
    std::vector<VornVariant> values = AtCentres(mesh, Linear);
    const std::set<std::size_t> holes = {0, 7, 23, 49};
    for (std::size_t i : holes) values[i].SetUndef();
    CSmartPtr<CFEMData> data = MakeData(mesh, Elements, values, VornVariant(kUndef));

    // The expected average, summed here in plain order.
    std::vector<double> expected(values.size());
    for (std::size_t i : holes) {
        const CCoordinate c = data->ElementCentre(static_cast<int>(i));
        double sw = 0, swv = 0;
        for (std::size_t p = 0; p < values.size(); ++p) {
            if (holes.count(p)) continue;
            const CCoordinate q = data->ElementCentre(static_cast<int>(p));
            const double w = 1 / ((c.x - q.x) * (c.x - q.x) + (c.y - q.y) * (c.y - q.y));
            sw += w;
            swv += w * static_cast<double>(values[p]);
        }
        expected[i] = swv / sw;
    }
    EXPECT_EQ(InterpolatorOf(*data)->InterpolateUndef(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const VornVariant v = data->ElementValue(static_cast<int>(i));
        ASSERT_FALSE(v.IsUndef()) << i;
        if (holes.count(i)) EXPECT_NEAR(static_cast<double>(v), expected[i], 1e-12) << i;
        else EXPECT_EQ(static_cast<double>(v), static_cast<double>(values[i])) << i;
    }
    // Nothing left to fill: nothing changes.
    EXPECT_EQ(InterpolatorOf(*data)->InterpolateUndef(), 0);
    EXPECT_NEAR(static_cast<double>(data->ElementValue(7)), expected[7], 1e-12);
}

TEST(CFEMInterpolator, InterpolateUndefAtDefinedPositionsAndWithoutDefinedValues) {
    // Node columns of the prisms share x and y: an undefined node takes the
    // mean of the defined nodes of its column.
    std::vector<VornVariant> values;
    for (std::size_t i = 0; i < 12; ++i) values.emplace_back(static_cast<double>(i));
    values[4].SetUndef(); // column 1, middle level; levels 0 and 2 hold 3 and 5
    CSmartPtr<CFEMData> data = MakeData(TwoLayerPrisms(), Nodes, values);
    EXPECT_EQ(InterpolatorOf(*data)->InterpolateUndef(), 0);
    EXPECT_EQ(static_cast<double>(data->NodeValue(4)), 4.0);

    // No defined value: all stay undefined, and the result says how many.
    for (VornVariant& v : values) v.SetUndef();
    data = MakeData(TwoLayerPrisms(), Nodes, values);
    EXPECT_EQ(InterpolatorOf(*data)->InterpolateUndef(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(data->NodeValue(i).IsUndef()) << i;
}
