// CRVXUReader and the rvxu bridge on files that cannot be a mesh: each case
// breaks one thing in an otherwise good file, and opening it must fail with
// a reason that names the file, the field and the value, leaving the reader
// closed.
#include "support/RvxuTestSupport.h"

#include "bridges/rvx/CRVXUReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <netcdf.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Tweak = std::function<void(CRvxuSession&)>;

// Creates a file on `mesh` (values on elements, one item), lets `tweak`
// change what Create made, and saves it.
void WriteMesh(const std::string& path, CSmartPtr<CFEMInfo> mesh, const Tweak& tweak) {
    // The file has one Level item with delete value 1e-35f. The tweak runs after Create(2001) has
    // stored the static items and before the save, so whatever it stores replaces Create's version
    // in the file.
    CRvxuSession s;
    s.Define(mesh, {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
    s.Create(2001);
    if (tweak) tweak(s);
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
}

// The values of static item `item` of FlatMesh as Create stores them.
std::vector<float> FlatStatic(int item) {
    // Rebuilds what Create stores, so a tweak can change one value and keep the rest valid. Ids,
    // codes and node counts are taken as they are; element node lists are flattened in element
    // order.
    CSmartPtr<CFEMInfo> mesh = FlatMesh();
    std::vector<float> v;
    switch (item) {
    case CRVXUReader::NodeId:
        for (int n = 0; n < mesh->NumNodes(); ++n) v.push_back(static_cast<float>(mesh->NodeId(n)));
        break;
    case CRVXUReader::NodeCode:
        for (int n = 0; n < mesh->NumNodes(); ++n) v.push_back(static_cast<float>(mesh->NodeCode(n)));
        break;
    case CRVXUReader::ElementCode:
        for (const CElementDescription& e : mesh->Elements()) v.push_back(static_cast<float>(e.code));
        break;
    case CRVXUReader::ElementNodeCount:
        for (std::size_t e = 0; e < mesh->Elements().size(); ++e)
            v.push_back(static_cast<float>(mesh->ElementNodes()[e].size()));
        break;
    case CRVXUReader::ElementNodes:
        for (std::size_t e = 0; e < mesh->Elements().size(); ++e)
            for (int n : mesh->ElementNodes()[e]) v.push_back(static_cast<float>(n + 1));
        break;
    default: break;
    }
    return v;
}

// Static item `item` stored as floats, with `value` at position `at` (from 0).
Tweak FloatStatic(int item, int at, float value) {
    // Positions in the reasons count from 1, so at = 3 is reported as position 4. Items are
    // numbered from 1 while StaticItems() is indexed from 0, hence item - 1. For example,
    // 2147483648 is one past the largest int, and 2.5 is a fraction.
    return [=](CRvxuSession& s) {
        std::vector<float> values = FlatStatic(item);
        values[static_cast<std::size_t>(at)] = value;
        // These helpers use 1 for float items and 2 for double items. The type is set before
        // StoreStaticItem so the values given are stored at that type.
        s.bridge->Reader()->StaticItems()[static_cast<std::size_t>(item - 1)]->dataType = 1;
        s.bridge->Reader()->StoreStaticItem(item, values.data());
    };
}

// Static item `item` (a coordinate) stored as doubles, with `value` at
// position `at` (from 0).
Tweak CoordinateStatic(int item, int at, double value) {
    return [=](CRvxuSession& s) {
        std::vector<double> values;
        CSmartPtr<CFEMInfo> mesh = FlatMesh();
        for (int n = 0; n < mesh->NumNodes(); ++n) {
            const CCoordinate c = mesh->NodeCoordinate(n);
            // Any item other than NodeX and NodeY takes z.
            values.push_back(item == CRVXUReader::NodeX ? c.x : item == CRVXUReader::NodeY ? c.y : c.z);
        }
        values[static_cast<std::size_t>(at)] = value;
        s.bridge->Reader()->StaticItems()[static_cast<std::size_t>(item - 1)]->dataType = 2;
        s.bridge->Reader()->StoreStaticItem(item, values.data());
    };
}

std::vector<CCoordinate> Points(CSmartPtr<CFEMInfo> mesh) {
    std::vector<CCoordinate> points;
    for (int n = 0; n < mesh->NumNodes(); ++n) points.push_back(mesh->NodeCoordinate(n));
    return points;
}

// FlatMesh with element `e` (from 0) made of `nodes`.
CSmartPtr<CFEMInfo> FlatWith(std::size_t e, std::vector<int> nodes) {
    // These are the four triangles over FlatMesh's six points. Replacing one cell with a list of
    // another length keeps the points and element code 21 but gives that element a node count no
    // flat mesh has.
    std::vector<std::vector<int>> cells = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}};
    cells[e] = std::move(nodes);
    return MakeMesh(Points(FlatMesh()), cells, 21, 0);
}

// LayeredMesh with `layers` layers and element `e` (from 0) made of `nodes`
// (none: the prisms as they are).
CSmartPtr<CFEMInfo> LayeredWith(int layers, std::size_t e = 0, std::vector<int> nodes = {}) {
    // Copies each prism's node list, replaces one when nodes are given, and rebuilds with code 32
    // and the given layer count. LayeredWith(2000000000) keeps the 12 nodes and 4 elements but
    // claims a layer count they cannot make.
    CSmartPtr<CFEMInfo> mesh = LayeredMesh();
    std::vector<std::vector<int>> cells;
    for (std::size_t i = 0; i < mesh->Elements().size(); ++i) {
        const auto list = mesh->ElementNodes()[i];
        cells.emplace_back(list.begin(), list.end());
    }
    if (!nodes.empty()) cells[e] = std::move(nodes);
    return MakeMesh(Points(mesh), cells, 32, layers);
}

struct SBroken {
    const char* name;
    Tweak tweak;
    // What the reason says after "PATH: ".
    std::string reason;
    // Most cases break a static item of FlatMesh through the tweak. The Shapes cases instead
    // supply a bad mesh and no tweak.
    std::function<CSmartPtr<CFEMInfo>()> mesh = [] { return FlatMesh(); };
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const SBroken& c, std::ostream* out) { *out << c.name; }

class RvxuBrokenMesh : public testing::TestWithParam<SBroken> {};

// The failure must come from the open itself: SourceTidewell with code 1, the reason behind the
// path, and both the bridge and the reader left closed.
TEST_P(RvxuBrokenMesh, OpenFailsNamingTheFieldAndValue) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("broken.rvxu");
    WriteMesh(path, GetParam().mesh(), GetParam().tweak);
    CRvxuSession r;
    const CTWError e = r.bridge->Open(CString(path));
    EXPECT_EQ(e.source, CTWError::SourceTidewell);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(r.bridge->LastError().str(), path + ": " + GetParam().reason);
    EXPECT_FALSE(r.bridge->IsOpen());
    EXPECT_EQ(r.bridge->Reader()->State(), CRVXReader::StateClosed);
}

// Integer items of other writers stored as floats: NaN, fractions and values
// beyond int are no node codes, ids or counts.
INSTANTIATE_TEST_SUITE_P(
    FloatIntegers, RvxuBrokenMesh,
    testing::Values(
        SBroken{"node_code_nan", FloatStatic(CRVXUReader::NodeCode, 3, kNaN),
                "static item 'node code' has nan at position 4, not an integer that fits an int"},
        SBroken{"node_id_huge", FloatStatic(CRVXUReader::NodeId, 0, 1e20f),
                "static item 'node id' has 1e+20 at position 1, not an integer that fits an int"},
        SBroken{"node_count_fraction", FloatStatic(CRVXUReader::ElementNodeCount, 2, 2.5f),
                "static item '# nodes in elements' has 2.5 at position 3, not an integer that fits an int"},
        SBroken{"connectivity_infinite", FloatStatic(CRVXUReader::ElementNodes, 5, -INFINITY),
                "static item 'indeces of nodes in element' has -inf at position 6, not an integer that fits an "
                "int"},
        SBroken{"element_code_2_pow_31", FloatStatic(CRVXUReader::ElementCode, 1, 2147483648.0f),
                "static item 'element code' has 2147483648 at position 2, not an integer that fits an int"}),
    [](const testing::TestParamInfo<SBroken>& p) { return std::string(p.param.name); });

// Elements, layers and coordinates that no mesh has.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RvxuBrokenMesh,
    testing::Values(
        SBroken{"flat_element_of_1_node", nullptr,
                "static item '# nodes in elements' has 1 at position 2, not 3 or 4 as elements of a flat mesh have",
                [] { return FlatWith(1, {0}); }},
        SBroken{"flat_element_of_2_nodes", nullptr,
                "static item '# nodes in elements' has 2 at position 1, not 3 or 4 as elements of a flat mesh have",
                [] { return FlatWith(0, {0, 1}); }},
        SBroken{"flat_element_of_5_nodes", nullptr,
                "static item '# nodes in elements' has 5 at position 4, not 3 or 4 as elements of a flat mesh have",
                [] { return FlatWith(3, {0, 1, 2, 5, 4}); }},
        SBroken{"layered_element_of_3_nodes", nullptr,
                "static item '# nodes in elements' has 3 at position 2, not 6 or 8 as elements of a layered mesh "
                "have",
                [] { return LayeredWith(2, 1, {0, 3, 6}); }},
        SBroken{"layered_element_of_9_nodes", nullptr,
                "static item '# nodes in elements' has 9 at position 1, not 6 or 8 as elements of a layered mesh "
                "have",
                [] { return LayeredWith(2, 0, {0, 3, 6, 1, 4, 7, 2, 5, 8}); }},
        SBroken{"two_billion_layers", nullptr,
                "custom block 'TARN_FM' gives 2000000000 layers in dimension 3, which 12 nodes and 4 elements "
                "cannot make",
                [] { return LayeredWith(2000000000); }},
        SBroken{"nan_coordinate", CoordinateStatic(CRVXUReader::NodeY, 1, std::nan("")),
                "static item 'y coordinate' has nan at position 2, not a finite coordinate"},
        SBroken{"infinite_depth", CoordinateStatic(CRVXUReader::NodeZ, 5, -INFINITY),
                "static item 'z coordinate' has -inf at position 6, not a finite coordinate"}),
    [](const testing::TestParamInfo<SBroken>& p) { return std::string(p.param.name); });

// The file is saved valid and then edited through netCDF. nc_redef returns it to define mode,
// which adding global attributes requires, and nc_close writes them. A time axis kind of 1 with a
// NaN step must make the open fail and leave the reader closed.
TEST(RvxuReader, NaNTimeStepFailsOpen) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("time.rvxu");
    WriteMesh(path, FlatMesh(), nullptr);
    int nc = -1;
    const double nan = std::nan("");
    ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &nc), NC_NOERR);
    ASSERT_EQ(nc_redef(nc), NC_NOERR);
    const int equidistant = 1;
    ASSERT_EQ(nc_put_att_int(nc, NC_GLOBAL, "tw_time_axis_kind", NC_INT, 1, &equidistant), NC_NOERR);
    ASSERT_EQ(nc_put_att_double(nc, NC_GLOBAL, "tw_time_step", NC_DOUBLE, 1, &nan), NC_NOERR);
    ASSERT_EQ(nc_close(nc), NC_NOERR);
    CRvxuSession r;
    EXPECT_FALSE(r.bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ(r.bridge->LastError().str(), path + ": time axis 'step' is nan, not a positive time");
    EXPECT_EQ(r.bridge->Reader()->State(), CRVXReader::StateClosed);
}

// Each integer item is rewritten as floats with its first value unchanged, so every stored float
// is whole and in range. The opened mesh must then carry the same node codes, element codes and
// node lists as FlatMesh.
TEST(RvxuReader, IntegerItemsStoredAsWholeFloatsStillRead) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("floats.rvxu");
    WriteMesh(path, FlatMesh(), [](CRvxuSession& s) {
        for (int item : {CRVXUReader::NodeId, CRVXUReader::NodeCode, CRVXUReader::ElementCode,
                         CRVXUReader::ElementNodeCount, CRVXUReader::ElementNodes})
            FloatStatic(item, 0, FlatStatic(item)[0])(s);
    });
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    CSmartPtr<CFEMInfo> read = r.manager->DefaultSpatialDef()->FEMInfo(), original = FlatMesh();
    ASSERT_EQ(read->NumElements(), original->NumElements());
    for (int n = 0; n < original->NumNodes(); ++n) EXPECT_EQ(read->Node(static_cast<int>(n)).code, original->Node(static_cast<int>(n)).code);
    for (int e = 0; e < original->NumElements(); ++e) {
        EXPECT_EQ(read->Elements()[e].code, original->Elements()[e].code);
        const auto& got = read->ElementNodes()[static_cast<std::size_t>(e)];
        const auto& want = original->ElementNodes()[static_cast<std::size_t>(e)];
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), std::vector<int>(want.begin(), want.end()));
    }
}

} // namespace
