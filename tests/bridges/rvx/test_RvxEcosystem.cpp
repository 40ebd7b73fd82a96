// Grid files written through CRvxBridge are read by the tools of the field:
// Python xarray shows an rvx0 item as (time), an rvx2 item as (time, y, x) and
// an rvx3 item as (time, z, y, x) on coordinates built from the grid's origin,
// offsets and spacings (x and y with their standard names, z positive up),
// with the values, masked delete values, units, times and CF grid mapping;
// CDO sees the items, and only them, as data on the projection; GDAL opens
// the grids of two and three dimensions in their CRS. A bathymetry (an
// undefined time axis) shows no date in any of them.
#include "support/JsonText.h"
#include "support/RvxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

constexpr float kUndef = -999.0f;
constexpr int kSteps = 3;

float ValueAt(int k, int t, int i) { return 10.0f * k + 1.5f * t + 0.25f * i - 3.0f; }
bool UndefinedAt(int t, int i) { return i == t; }

// Cell centres along one axis: origin + offset + n * spacing.
std::vector<double> Centres(double origin, double offset, double spacing, int count) {
    std::vector<double> c;
    for (int n = 0; n < count; ++n) c.push_back(origin + offset + n * spacing);
    return c;
}

struct Case {
    int form;
    bool bathymetry; // an undefined time axis of one timestep, in longitude and latitude
};

void PrintTo(const Case& c, std::ostream* out) { *out << "rvx" << c.form << (c.bathymetry ? " bathymetry" : ""); }

class RvxEcosystem : public testing::TestWithParam<Case> {};

TEST_P(RvxEcosystem, XarrayAndCdoReadWhatTheBridgeWrote) {
    const int form = GetParam().form;
    const bool bathymetry = GetParam().bathymetry;
    const int steps = bathymetry ? 1 : kSteps;
    CPrivateTmp tmp;
    const std::string path = tmp.File("basin.rvx" + std::to_string(form));
    const char* names[2] = {"Water level", "Current speed"};
    const CCoordinate origin = bathymetry ? CCoordinate(-60.0, -30.0, 0) : CCoordinate(512345.0, 6123456.0, 0);

    std::vector<std::vector<float>> written(2); // timestep after timestep, x fastest
    {
        CRvxSession s;
        s.Define(FormGrid(form, origin), {{names[0], qtyIWaterLevel}, {names[1], qtyICurrentSpeed}},
                 VornVariant(kUndef), bathymetry ? "LONG/LAT" : "UTM-32");
        if (bathymetry)
            s.manager->DefaultTemporalDef()->SetupUndefinedDef(0);
        else
            s.manager->DefaultTemporalDef()->SetupEquidistantCalendarDef(CQzDateTime(2026, 3, 14, 6, 30, 0),
                                                                         CQzDateTimeSpan(0.25), qtyUSecond, 0);
        ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
        for (int t = 0; t < steps; ++t)
            for (int k = 0; k < 2; ++k) {
                CSmartPtr<AData> data = s.bridge->AllocateItemData(k + 1);
                CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
                for (int i = 0; it->next(); ++i) {
                    VornVariant v(ValueAt(k, t, i));
                    if (UndefinedAt(t, i)) v.SetUndef();
                    it->value(v);
                    written[static_cast<std::size_t>(k)].push_back(UndefinedAt(t, i) ? kUndef : ValueAt(k, t, i));
                }
                ASSERT_TRUE((*s.manager->ItemDefs())[k]->WriteTimestep(t, data).IsSuccess());
            }
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
        ASSERT_TRUE(s.bridge->Close().IsSuccess());
    }

    CSmartPtr<CRegularGridInfo> g = FormGrid(form, origin);
    std::string coordinates = "{", dims = "[\"time\"";
    if (form >= 3) {
        coordinates += "\"z\":" + JsonList(Centres(0, g->ZMin(), g->DZ(), g->ZCount())) + ",";
        dims += ",\"z\"";
    }
    if (form >= 2) {
        coordinates += "\"y\":" + JsonList(Centres(origin.y, g->YMin(), g->DY(), g->YCount())) + ",";
        dims += ",\"y\"";
    }
    if (form >= 1) {
        coordinates += "\"x\":" + JsonList(Centres(origin.x, g->XMin(), g->DX(), g->XCount()));
        dims += ",\"x\"";
    }
    if (coordinates.back() == ',') coordinates.pop_back();
    coordinates += "}";
    dims += "]";

    const std::string json = tmp.File("expected.json");
    std::ofstream(json) << "{\"coordinates\":" << coordinates << ",\"dims\":" << dims << ",\"units\":\"m\""
                        << ",\"items\":{\"" << names[0] << "\":" << JsonList(written[0]) << ",\"" << names[1]
                        << "\":" << JsonList(written[1]) << "},\"delete\":" << JsonNumber(kUndef)
                        << (bathymetry ? ",\"xy\":[\"longitude\",\"latitude\",\"degrees_east\",\"degrees_north\"]"
                                       : ",\"xy\":[\"projection_x_coordinate\",\"projection_y_coordinate\",\"m\",\"m\"]")
                        << ",\"crs\":[\"" << (bathymetry ? "latitude_longitude\",\"EPSG:4326" : "transverse_mercator\",\"EPSG:32632")
                        << "\"],\"times\":"
                        << (bathymetry ? "[0]" : "[\"2026-03-14T06:30:00\",\"2026-03-14T12:30:00\",\"2026-03-14T18:30:00\"]")
                        << "}";

    const std::string python =
        std::string(TW_SYSTEM_PYTHON) + " " + TW_RVX_CHECK_SCRIPT + " '" + path + "' '" + json + "'";
    EXPECT_EQ(0, std::system(python.c_str())) << python;
    // CDO: the two items are the only data, on the projection (a longitude and
    // latitude grid for EPSG:4326), dated only when the file has dates.
    const std::string sinfo = CommandOutput(std::string(TW_CDO) + " -s sinfo '" + path + "' 2>&1");
    EXPECT_NE(std::string::npos, sinfo.find("     2 : ")) << sinfo;
    EXPECT_EQ(std::string::npos, sinfo.find("     3 : ")) << sinfo;
    EXPECT_EQ(std::string::npos, sinfo.find("Warning")) << sinfo;
    if (form >= 2) {
        EXPECT_NE(std::string::npos, sinfo.find(bathymetry ? ": lonlat " : "mapping : transverse_mercator"))
            << sinfo;
    }
    EXPECT_EQ(std::string::npos, sinfo.find(bathymetry ? "2000-01-01" : "0000-00-00")) << sinfo;
    if (form >= 2) { // GDAL opens grids of two or more dimensions as rasters in their CRS
        const std::string file = CommandOutput(std::string(TW_GDALINFO) + " '" + path + "' 2>&1");
        EXPECT_NE(std::string::npos, file.find("SUBDATASET_1_NAME=NETCDF:")) << file;
        const std::string item =
            CommandOutput(std::string(TW_GDALINFO) + " 'NETCDF:\"" + path + "\":Water_level' 2>&1");
        EXPECT_NE(std::string::npos, item.find(bathymetry ? "ID[\"EPSG\",4326]]" : "ID[\"EPSG\",32632]]")) << item;
        // GDAL places the grid from its coordinates: the upper left corner of the cells.
        const double left = origin.x + g->XMin() - g->DX() / 2;
        EXPECT_NE(std::string::npos, item.find("Origin = (" + JsonNumber(left))) << item;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RvxEcosystem,
                         testing::Values(Case{0, false}, Case{2, false}, Case{3, false}, Case{2, true}),
                         [](const testing::TestParamInfo<Case>& p) {
                             return "rvx" + std::to_string(p.param.form) + (p.param.bathymetry ? "Bathymetry" : "");
                         });

} // namespace
