// The UGRID bridge on files written by a Python script in the shapes other
// models' map files and xarray datasets have (make_ugrid_fixtures.py): every
// netCDF flavour, zero- and one-based connectivity stored either way round,
// mixed triangles and quadrangles with fill values, face and node variables,
// UTM and longitude/latitude meshes, equidistant and non-equidistant times;
// and the files it refuses, each with the variable at fault.
#include "support/ScratchDir.h"

#include "bridges/CBridgeRegistry.h"
#include "bridges/ugrid/CUgridBridge.h"
#include "bridges/ugrid/CfTimeUnits.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/CFEMData.h"

#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// Face node lists for six nodes in two rows of three: one quadrilateral and two triangles.
// ExpectMesh compares each element with these, node by node and in order.
const std::vector<std::vector<int>> kMixed = {{0, 1, 4, 3}, {1, 2, 5}, {1, 5, 4}};
// The same six nodes split into four triangles instead.
const std::vector<std::vector<int>> kTriangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};

// The script's values: on faces, face t + 1 undefined at timestep t.
float FaceValue(int t, int f) { return 1.0f + 0.5f * static_cast<float>(t) + 0.25f * static_cast<float>(f); }
// No node value is undefined. For example, node 3 at timestep 1 is 2 + 1 + 0.375 = 3.375.
float NodeValue(int t, int n) { return 2.0f + static_cast<float>(t) + 0.125f * static_cast<float>(n); }

// The Python script generates the fixture files once per suite, into a scratch directory that
// every test shares.
class UgridBridge : public testing::Test {
protected:
    // A script failure is recorded in s_written rather than asserted here, so each test then fails
    // in SetUp with a message saying so.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<CScratchDir>("ugrid_test_");
        const std::string command = std::string(TW_SYSTEM_PYTHON) + " " + TW_UGRID_FIXTURES + " '" +
                                    s_dir->Path().string() + "'";
        // std::system returns zero when the command ran and the script exited with status zero.
        s_written = std::system(command.c_str()) == 0;
    }
    // Resetting the pointer destroys the scratch directory object when the suite ends.
    static void TearDownTestSuite() { s_dir.reset(); }
    void SetUp() override { ASSERT_TRUE(s_written) << "the fixture script failed"; }

    // This depends on s_dir, which SetUpTestSuite sets before any test runs.
    static std::string File(const std::string& name) { return (*s_dir / name).string(); }

    // Opens a fixture through the registry, as the command does.
    CSmartPtr<CTidewell> Open(const std::string& name) {
        // Every fixture opened this way must be identified as ugrid. Null is returned only when no
        // format is found; if Open itself fails, the failure is reported and the manager is still
        // returned.
        const CString path(File(name));
        CString why;
        const CBridgeFormat* format = CBridgeRegistry::Instance().FormatOf(path, why);
        EXPECT_TRUE(format && std::string(format->name) == "ugrid") << why.GetString();
        if (!format) return nullptr;
        CSmartPtr<CTidewell> manager = new CTidewell();
        EXPECT_TRUE(CBridgeRegistry::Open(*format, *manager, path, why)) << why.GetString();
        return manager;
    }

    // Static because they are set in SetUpTestSuite and shared by every test of the suite.
    static std::unique_ptr<CScratchDir> s_dir;
    static bool s_written;
};
std::unique_ptr<CScratchDir> UgridBridge::s_dir;
bool UgridBridge::s_written = false;

// Node n must sit at column n % 3 and row n / 3; for example, node 4 is at (x0 + dx, y0 + dy).
// Elements must match `faces` exactly, with zero-based node numbers, whatever base the file used.
void ExpectMesh(CTidewell& manager, const std::vector<std::vector<int>>& faces, double x0, double y0, double dx,
                double dy) {
    CSmartPtr<CFEMInfo> mesh = manager.DefaultSpatialDef()->FEMInfo();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->NumNodes(), 6);
    ASSERT_EQ(mesh->NumElements(), static_cast<int>(faces.size()));
    EXPECT_EQ(mesh->NumLayers(), 0);
    for (int n = 0; n < 6; ++n) {
        EXPECT_DOUBLE_EQ(mesh->Node(n).x, x0 + dx * (n % 3)) << n;
        EXPECT_DOUBLE_EQ(mesh->Node(n).y, y0 + dy * (n / 3)) << n;
    }
    for (std::size_t e = 0; e < faces.size(); ++e) {
        const std::span<const int> nodes = mesh->ElementNodes()[e];
        EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.end()), faces[e]) << "face " << e;
    }
}

// Values of item `k` at timestep `t`, undefined ones as NaN.
std::vector<double> Values(CTidewell& manager, int k, int t, CSmartPtr<AData>* reuse = nullptr) {
    // When reuse is given, ReadTimestep fills the caller's data object, so one object can be
    // refilled across calls. Otherwise a local object is used and dropped.
    CSmartPtr<AData> local;
    CSmartPtr<AData>& data = reuse ? *reuse : local;
    // k counts items from one, while ItemDefs is indexed from zero.
    CSmartPtr<CItemDef> item = (*manager.ItemDefs())[k - 1];
    EXPECT_TRUE(item->ReadTimestep(t, &data).IsSuccess()) << manager.Bridge()->LastError().GetString();
    std::vector<double> values;
    // If the read leaves data null, an empty vector comes back, and the callers' size checks fail
    // instead of dereferencing null.
    if (!data) return values;
    CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
    while (it->next())
        values.push_back(it->value().IsUndef() ? std::nan("") : static_cast<double>(it->value()));
    return values;
}

// At timestep t, face t + 1 must be NaN and every other face must equal FaceValue. For example, at
// t = 0 face 1 is NaN and face 2 is 1.5.
void ExpectFaceValues(const std::vector<double>& values, int t, int faces) {
    ASSERT_EQ(values.size(), static_cast<std::size_t>(faces));
    for (int f = 0; f < faces; ++f) {
        if (f == t + 1) EXPECT_TRUE(std::isnan(values[static_cast<std::size_t>(f)])) << "face " << f;
        else EXPECT_EQ(values[static_cast<std::size_t>(f)], FaceValue(t, f)) << "face " << f;
    }
}

TEST_F(UgridBridge, ReadsANetcdf4MapFileWithMixedFacesOnUtm) {
    CSmartPtr<CTidewell> m = Open("utm_netcdf4.nc");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FileDef()->Title(), CString("estuary run"));
    EXPECT_EQ(m->DefaultSpatialDef()->Projection(), CString("EPSG:32632"));
    ExpectMesh(*m, kMixed, 512300, 6123400, 100, 50);

    const CTemporalDef& axis = *m->DefaultTemporalDef();
    EXPECT_EQ(axis.kind, CTemporalDef::EquidistantCalendar);
    EXPECT_EQ(axis.count, 3);
    EXPECT_EQ(axis.startDate.Format("%Y-%m-%d %H:%M:%S"), CString("2026-03-14 06:00:00"));
    EXPECT_DOUBLE_EQ(axis.span.GetTotalHours(), 1.0);
    EXPECT_EQ(axis.timeUnit, qtyUHour);

    CSmartPtr<CItemDefinitions> items = m->ItemDefs();
    ASSERT_EQ(items->Count(), 3);
    const CItemDef& level = *(*items)[0];
    EXPECT_EQ(level.Name(), CString("water level"));
    EXPECT_EQ(level.QTYType(), qtyIWaterLevel);
    EXPECT_EQ(level.QTYUnit(), qtyUMetre);
    // One file holds items on both carriers: level on elements, speed on nodes.
    EXPECT_EQ(level.DataCarrier(), EDataCarrier::Elements);
    EXPECT_EQ(static_cast<float>(level.UndefValue()), -999.0f);
    const CItemDef& speed = *(*items)[1];
    EXPECT_EQ(speed.Name(), CString("current speed"));
    EXPECT_EQ(speed.QTYUnit(), qtyUMetrePerSecond); // "m s-1" through UDUNITS
    EXPECT_EQ(speed.DataCarrier(), EDataCarrier::Nodes);
    EXPECT_EQ(static_cast<float>(speed.UndefValue()), -1.0f); // the missing value, with no fill value
    const CItemDef& odd = *(*items)[2];
    EXPECT_EQ(odd.Name(), CString("mesh2d_bananas")); // no long or standard name
    EXPECT_EQ(odd.QTYUnit(), 0);
    EXPECT_NE(odd.Description().str().find("units 'bananas'"), std::string::npos) << odd.Description().GetString();

    // Edge, layered and timeless variables are listed with the reason.
    const std::vector<CString>& notes = m->Bridge()->Notes();
    // Three variables are left out of the items, and each gets a note naming the variable and the
    // reason, in the order checked below.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].str().find("'mesh2d_q1': on the edges of mesh 'mesh2d'"), std::string::npos);
    EXPECT_NE(notes[1].str().find("'mesh2d_sa1': has dimension 'nLayers' (3)"), std::string::npos);
    EXPECT_NE(notes[2].str().find("'mesh2d_node_z': has no time dimension"), std::string::npos);

    // Timesteps into new data objects and again into the same one.
    CSmartPtr<AData> data;
    // Reading out of order into one object checks that each read fully overwrites the previous
    // values.
    for (int t : {1, 0, 2}) ExpectFaceValues(Values(*m, 1, t, &data), t, 3);
    // The last read was timestep 2, two hourly steps after the start.
    EXPECT_EQ(data->Timestep().Format("%H:%M"), CString("08:00"));
    // Item 2 lives on nodes, so the reused object must switch from three face values to six node
    // values.
    const std::vector<double> nodes = Values(*m, 2, 2, &data); // now on nodes, in the same object
    ASSERT_EQ(nodes.size(), 6u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(nodes[static_cast<std::size_t>(n)], NodeValue(2, n)) << n;
    EXPECT_EQ(data->DataCarrier(), EDataCarrier::Nodes);
    // Beyond the last timestep: a failure that says so.
    EXPECT_FALSE((*items)[0]->ReadTimestep(3, &data).IsSuccess());
    // Timesteps count from zero, so 3 is one past the end; the error names both the variable and
    // the timestep count.
    EXPECT_NE(m->Bridge()->LastError().str().find("no timestep 3 of variable 'mesh2d_s1' (3 timesteps)"),
              std::string::npos);
}

TEST_F(UgridBridge, ReadsAClassicFileOneBasedCornersByFacesOnLongitudeLatitude) {
    CSmartPtr<CTidewell> m = Open("lonlat_one_based_classic.nc");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->DefaultSpatialDef()->Projection(), CString("LONG/LAT"));
    ExpectMesh(*m, kMixed, 8.25, 54.5, 0.01, 0.005);
    const CTemporalDef& axis = *m->DefaultTemporalDef();
    EXPECT_EQ(axis.kind, CTemporalDef::NonEquidistantCalendar);
    EXPECT_EQ(axis.count, 4);
    EXPECT_EQ(axis.startDate.Format("%Y-%m-%d %H:%M:%S"), CString("2001-01-01 00:00:00"));
    EXPECT_EQ(axis.timeUnit, qtyUSecond);
    // The axis is not equidistant, so the time of each step is read from the file in seconds: step
    // 2 lies 1800 s after the start.
    EXPECT_EQ(m->Bridge()->ReadTimestepValue(2), 1800.0);
    CSmartPtr<AData> data;
    // At t = 3 the undefined face would be face 4, which is beyond the three faces, so all three
    // faces are defined.
    ExpectFaceValues(Values(*m, 1, 3, &data), 3, 3);
    EXPECT_EQ(data->Timestep().Format("%Y-%m-%d %H:%M:%S"), CString("2001-01-01 01:00:00"));
    EXPECT_EQ(Values(*m, 2, 1)[3], NodeValue(1, 3));
}

TEST_F(UgridBridge, TakesTheCrsFromWktAndDaysSinceADate) {
    CSmartPtr<CTidewell> m = Open("wkt_only_offset64.nc");
    ASSERT_TRUE(m);
    // A WKT CRS is kept verbatim, so Projection begins with the WKT text itself.
    EXPECT_EQ(m->DefaultSpatialDef()->Projection().str().rfind("PROJCS[\"WGS 84 / UTM zone 32N\"", 0), 0u);
    const CTemporalDef& axis = *m->DefaultTemporalDef();
    EXPECT_EQ(axis.kind, CTemporalDef::EquidistantCalendar);
    EXPECT_EQ(axis.startDate.Format("%Y-%m-%d %H:%M"), CString("2026-01-01 12:00"));
    EXPECT_DOUBLE_EQ(axis.span.GetTotalDays(), 0.5);
    ExpectFaceValues(Values(*m, 1, 1), 1, 3);
}

TEST_F(UgridBridge, ReadsAFlatCdf5FileWithoutTimeAsOneTimestep) {
    CSmartPtr<CTidewell> m = Open("flat_cdf5.nc");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->DefaultSpatialDef()->Projection(), CString("NON-UTM"));
    ExpectMesh(*m, kTriangles, 512300, 6123400, 100, 50);
    // A file with no time dimension gets an Undefined axis with a count of 1, so its single field
    // is read as timestep 0.
    EXPECT_EQ(m->DefaultTemporalDef()->kind, CTemporalDef::Undefined);
    EXPECT_EQ(m->DefaultTemporalDef()->count, 1);
    ASSERT_EQ(m->ItemDefs()->Count(), 1);
    ExpectFaceValues(Values(*m, 1, 0), 0, 4);
    // An empty notes list means every variable became an item.
    EXPECT_TRUE(m->Bridge()->Notes().empty());
}

TEST_F(UgridBridge, ReadsAnXarrayDatasetWithNanFillValues) {
    CSmartPtr<CTidewell> m = Open("xarray.nc");
    ASSERT_TRUE(m);
    const CTemporalDef& axis = *m->DefaultTemporalDef();
    EXPECT_EQ(axis.kind, CTemporalDef::NonEquidistantCalendar); // 06:00, 06:30, 08:00
    EXPECT_EQ(axis.timeUnit, qtyUMinute);
    // The steps lie 0, 30 and 120 minutes after the start, so the unit is minutes and step 2 reads
    // 120.
    EXPECT_EQ(m->Bridge()->ReadTimestepValue(2), 120.0);
    const CItemDef& depth = *(*m->ItemDefs())[0];
    EXPECT_EQ(depth.Name(), CString("water depth"));
    EXPECT_EQ(depth.QTYUnit(), qtyUCentimetre);
    EXPECT_EQ(static_cast<float>(depth.UndefValue()), NC_FILL_FLOAT); // NaN is no value to compare with
    // Each of the three timesteps follows the face rule over four faces; at t = 2 face 3 is
    // undefined.
    for (int t = 0; t < 3; ++t) ExpectFaceValues(Values(*m, 1, t), t, 4);
    // Doubles as floats; one that a float cannot hold is undefined.
    const std::vector<double> energy = Values(*m, 2, 1);
    ASSERT_EQ(energy.size(), 4u);
    EXPECT_EQ(energy[0], 0.5);
    EXPECT_TRUE(std::isnan(energy[1]));
    EXPECT_EQ(energy[3], 3.5);
}

// A file with two meshes: the first two-dimensional one unless the "Mesh"
// option names another; each comes with its own items only.
TEST_F(UgridBridge, OpensTheMeshThatTheOptionNames) {
    // Without the option, the first two-dimensional mesh is opened, together with only its own
    // item.
    CSmartPtr<CTidewell> first = Open("two_meshes.nc");
    ASSERT_TRUE(first);
    ExpectMesh(*first, kMixed, 512300, 6123400, 100, 50);
    ASSERT_EQ(first->ItemDefs()->Count(), 1);
    EXPECT_EQ((*first->ItemDefs())[0]->Name(), CString("water level"));

    // The bridge is built directly so the Mesh option can be set before Open.
    CSmartPtr<CTidewell> manager = new CTidewell();
    CUgridBridge* bridge = new CUgridBridge(manager.get());
    bridge->SetOption("Mesh", "fine");
    ASSERT_TRUE(bridge->Open(CString(File("two_meshes.nc"))).IsSuccess()) << bridge->LastError().GetString();
    // The "fine" mesh uses four triangles, with every node lying 1000 further along x.
    ExpectMesh(*manager, kTriangles, 513300, 6123400, 100, 50);
    ASSERT_EQ(manager->ItemDefs()->Count(), 1);
    EXPECT_EQ((*manager->ItemDefs())[0]->Name(), CString("fine water level"));
    // The script writes the first mesh's values plus 10 (its fill value -999
    // too, which is no fill value of this variable).
    const std::vector<double> values = Values(*manager, 1, 1);
    ASSERT_EQ(values.size(), kTriangles.size());
    // Face 2 at t = 1 holds -999 + 10 = -989. That is not this variable's fill value, so it comes
    // back as a number. Every other face is FaceValue(1, f) + 10; for example, face 0 is 1.5 + 10
    // = 11.5.
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(values[static_cast<std::size_t>(f)], f == 2 ? -989.0 : FaceValue(1, f) + 10.0) << "face " << f;
}

TEST_F(UgridBridge, RefusesWhatItCannotReadNamingTheVariable) {
    const struct {
        const char* file;
        const char* mesh;
        const char* reason;
    } cases[] = {
        {"network1d.nc", "", "variable 'mesh2d' is a mesh topology of dimension 1; only two-dimensional meshes"},
        {"no_connectivity.nc", "", "mesh topology 'mesh2d' has no face_node_connectivity"},
        {"calendar360.nc", "", "time variable 'time' has calendar '360_day'; only the standard calendar"},
        {"relative_time.nc", "", "time variable 'time' has units 'hours', not 'seconds|minutes|hours|days since DATE'"},
        {"bad_node.nc", "", "face_node_connectivity 'mesh2d_face_nodes': face 2 names node 6, not a node of the mesh"},
        {"pentagon.nc", "", "'mesh2d_face_nodes': face 1 has more than 4 corners"},
        {"not_netcdf.nc", "", "not a netCDF file"},
        {"utm_netcdf4.nc", "mesh1d", "no mesh topology 'mesh1d' (the file has 'mesh2d')"},
        {"two_meshes.nc", "coarse", "no mesh topology 'coarse' (the file has 'mesh2d', 'fine')"},
    };
    // Each case uses a fresh manager and bridge, with the Mesh option empty unless the case names
    // a mesh.
    for (const auto& c : cases) {
        CSmartPtr<CTidewell> manager = new CTidewell();
        CUgridBridge* bridge = new CUgridBridge(manager.get());
        bridge->SetOption("Mesh", c.mesh);
        EXPECT_FALSE(bridge->Open(CString(File(c.file))).IsSuccess()) << c.file;
        const std::string why = bridge->LastError().str();
        // Every reason starts with the file's path and contains the case's text, and after a
        // failed Open the bridge must not be left open.
        EXPECT_EQ(why.rfind(File(c.file) + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_FALSE(bridge->IsOpen());
    }
}

TEST_F(UgridBridge, IsReadOnly) {
    CSmartPtr<CTidewell> m = Open("flat_cdf5.nc");
    ASSERT_TRUE(m);
    CSmartPtr<AData> data = m->Bridge()->AllocateItemData(1);
    ASSERT_TRUE(data);
    // Allocating data still works, but writing and saving fail, and the failed Save must not leave
    // a file behind.
    EXPECT_FALSE(m->Bridge()->WriteItemTimestep(1, 0, data).IsSuccess());
    EXPECT_FALSE(m->Bridge()->Save(CString(File("copy.nc"))).IsSuccess());
    EXPECT_NE(m->Bridge()->LastError().str().find("read only (convert to .rvxu to write)"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(File("copy.nc")));
}

TEST(CfTimeUnits, ParsesUnitsAndDatesAsCfWritesThem) {
    const struct {
        const char* text;
        int unit;
        const char* date; // UTC, empty when refused
    } cases[] = {
        {"seconds since 1970-01-01 00:00:00", qtyUSecond, "1970-01-01 00:00:00.000"},
        {"hours since 2026-3-4", qtyUHour, "2026-03-04 00:00:00.000"},
        {"minutes since 2026-03-14T06:30:15.5Z", qtyUMinute, "2026-03-14 06:30:15.500"},
        {"days since 2000-01-01 1:2", qtyUDay, "2000-01-01 01:02:00.000"},
        {"Seconds Since 2001-01-01 00:00:00 UTC", qtyUSecond, "2001-01-01 00:00:00.000"},
        {"hours since 2001-01-01 02:00:00 +02:00", qtyUHour, "2001-01-01 00:00:00.000"},
        {"hours since 2001-01-01 00:00:00 -0130", qtyUHour, "2001-01-01 01:30:00.000"},
        {"hours", 0, ""},
        {"fortnights since 2001-01-01", 0, ""},
        {"hours since 2001-13-01", 0, ""},
        {"hours since 2001-02-30", 0, ""},
        {"hours since 2001-01-01 00:00:00 tomorrow", 0, ""},
        {"hours since ", 0, ""},
    };
    // A unit of 0 in the table marks text that must be refused; for those cases only the return
    // value is checked.
    for (const auto& c : cases) {
        CfTimeUnits parsed;
        const bool ok = ParseCfTimeUnits(c.text, parsed);
        EXPECT_EQ(ok, c.unit != 0) << c.text;
        if (!ok) continue;
        EXPECT_EQ(parsed.unit, c.unit) << c.text;
        // The date is converted to UTC: "02:00:00 +02:00" becomes 00:00 and "00:00:00 -0130"
        // becomes 01:30.
        EXPECT_EQ(parsed.reference.Format("%Y-%m-%d %H:%M:%S.%L"), CString(c.date)) << c.text;
    }
    // An empty calendar counts as standard; a named non-standard calendar does not.
    EXPECT_TRUE(IsStandardCalendar("proleptic_gregorian"));
    EXPECT_TRUE(IsStandardCalendar(""));
    EXPECT_FALSE(IsStandardCalendar("noleap"));
}

} // namespace
