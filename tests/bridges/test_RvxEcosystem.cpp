// Grid files written through CRvxBridge are read by the tools of the field:
// Python xarray shows an rvx0 item as (time), an rvx2 item as (time, y, x) and
// an rvx3 item as (time, z, y, x) on coordinates built from the grid's origin,
// offsets and spacings, with the values, masked delete values, units and
// times; CDO accepts the file, and GDAL opens the grids of two and three
// dimensions.
#include "RvxTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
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

template <typename T>
std::string Number(T v) {
    char text[40];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

template <typename T>
std::string List(const std::vector<T>& values) {
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + Number(values[i]);
    return s + "]";
}

// Cell centres along one axis: origin + offset + n * spacing.
std::vector<double> Centres(double origin, double offset, double spacing, int count) {
    std::vector<double> c;
    for (int n = 0; n < count; ++n) c.push_back(origin + offset + n * spacing);
    return c;
}

class RvxEcosystem : public testing::TestWithParam<int> {};

TEST_P(RvxEcosystem, XarrayAndCdoReadWhatTheBridgeWrote) {
    const int form = GetParam();
    CPrivateTmp tmp;
    const std::string path = tmp.File("basin.rvx" + std::to_string(form));
    const char* names[2] = {"Water level", "Current speed"};
    const CCoordinate origin(512345.0, 6123456.0, 0);

    std::vector<std::vector<float>> written(2); // timestep after timestep, x fastest
    {
        CRvxSession s;
        s.Define(FormGrid(form, origin), {{names[0], qtyIWaterLevel}, {names[1], qtyICurrentSpeed}},
                 VornVariant(kUndef));
        s.manager->DefaultTemporalDef()->SetupEquidistantCalendarDef(CQzDateTime(2026, 3, 14, 6, 30, 0),
                                                                     CQzDateTimeSpan(0.25), qtyUSecond, 0);
        ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
        for (int t = 0; t < kSteps; ++t)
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
        coordinates += "\"z\":" + List(Centres(0, g->ZMin(), g->DZ(), g->ZCount())) + ",";
        dims += ",\"z\"";
    }
    if (form >= 2) {
        coordinates += "\"y\":" + List(Centres(origin.y, g->YMin(), g->DY(), g->YCount())) + ",";
        dims += ",\"y\"";
    }
    if (form >= 1) {
        coordinates += "\"x\":" + List(Centres(origin.x, g->XMin(), g->DX(), g->XCount()));
        dims += ",\"x\"";
    }
    if (coordinates.back() == ',') coordinates.pop_back();
    coordinates += "}";
    dims += "]";

    const std::string json = tmp.File("expected.json");
    std::ofstream(json) << "{\"coordinates\":" << coordinates << ",\"dims\":" << dims << ",\"units\":\"m\""
                        << ",\"items\":{\"" << names[0] << "\":" << List(written[0]) << ",\"" << names[1]
                        << "\":" << List(written[1]) << "},\"delete\":" << Number(kUndef)
                        << ",\"times\":[\"2026-03-14T06:30:00\",\"2026-03-14T12:30:00\",\"2026-03-14T18:30:00\"]}";

    const std::string python =
        std::string(TW_SYSTEM_PYTHON) + " " + TW_RVX_CHECK_SCRIPT + " '" + path + "' '" + json + "'";
    EXPECT_EQ(0, std::system(python.c_str())) << python;
    const std::string cdo = std::string(TW_CDO) + " -s sinfo '" + path + "' > /dev/null";
    EXPECT_EQ(0, std::system(cdo.c_str())) << cdo;
    if (form >= 2) { // GDAL opens grids of two or more dimensions as rasters
        const std::string gdal = std::string(TW_GDALINFO) + " '" + path + "' > /dev/null";
        EXPECT_EQ(0, std::system(gdal.c_str())) << gdal;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RvxEcosystem, testing::Values(0, 2, 3),
                         [](const testing::TestParamInfo<int>& p) { return "rvx" + std::to_string(p.param); });

} // namespace
