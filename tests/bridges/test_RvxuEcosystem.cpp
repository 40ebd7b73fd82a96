// rvxu files written through CRvxuBridge are read by the tools of the field:
// Python xarray finds the UGRID mesh (node coordinates at UTM offsets in
// double precision, a connectivity of triangles and a quadrilateral), the
// items with their values, masked delete values, units and times; CDO
// accepts the file. Once with values on elements, once on nodes.
#include "RvxuTestSupport.h"

#include "model/CTemporalDef.h"

#include <gtest/gtest.h>

#include <charconv>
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

// Two rows of three nodes: a quadrilateral and two triangles.
const std::vector<std::vector<int>> kCells = {{0, 1, 4, 3}, {1, 2, 5}, {1, 5, 4}};

std::vector<CCoordinate> Points() {
    std::vector<CCoordinate> p;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i) p.emplace_back(kX0 + 10.125 * i + 0.001 * j, kY0 + 7.5 * j + 0.003 * i, -2.0 - i);
    return p;
}

// Value of item k at timestep t on position i; one position per timestep is undefined.
float ValueAt(int k, int t, int i) { return 10.0f * k + 1.5f * t + 0.25f * i - 3.0f; }
bool UndefinedAt(int t, int i) { return i == t + 1; }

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

class RvxuEcosystem : public testing::TestWithParam<int> {};

TEST_P(RvxuEcosystem, XarrayAndCdoReadWhatTheBridgeWrote) {
    const int dataType = GetParam();
    const bool onNodes = dataType == 2002;
    CPrivateTmp tmp;
    const std::string path = tmp.File("estuary.rvxu");
    const char* names[2] = {"Water level", "Current speed"};

    std::vector<std::vector<float>> written; // item after item, timestep after timestep
    {
        CRvxuSession s;
        s.Define(MakeMesh(Points(), kCells, 21, 0), {{names[0], qtyIWaterLevel}, {names[1], qtyICurrentSpeed}},
                 VornVariant(kUndef));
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
    for (const CCoordinate& p : Points()) x.push_back(p.x), y.push_back(p.y);
    std::vector<int> faces;
    for (const auto& cell : kCells)
        for (std::size_t c = 0; c < 4; ++c) faces.push_back(c < cell.size() ? cell[c] : -1);
    const std::string json = tmp.File("expected.json");
    std::ofstream(json) << "{\"x\":" << List(x) << ",\"y\":" << List(y) << ",\"faces\":" << List(faces)
                        << ",\"location\":\"" << (onNodes ? "node" : "face") << "\",\"units\":\"m\""
                        << ",\"items\":{\"" << names[0] << "\":" << List(written[0]) << ",\"" << names[1]
                        << "\":" << List(written[1]) << "},\"delete\":" << Number(kUndef)
                        << ",\"times\":[\"2026-03-14T06:30:00\",\"2026-03-14T12:30:00\",\"2026-03-14T18:30:00\"]}";

    const std::string python =
        std::string(TW_SYSTEM_PYTHON) + " " + TW_RVXU_CHECK_SCRIPT + " '" + path + "' '" + json + "'";
    EXPECT_EQ(0, std::system(python.c_str())) << python;
    const std::string cdo = std::string(TW_CDO) + " -s sinfo '" + path + "' > /dev/null";
    EXPECT_EQ(0, std::system(cdo.c_str())) << cdo;
}

INSTANTIATE_TEST_SUITE_P(ValuesOn, RvxuEcosystem, testing::Values(2001, 2002),
                         [](const testing::TestParamInfo<int>& p) {
                             return p.param == 2001 ? "Elements" : "Nodes";
                         });

} // namespace
