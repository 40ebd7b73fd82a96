// rvxu files written through CRvxuBridge are read by the tools of the field:
// Python xarray finds the UGRID mesh (node coordinates in double precision
// with their standard names and units, a connectivity of triangles and a
// quadrilateral, every face anticlockwise), the items with their values,
// masked delete values, units, times and CF grid mapping; CDO accepts the file
// and sees only the items as data. Once with values on elements on a UTM
// mesh, once on nodes on a longitude/latitude mesh.
#include "support/JsonText.h"
#include "support/RvxuTestSupport.h"

#include "model/CTemporalDef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

constexpr double kX0 = 512345.0, kY0 = 6123456.0; // UTM zone 32 near the coast
constexpr float kUndef = -999.0f;
constexpr int kSteps = 3;

// Two rows of three nodes: a quadrilateral and two triangles, the last clockwise.
const std::vector<std::vector<int>> kCells = {{0, 1, 4, 3}, {1, 2, 5}, {1, 4, 5}};

std::vector<CCoordinate> Points(bool geographic) {
    const double x0 = geographic ? 8.25 : kX0, y0 = geographic ? 54.5 : kY0, scale = geographic ? 1e-4 : 1;
    std::vector<CCoordinate> p;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            p.emplace_back(x0 + scale * (10.125 * i + 0.001 * j), y0 + scale * (7.5 * j + 0.003 * i), -2.0 - i);
    return p;
}

// Value of item k at timestep t on position i; one position per timestep is undefined.
float ValueAt(int k, int t, int i) { return 10.0f * k + 1.5f * t + 0.25f * i - 3.0f; }
bool UndefinedAt(int t, int i) { return i == t + 1; }

class RvxuEcosystem : public testing::TestWithParam<int> {};

TEST_P(RvxuEcosystem, XarrayAndCdoReadWhatTheBridgeWrote) {
    const int dataType = GetParam();
    const bool onNodes = dataType == 2002, geographic = onNodes;
    CPrivateTmp tmp;
    const std::string path = tmp.File("estuary.rvxu");
    const char* names[2] = {"Water level", "Current speed"};

    std::vector<std::vector<float>> written; // item after item, timestep after timestep
    {
        CRvxuSession s;
        s.Define(MakeMesh(Points(geographic), kCells, 21, 0),
                 {{names[0], qtyIWaterLevel}, {names[1], qtyICurrentSpeed}}, VornVariant(kUndef),
                 geographic ? "LONG/LAT" : "UTM-32");
        s.manager->DefaultTemporalDef()->SetupEquidistantCalendarDef(CQzDateTime(2026, 3, 14, 6, 30, 0),
                                                                     CQzDateTimeSpan(0.25), qtyUSecond, 0);
        s.Create(dataType);
        CSmartPtr<CItemDefinitions> items = s.manager->ItemDefs();
        ASSERT_EQ(items->Count(), 2);
        written.resize(2);
        for (int t = 0; t < kSteps; ++t) {
            s.bridge->WriteTimestepValue(t, 21600.0 * t);
            for (int k = 0; k < 2; ++k) {
                CSmartPtr<AData> data = s.bridge->AllocateItemData(k + 1);
                ASSERT_TRUE(data);
                CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
                for (int i = 0; it->next(); ++i) {
                    VornVariant v(ValueAt(k, t, i));
                    if (UndefinedAt(t, i)) v = VornVariant(kUndef), v.SetUndef();
                    it->value(v);
                    written[k].push_back(UndefinedAt(t, i) ? kUndef : ValueAt(k, t, i));
                }
                ASSERT_TRUE((*items)[k]->WriteTimestep(t, data).IsSuccess()) << s.bridge->LastError().GetString();
            }
        }
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
        ASSERT_TRUE(s.bridge->Close().IsSuccess());
    }
    ASSERT_EQ(written[0].size(), static_cast<std::size_t>(kSteps) * (onNodes ? 6 : 3));

    std::vector<double> x, y;
    for (const CCoordinate& p : Points(geographic)) x.push_back(p.x), y.push_back(p.y);
    std::vector<int> faces;
    for (const auto& cell : kCells)
        for (std::size_t c = 0; c < 4; ++c) faces.push_back(c < cell.size() ? cell[c] : -1);
    const std::string json = tmp.File("expected.json");
    std::ofstream(json) << "{\"x\":" << JsonList(x) << ",\"y\":" << JsonList(y) << ",\"faces\":" << JsonList(faces)
                        << ",\"location\":\"" << (onNodes ? "node" : "face") << "\",\"units\":\"m\""
                        << (geographic ? ",\"xy\":[\"longitude\",\"latitude\",\"degrees_east\",\"degrees_north\"]"
                                       : ",\"xy\":[\"projection_x_coordinate\",\"projection_y_coordinate\",\"m\",\"m\"]")
                        << ",\"crs\":[\"" << (geographic ? "latitude_longitude\",\"EPSG:4326" : "transverse_mercator\",\"EPSG:32632")
                        << "\"]"
                        << ",\"items\":{\"" << names[0] << "\":" << JsonList(written[0]) << ",\"" << names[1]
                        << "\":" << JsonList(written[1]) << "},\"delete\":" << JsonNumber(kUndef)
                        << ",\"times\":[\"2026-03-14T06:30:00\",\"2026-03-14T12:30:00\",\"2026-03-14T18:30:00\"]}";

    const std::string python =
        std::string(TW_SYSTEM_PYTHON) + " " + TW_RVXU_CHECK_SCRIPT + " '" + path + "' '" + json + "'";
    EXPECT_EQ(0, std::system(python.c_str())) << python;
    // CDO takes the times as given for no data field, and learns the CRS.
    const std::string shown = CommandOutput(std::string(TW_CDO) + " -s showname '" + path + "' 2>&1");
    EXPECT_NE(std::string::npos, shown.find("Water_level")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("tw_time")) << shown;
    const std::string sinfo = CommandOutput(std::string(TW_CDO) + " -s sinfo '" + path + "' 2>&1");
    EXPECT_EQ(std::string::npos, sinfo.find("Warning")) << sinfo;
    EXPECT_NE(std::string::npos,
              sinfo.find(geographic ? "mapping : latitude_longitude" : "mapping : transverse_mercator"))
        << sinfo;
}

INSTANTIATE_TEST_SUITE_P(ValuesOn, RvxuEcosystem, testing::Values(2001, 2002),
                         [](const testing::TestParamInfo<int>& p) {
                             return p.param == 2001 ? "Elements" : "Nodes";
                         });

} // namespace
