/*
 * Tests CVuZudeography, which names a coordinate system by a short UTM, NON-UTM or LONG/LAT code,
 * an EPSG code, a PROJ string or WKT, and converts points between two such systems. Results are
 * compared with PROJ's cs2cs command-line tool, and the WKT inputs come from PROJ's C API. Failed
 * conversions are expected to throw a CString naming both systems and to leave the point
 * unchanged. Further tests cover conversions between the same system, stored grid origin and
 * orientation, concurrent use from threads, and the description derived for a CF grid mapping.
 */
#include "vuzude/CVuZudeography.h"

#include "support/CommandOutput.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Point {
    double x, y;
};

// Geographic points (longitude, latitude) around and beyond UTM zone 32.
const std::vector<Point> kLonLat = {{9.0, 55.0},  {6.0, 50.0}, {12.0, 47.5}, {3.0, 60.0},
                                    {15.0, 72.0}, {9.0, 0.5},  {7.5, -33.0}, {10.25, 53.5}};

// PROJ's own command-line answer: the points converted by cs2cs from
// EPSG:4326, which takes latitude first, to `target`.
std::vector<Point> Cs2cs(const std::vector<Point>& lonLat, const std::string& target) {
    // cs2cs takes latitude first for EPSG:4326, so each line is written as y then x; the
    // backslash-n stays two characters in the shell text, and printf turns it into a line break.
    std::string input;
    for (const Point& p : lonLat) input += std::to_string(p.y) + " " + std::to_string(p.x) + "\\n";
    // -f %.6f fixes six decimals, and 2>&1 keeps any error text in the output so the size check
    // below can print it.
    const std::string cmd = "printf '" + input + "' | cs2cs -f %.6f EPSG:4326 " + target + " 2>&1";
    const std::string text = Vorn::test::CommandOutput(cmd);
    std::vector<Point> out;
    std::istringstream lines(text);
    // Lines that do not start with two numbers, such as error messages, are skipped, and the third
    // column cs2cs writes is left unread.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Point p;
        if (fields >> p.x >> p.y) out.push_back(p);
    }
    // A short result fails the test, but the vector is still returned, so callers must check its
    // size before indexing it.
    EXPECT_EQ(out.size(), lonLat.size()) << "cs2cs (package proj-bin) said:\n" << text;
    return out;
}

// Uses a fresh PROJ context per call; an unknown definition or a failed export gives an empty
// string, and both the object and the context are released before returning.
std::string WktOf(const char* definition, PJ_WKT_TYPE type) {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* crs = proj_create(ctx, definition);
    const char* wkt = crs ? proj_as_wkt(ctx, crs, type, nullptr) : nullptr;
    // The WKT text belongs to crs, so it is copied into result before proj_destroy releases crs.
    std::string result = wkt ? wkt : "";
    proj_destroy(crs);
    proj_context_destroy(ctx);
    return result;
}

// Returns the exception text, or an empty string when ConvertFrom returns normally; x and y stay
// with the caller, so it can check whether they changed.
std::string ConvertError(const CVuZudeography& to, const CVuZudeography& from, double& x, double& y) {
    try {
        to.ConvertFrom(from, x, y);
    } catch (const CString& message) {
        return message.str();
    }
    return std::string();
}

TEST(CVuZudeography, UtmAgreesWithCs2csAndConvertsBack) {
    const std::string wkt2 = WktOf("EPSG:32632", PJ_WKT2_2019);
    const std::string wktEsri = WktOf("EPSG:32632", PJ_WKT1_ESRI);
    ASSERT_FALSE(wkt2.empty());
    ASSERT_FALSE(wktEsri.empty());
    const struct {
        std::string text;
        const char* epsg;
    } targets[] = {
        {"UTM-32", "EPSG:32632"},
        {"EPSG:32632", "EPSG:32632"},
        {"+proj=utm +zone=32 +datum=WGS84", "EPSG:32632"},
        {wkt2, "EPSG:32632"},
        {wktEsri, "EPSG:32632"},
        {"UTM-33S", "EPSG:32733"},
    };
    const char* geographic[] = {"LONG/LAT", "EPSG:4326", "+proj=longlat +datum=WGS84"};
    // Every spelling of UTM zone 32 north must match cs2cs's EPSG:32632 result to a millimetre
    // from every spelling of WGS 84 longitude/latitude, and converting back must restore the input
    // to 1e-9 degrees; UTM-33S checks the south suffix against EPSG:32733.
    for (const auto& target : targets) {
        const std::vector<Point> expected = Cs2cs(kLonLat, target.epsg);
        ASSERT_EQ(expected.size(), kLonLat.size());
        const CVuZudeography utm(target.text.c_str(), 0, 0, 0);
        EXPECT_TRUE(utm.IsKnown()) << target.text;
        for (const char* geoText : geographic) {
            const CVuZudeography geo(geoText, 0, 0, 0);
            SCOPED_TRACE(std::string(geoText) + " -> " + target.text.substr(0, 40));
            for (std::size_t i = 0; i < kLonLat.size(); ++i) {
                double x = kLonLat[i].x, y = kLonLat[i].y;
                utm.ConvertFrom(geo, x, y);
                EXPECT_NEAR(x, expected[i].x, 1e-3) << "point " << i;
                EXPECT_NEAR(y, expected[i].y, 1e-3) << "point " << i;
                geo.ConvertFrom(utm, x, y);
                EXPECT_NEAR(x, kLonLat[i].x, 1e-9) << "point " << i;
                EXPECT_NEAR(y, kLonLat[i].y, 1e-9) << "point " << i;
            }
        }
    }
}

TEST(CVuZudeography, KeepsItsTextAndKnowsWhatProjKnows) {
    const struct {
        const char* text;
        bool known;
    } cases[] = {
        {"NON-UTM", true},
        {"non-utm", true},
        {"LONG/LAT", true},
        {"UTM-32", true},
        {" utm-1 ", true},
        {"UTM-60S", true},
        {"UTM-0", false},
        {"UTM-61", false},
        {"UTM-32X", false},
        {"EPSG:32632", true},
        {"EPSG:99999", false},
        {"WGS 84 / UTM zone 32N", true},
        {"FOO", false}, // PROJ's name search alone would find "Amersfoort"
        {"MY-LOCAL-GRID", false},
        {"", false},
        {"+proj=utm +zone=32 +datum=WGS84", true},
        {"+proj=bogus", false},
        {"PROJCS[\"broken\"", false},
    };
    // The name is kept exactly as given, spaces and case included, while IsKnown reports whether
    // it resolves: zones 1 to 60 with an optional S, EPSG codes PROJ has, and valid PROJ strings
    // or WKT.
    for (const auto& c : cases) {
        const CVuZudeography p(c.text, 1.5, -2.5, 30.0);
        EXPECT_STREQ(p.GetProjectionName(), c.text);
        EXPECT_EQ(p.IsKnown(), c.known) << '"' << c.text << '"';
    }
    // A null name reads back as empty text.
    EXPECT_STREQ(CVuZudeography(nullptr, 0, 0, 0).GetProjectionName(), "");
    // WKT as GDAL writes it quotes a PROJ string; it is still WKT.
    const std::string gdalWkt = WktOf("EPSG:3857", PJ_WKT1_GDAL);
    // This check ensures the GDAL-style WKT really contains a +proj= string before the test relies
    // on it still being read as WKT.
    ASSERT_NE(gdalWkt.find("+proj="), std::string::npos) << gdalWkt;
    EXPECT_TRUE(CVuZudeography(gdalWkt.c_str(), 0, 0, 0).IsKnown());
}

TEST(CVuZudeography, ImpossibleConversionsThrowNamingBothAndKeepThePoint) {
    const CVuZudeography unknown("MY-LOCAL-GRID", 0, 0, 0);
    const CVuZudeography otherUnknown("FOO", 0, 0, 0);
    const CVuZudeography local("NON-UTM", 0, 0, 0);
    const CVuZudeography utm("UTM-32", 0, 0, 0);
    const CVuZudeography geo("LONG/LAT", 0, 0, 0);
    const struct {
        const CVuZudeography& to;
        const CVuZudeography& from;
        Point point;
    } cases[] = {
        {utm, unknown, {500000, 6000000}}, {unknown, utm, {500000, 6000000}},
        {unknown, otherUnknown, {1, 2}},   {local, unknown, {1, 2}},
        {utm, local, {1, 2}},              {local, geo, {9, 55}},
        {utm, geo, {9, 100}}, // PROJ itself refuses a latitude beyond the pole
    };
    // Each pair has no usable path: an unknown side, NON-UTM against a real system, or a latitude
    // of 100. The message must contain both names, and x and y must keep their values.
    for (const auto& c : cases) {
        double x = c.point.x, y = c.point.y;
        const std::string message = ConvertError(c.to, c.from, x, y);
        SCOPED_TRACE(std::string(c.from.GetProjectionName()) + " -> " + c.to.GetProjectionName());
        ASSERT_FALSE(message.empty()) << "no exception";
        EXPECT_NE(message.find(c.to.GetProjectionName()), std::string::npos) << message;
        EXPECT_NE(message.find(c.from.GetProjectionName()), std::string::npos) << message;
        EXPECT_EQ(x, c.point.x);
        EXPECT_EQ(y, c.point.y);
    }
}

TEST(CVuZudeography, SameProjectionConvertsNothing) {
    const char* pairs[][2] = {
        {"MY-LOCAL-GRID", "MY-LOCAL-GRID"}, // unknown, but the same
        {"NON-UTM", "NON-UTM"},
        {"NON-UTM", "non-utm"},
        {"UTM-32", "UTM-32"},
        {"LONG/LAT", "EPSG:4326"},
    };
    // Matching names, case aside, and names that resolve to the same system, like LONG/LAT and
    // EPSG:4326, must convert without error and leave x and y bit for bit unchanged, even for an
    // unknown name.
    for (const auto& pair : pairs) {
        const CVuZudeography to(pair[0], 0, 0, 0), from(pair[1], 0, 0, 0);
        double x = 9.123456789, y = 55.987654321;
        EXPECT_EQ(ConvertError(to, from, x, y), "") << pair[0] << " <- " << pair[1];
        EXPECT_EQ(x, 9.123456789);
        EXPECT_EQ(y, 55.987654321);
    }
}

TEST(CVuZudeography, GridNumbersAreKeptButDoNotMoveThePoint) {
    const CVuZudeography geo("LONG/LAT", 0, 0, 0);
    const CVuZudeography plain("UTM-32", 0, 0, 0);
    const CVuZudeography grid("UTM-32", 1000.0, -2000.0, 30.0);
    EXPECT_EQ(grid.OriginX(), 1000.0);
    EXPECT_EQ(grid.OriginY(), -2000.0);
    EXPECT_EQ(grid.Orientation(), 30.0);
    // The same zone with and without origin and orientation must give identical results, so these
    // values are stored but take no part in conversion.
    double x1 = 9.5, y1 = 54.0, x2 = 9.5, y2 = 54.0;
    plain.ConvertFrom(geo, x1, y1);
    grid.ConvertFrom(geo, x2, y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
}

TEST(CVuZudeography, ThreadsShareTheCache) {
    const char* zones[] = {"UTM-31", "UTM-32", "UTM-33", "EPSG:25832", "UTM-32S"};
    // Expected values computed on one thread first.
    std::vector<std::vector<Point>> expected;
    // Reference values are computed on one thread before any thread starts.
    for (const char* zone : zones) {
        const CVuZudeography to(zone, 0, 0, 0), from("LONG/LAT", 0, 0, 0);
        auto& row = expected.emplace_back();
        for (Point p : kLonLat) {
            to.ConvertFrom(from, p.x, p.y);
            row.push_back(p);
        }
    }
    // One counter per thread, so no counter is written by two threads.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Offsetting by t sends the threads to different zones in the same round and sends
                // each zone to several threads over the rounds.
                const std::size_t z = std::size_t(round + t) % std::size(zones);
                const CVuZudeography to(zones[z], 0, 0, 0), from("LONG/LAT", 0, 0, 0);
                // The return trip alternates between two geographic systems to add more cached
                // pairs; its result is not checked.
                const CVuZudeography back(round % 2 ? "EPSG:4258" : "LONG/LAT", 0, 0, 0);
                for (std::size_t i = 0; i < kLonLat.size(); ++i) {
                    double x = kLonLat[i].x, y = kLonLat[i].y;
                    to.ConvertFrom(from, x, y);
                    // The comparison is exact, so every thread must get the same result as the
                    // single-threaded run.
                    if (x != expected[z][i].x || y != expected[z][i].y) ++mismatches[std::size_t(t)];
                    back.ConvertFrom(to, x, y);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// What a CF grid mapping needs, from PROJ: the EPSG code (also of CRSs given
// otherwise), the mapping's CF name and parameters, and the coordinate unit.
TEST(CVuZudeography, DescribesTheCrsForCf) {
    struct Case {
        const char* projection;
        const char* epsg;
        bool geographic;
        const char* mapping;
        double metresPerUnit;
        std::vector<std::pair<std::string, double>> some; // parameters expected among others
    };
    const Case cases[] = {
        {"UTM-32", "EPSG:32632", false, "transverse_mercator", 1.0,
         {{"longitude_of_central_meridian", 9.0}, {"scale_factor_at_central_meridian", 0.9996},
          {"false_easting", 500000.0}, {"false_northing", 0.0}, {"latitude_of_projection_origin", 0.0},
          {"semi_major_axis", 6378137.0}, {"inverse_flattening", 298.257223563}}},
        {"UTM-33S", "EPSG:32733", false, "transverse_mercator", 1.0,
         {{"longitude_of_central_meridian", 15.0}, {"false_northing", 10000000.0}}},
        {"+proj=utm +zone=32 +datum=WGS84", "EPSG:32632", false, "transverse_mercator", 1.0, {}},
        {"LONG/LAT", "EPSG:4326", true, "latitude_longitude", 1.0,
         {{"semi_major_axis", 6378137.0}, {"longitude_of_prime_meridian", 0.0}}},
        // NAD83 / Florida East in US survey feet: false easting in feet.
        {"EPSG:2236", "EPSG:2236", false, "transverse_mercator", 0.3048006096012192,
         {{"false_easting", 656166.667}}},
        // Lambert conformal: no CF name here, but WKT and EPSG code.
        {"EPSG:3034", "EPSG:3034", false, "", 1.0, {}},
    };
    // For each case, DescribeForCf must succeed and give the EPSG code even for a system named
    // otherwise, the CF mapping name or empty text, metres per unit, WKT1 with GEOGCS or PROJCS,
    // and at least the listed parameters to within 1e-3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection);
        CVuZudeography::CfDescription d;
        ASSERT_TRUE(CVuZudeography(c.projection, 0, 0, 0).DescribeForCf(d));
        EXPECT_EQ(c.epsg, d.epsg);
        EXPECT_EQ(c.geographic, d.geographic);
        EXPECT_EQ(c.mapping, d.gridMappingName);
        // One US survey foot is 1200/3937 metres, which is the 0.3048006096012192 expected for
        // EPSG:2236.
        EXPECT_NEAR(c.metresPerUnit, d.metresPerUnit, 1e-12);
        EXPECT_NE(std::string::npos, d.wkt.find(c.geographic ? "GEOGCS[" : "PROJCS[")) << d.wkt;
        for (const auto& [name, value] : c.some) {
            const auto found = std::find_if(d.parameters.begin(), d.parameters.end(),
                                            [&](const auto& p) { return p.first == name; });
            ASSERT_NE(found, d.parameters.end()) << name;
            EXPECT_NEAR(value, found->second, 1e-3) << name;
        }
    }
    // NON-UTM and a name that does not resolve give no system to describe, so DescribeForCf
    // returns false.
    CVuZudeography::CfDescription d;
    EXPECT_FALSE(CVuZudeography("NON-UTM", 0, 0, 0).DescribeForCf(d));
    EXPECT_FALSE(CVuZudeography("no such projection", 0, 0, 0).DescribeForCf(d));
}

} // namespace
