// CRvxuBridge: files created from definitions (values on elements, on nodes,
// layered), written, saved, reopened and read back equal; read-only files;
// timesteps beyond the end; validation; undo marks; temporary files.
#include "bridges/rvx/CRVXReader.h"
#include "bridges/rvx/CRVXUReader.h"
#include "support/KillWhenReady.h"
#include "support/RvxuTestSupport.h"

#include "strata/strata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// The value that item `item` holds at timestep t on position i; position t is
// undefined, so every timestep has one undefined value in another place.
float ValueAt(int item, int t, int i) { return 100.0f * item + 10.0f * t + 0.5f * i + 0.25f; }
// Exercises CRvxuBridge on meshes through CRvxuSession. Files are created from flat or layered
// meshes, filled with the ValueAt pattern via Fill, saved, reopened and checked with ExpectValues.
// Further tests cover exact double coordinates, older float coordinates, node ids, reads past the
// last timestep, read-only and edited files, validation of layered files, and the working
// directory of a killed process. The RvxuMarks fixture watches the reader's cache directory, whose
// file names show at which mark level each write lives, while AddMark, PopMark and RestoreMark
// undo layers. The last tests cover values and coordinates that do not fit a float or are not
// finite.
bool UndefinedAt(int t, int i) { return i == t; }

// At the undefined position the data's own undefined value is stored with the flag set, so the
// number there is the item's undefined value. Elsewhere, for example, ValueAt(1, 5, 2) = 100 + 50
// + 1 + 0.25 = 151.25.
void Fill(AData& data, int item, int t) {
    CSmartPtr<AValueIterator> it = data.GetValueIterator(false);
    for (int i = 0; it->next(); ++i) {
        VornVariant v(ValueAt(item, t, i));
        if (UndefinedAt(t, i)) v = data.UndefValue(), v.SetUndef();
        it->value(v);
    }
}

// Checks both the flag and the number, so a wrong value or a wrongly flagged one fails with item,
// timestep and position named.
void ExpectValues(AData& data, int item, int t) {
    const std::vector<VornVariant> values = Values(data);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << item << " timestep " << t << " value " << i);
        if (UndefinedAt(t, static_cast<int>(i))) {
            EXPECT_TRUE(values[i].IsUndef());
        } else {
            EXPECT_FALSE(values[i].IsUndef());
            EXPECT_EQ(static_cast<float>(values[i]), ValueAt(item, t, static_cast<int>(i)));
        }
    }
}

// dataType is the option given to Create; 2002 gives values on nodes and other types values on
// elements. layered picks LayeredMesh over FlatMesh. axisKind is the time-axis kind passed to
// SetupAxis.
struct SCase {
    const char* name;
    int dataType;
    bool layered;
    int axisKind;
};
void PrintTo(const SCase& c, std::ostream* out) { *out << c.name; }

class RvxuRoundTrip : public testing::TestWithParam<SCase> {};

TEST_P(RvxuRoundTrip, CreatedFileReadsBackEqual) {
    const SCase& c = GetParam();
    CPrivateTmp tmp;
    const std::string path = tmp.File(std::string(c.name) + ".rvxu");
    constexpr int kSteps = 3;
    {
        CRvxuSession s;
        s.Define(c.layered ? LayeredMesh() : FlatMesh(), {{"Water level", qtyIWaterLevel}, {"Speed", qtyICurrentSpeed}},
                 VornVariant(-999.0f));
        SetupAxis(*s.manager->DefaultTemporalDef(), c.axisKind, 0);
        // Creates the file with the given data type through the session helper.
        s.Create(c.dataType);
        CSmartPtr<CItemDefinitions> items = s.manager->ItemDefs();
        // A layered file gets the z coordinate as its first item.
        ASSERT_EQ(items->Count(), c.layered ? 3 : 2);
        // In a layered file item 1 is the z coordinate, which this loop does not write directly.
        const int first = c.layered ? 2 : 1;
        for (int t = 0; t < kSteps; ++t) {
            s.bridge->WriteTimestepValue(t, 3600.0 * t);
            for (int item = first; item <= items->Count(); ++item) {
                CSmartPtr<AData> data = s.bridge->AllocateItemData(item);
                ASSERT_TRUE(data);
                Fill(*data, item, t);
                // Each node's z is scaled by 1 + t, so a node at -4 stands at -12 at timestep 2.
                // The reads below check these heights.
                if (c.layered) // the columns stretch with time
                    for (CSmartPtr<ANode>& node : *dynamic_cast<CFEMData&>(*data).Nodes())
                        node->Coordinate()->z *= 1.0 + t;
                ASSERT_TRUE((*items)[item - 1]->WriteTimestep(t, data).IsSuccess());
            }
        }
        // Three written timesteps grow the axis to a count of 3.
        EXPECT_EQ(s.manager->DefaultTemporalDef()->count, kSteps);
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
        EXPECT_TRUE(s.bridge->Close().IsSuccess());
    }
    EXPECT_EQ(tmp.TmpEntries(), 0);
    EXPECT_EQ(tmp.SaveLeftovers(), 0);

    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    EXPECT_EQ(r.manager->FileDef()->Title(), "Estuary run");
    EXPECT_EQ(r.manager->FileDef()->Description(), "Hydrodynamics");
    // The reopened file must report the same DataType it was created with.
    EXPECT_EQ(r.bridge->GetOption("DataType").ToInt(), c.dataType);

    const CTemporalDef& t = *r.manager->DefaultTemporalDef();
    CTemporalDef expected;
    SetupAxis(expected, c.axisKind, kSteps);
    EXPECT_EQ(t.kind, expected.kind);
    EXPECT_EQ(t.count, kSteps);
    // Unlike the grid test, the time unit and whether a fixed start date exists are compared too.
    EXPECT_EQ(t.timeUnit, expected.timeUnit);
    EXPECT_NEAR(double(t.span), double(expected.span), 1e-12);
    EXPECT_EQ(t.HasFixedStartDate(), expected.HasFixedStartDate());
    if (t.HasFixedStartDate()) {
        EXPECT_EQ(double(t.startDate), double(expected.startDate));
    }

    CSmartPtr<CSpatialDef> spatial = r.manager->DefaultSpatialDef();
    CSmartPtr<CFEMInfo> mesh = spatial->FEMInfo();
    CSmartPtr<CFEMInfo> original = c.layered ? LayeredMesh() : FlatMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(spatial->Projection(), "UTM-32");
    // A layered mesh reads back as three-dimensional, a flat one as two-dimensional.
    EXPECT_EQ(spatial->NumDim(), c.layered ? 3 : 2);
    EXPECT_EQ(mesh->NumLayers(), original->NumLayers());
    ASSERT_EQ(mesh->NumNodes(), original->NumNodes());
    ASSERT_EQ(mesh->NumElements(), original->NumElements());
    // Node coordinates and codes must come back bit for bit as doubles.
    for (int n = 0; n < mesh->NumNodes(); ++n) {
        const CNodeDescription a = mesh->Node(n), b = original->Node(n);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        EXPECT_EQ(a.code, b.code);
    }
    for (int e = 0; e < mesh->NumElements(); ++e) {
        // Each element must list the same node indices in the same order.
        EXPECT_TRUE(std::ranges::equal(mesh->ElementNodes()[e], original->ElementNodes()[e])) << "element " << e;
        EXPECT_EQ(mesh->Elements()[e].code, original->Elements()[e].code);
    }

    CSmartPtr<CItemDefinitions> items = r.manager->ItemDefs();
    ASSERT_EQ(items->Count(), c.layered ? 3 : 2);
    const int first = c.layered ? 2 : 1;
    if (c.layered) {
        // The geometry item carries values on nodes whatever the data type.
        EXPECT_EQ((*items)[0]->QTYType(), qtyIItemGeometry3D);
        EXPECT_EQ((*items)[0]->DataCarrier(), EDataCarrier::Nodes);
    }
    EXPECT_EQ((*items)[first - 1]->Name(), "Water level");
    EXPECT_EQ((*items)[first]->QTYType(), qtyICurrentSpeed);
    EXPECT_EQ((*items)[first]->QTYUnit(), qtyUMetre);
    EXPECT_EQ(static_cast<float>((*items)[first]->UndefValue()), -999.0f);
    // Data type 2002 puts values on nodes; the other data types used here put them on elements.
    const EDataCarrier carrier = c.dataType == 2002 ? EDataCarrier::Nodes : EDataCarrier::Elements;
    EXPECT_EQ((*items)[first]->DataCarrier(), carrier);

    CSmartPtr<AData> reused; // refilled by every read, as a loop over timesteps does
    for (int step = 0; step < kSteps; ++step) {
        for (int item = first; item <= items->Count(); ++item) {
            // Reads through the item definition into the reused object, then through r.Read into
            // new data; both must agree.
            ASSERT_TRUE((*items)[item - 1]->ReadTimestep(step, &reused).IsSuccess());
            EXPECT_EQ(reused->DataCarrier(), carrier);
            ExpectValues(*reused, item, step);
            CSmartPtr<AData> fresh = r.Read(item, step);
            ExpectValues(*fresh, item, step);
            if (c.layered) {
                // Every read moves the nodes to the heights of its timestep.
                const CFEMData& fem = dynamic_cast<CFEMData&>(*fresh);
                // For example, a node at -2 must be at -6 at step 2.
                for (int n = 0; n < fem.NumNodes(); ++n)
                    EXPECT_EQ((*fem.Nodes())[n]->GetCoordinate().z, original->Node(static_cast<int>(n)).z * (1.0 + step));
                // The mesh's lowest node starts at -4, so the box minimum is -4, -8, -12 over the
                // three steps.
                EXPECT_EQ(fem.BoundingRect().Min().z, -4.0 * (1.0 + step));
            }
        }
        EXPECT_EQ(r.bridge->ReadTimestepValue(step), 3600.0 * step);
    }
    if (c.layered) {
        CSmartPtr<AData> z;
        // Timestep 2 yields the z values on nodes, so node 3 is at its original height times 1 +
        // 2.
        ASSERT_TRUE(r.bridge->ReadSpatialTimestep(2, &z).IsSuccess());
        EXPECT_EQ(z->DataCarrier(), EDataCarrier::Nodes);
        EXPECT_EQ(static_cast<float>(Values(*z)[3]), static_cast<float>(original->Node(static_cast<int>(3)).z * 3.0));
    } else {
        CSmartPtr<AData> z;
        // A flat mesh has no spatial timestep, and the call returns NotSupported severity instead
        // of succeeding.
        EXPECT_EQ(r.bridge->ReadSpatialTimestep(0, &z).severity, CTWError::SeverityNotSupported);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RvxuRoundTrip,
                         testing::Values(SCase{"elements_eq_calendar", 2001, false, 3},
                                         SCase{"nodes_eq_relative", 2002, false, 1},
                                         SCase{"layered_neq_calendar", 2001, true, 4},
                                         SCase{"layered_nodes_neq_relative", 2002, true, 2},
                                         SCase{"elements_undefined_axis", 2001, false, 0}),
                         [](const testing::TestParamInfo<SCase>& p) { return std::string(p.param.name); });

// Writes a flat 2001 file of `steps` timesteps of one item "Level".
void WriteFlatFile(const std::string& path, int steps, CSmartPtr<CFEMInfo> mesh = FlatMesh()) {
    // The item is Level with undefined value 1e-35, a calendar axis kind and data type 2001.
    // Timestep t holds pattern t, which later tests call the file's own values.
    CRvxuSession s;
    s.Define(mesh, {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
    SetupAxis(*s.manager->DefaultTemporalDef(), 3, 0);
    s.Create(2001);
    CSmartPtr<CItemDef> item = (*s.manager->ItemDefs())[0];
    for (int t = 0; t < steps; ++t) {
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        Fill(*data, 1, t);
        ASSERT_TRUE(item->WriteTimestep(t, data).IsSuccess());
    }
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
}

// A session killed with values in its cache leaves its working directory in
// TMPDIR; the next bridge made there removes it.
TEST(RvxuBridge, AKilledSessionsWorkingDirectoryIsReclaimed) {
    CPrivateTmp tmp;
    // The lambda runs in a child process whose pid is returned. A memory bound of 0 sends the
    // cached statics to files before ready is signalled.
    const pid_t child = KillWhenReady([](const auto& ready) {
        CRvxuSession s;
        s.Define(FlatMesh(), {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
        SetupAxis(*s.manager->DefaultTemporalDef(), 3, 0);
        s.bridge->Reader()->SetMemoryBound(0); // the cached values on file
        s.Create(2001);
        ready();
    });
    ASSERT_GT(child, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp.Tmp())) left.push_back(entry.path().filename());
    ASSERT_EQ(left.size(), 1u);
    // The only entry left in TMPDIR is the child's directory, whose name starts with tw_, the
    // child's pid and an underscore.
    EXPECT_TRUE(left[0].starts_with("tw_" + std::to_string(child) + "_")) << left[0];
    EXPECT_GT(tmp.TmpEntries(), 1); // the cached static items

    {
        CRvxuSession later;
        // Constructing a new session removes the child's directory, leaving only its own empty
        // one. That one goes when the session is destroyed.
        EXPECT_EQ(tmp.TmpEntries(), 1); // its own, empty
    }
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

TEST(RvxuBridge, UtmMeshSurvivesARoundTripExactly) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("utm.rvxu");
    CSmartPtr<CFEMInfo> mesh = FlatMesh(512345.678, 6012345.987);
    // Coordinates around 512345.678 and 6012345.987 round to float steps of a quarter or half
    // metre, so the exact comparison below needs doubles on file.
    WriteFlatFile(path, 1, mesh);
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    CSmartPtr<CFEMInfo> read = r.manager->DefaultSpatialDef()->FEMInfo();
    ASSERT_EQ(read->NumNodes(), mesh->NumNodes());
    for (int n = 0; n < mesh->NumNodes(); ++n) {
        EXPECT_EQ(read->Node(static_cast<int>(n)).x, mesh->Node(static_cast<int>(n)).x);
        EXPECT_EQ(read->Node(static_cast<int>(n)).y, mesh->Node(static_cast<int>(n)).y);
        // Single precision would be off by up to half a metre here.
        EXPECT_NE(static_cast<double>(static_cast<float>(mesh->Node(static_cast<int>(n)).y)), mesh->Node(static_cast<int>(n)).y);
    }
}

// A definition that cannot be read fails the open with its reason, and the
// file is closed again, instead of the failure being dropped.
TEST(RvxuBridge, AFailedDefinitionReadFailsTheOpen) {
    // Overrides the item-definition read to fail with a fixed message. Open must pass that message
    // on and leave both bridge and reader closed.
    struct CItemsFail : CRvxuBridge {
        using CRvxuBridge::CRvxuBridge;
        CTWError ReadItemDefinitions(CSmartPtr<CItemDefinitions>*) override {
            m_lastError = "broken.rvxu: the items cannot be read";
            return CTWError::Failure();
        }
    };
    CPrivateTmp tmp;
    const std::string path = tmp.File("flat.rvxu");
    WriteFlatFile(path, 1);
    CSmartPtr<CTidewell> manager = new CTidewell();
    CItemsFail* bridge = new CItemsFail(manager.get());
    EXPECT_FALSE(bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ(bridge->LastError(), "broken.rvxu: the items cannot be read");
    EXPECT_FALSE(bridge->IsOpen());
    EXPECT_EQ(bridge->Reader()->State(), CRVXReader::StateClosed);
}

TEST(RvxuBridge, SinglePrecisionCoordinatesStillRead) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("float.rvxu");
    CRvxuSession s;
    s.Define(FlatMesh(1000.1, 2000.2), {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
    SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
    s.bridge->SetOption("DataType", 2001);
    ASSERT_TRUE(s.bridge->Create().IsSuccess());
    // Files of older writers keep the coordinates as floats.
    for (int i = 1; i <= 3; ++i) s.bridge->Reader()->StaticItems()[i]->dataType = 1;
    CSmartPtr<AData> mesh;
    // The mesh is read and written back so its coordinates go out under the float data type just
    // set.
    ASSERT_TRUE(s.bridge->ReadBathymetry(&mesh).IsSuccess());
    s.bridge->WriteBathymetry(mesh);
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();

    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    CSmartPtr<CFEMInfo> read = r.manager->DefaultSpatialDef()->FEMInfo();
    CSmartPtr<CFEMInfo> original = FlatMesh(1000.1, 2000.2);
    for (int n = 0; n < read->NumNodes(); ++n) {
        // The expected coordinate is the float rounding of the original, because 1000.1 and 2000.2
        // are not exact in float.
        EXPECT_EQ(read->Node(static_cast<int>(n)).x, static_cast<double>(static_cast<float>(original->Node(static_cast<int>(n)).x)));
        EXPECT_EQ(read->Node(static_cast<int>(n)).y, static_cast<double>(static_cast<float>(original->Node(static_cast<int>(n)).y)));
    }
}

TEST(RvxuBridge, NodeIdsOutOfOrderStillFindTheirNodes) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("ids.rvxu");
    CRvxuSession s;
    s.Define(FlatMesh(0.0, 0.0), {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
    SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
    s.bridge->SetOption("DataType", 2001);
    ASSERT_TRUE(s.bridge->Create().IsSuccess());
    CSmartPtr<AData> mesh;
    ASSERT_TRUE(s.bridge->ReadBathymetry(&mesh).IsSuccess());
    // Ids in reverse and sparse: the file lists element nodes by id.
    std::vector<CSmartPtr<ANode>>& nodes = *static_cast<CFEMData*>(mesh.get())->Nodes();
    const int count = static_cast<int>(nodes.size());
    // The first node gets id 10 * count + 7 and the last gets 17, so the ids fall and skip values.
    for (int n = 0; n < count; ++n) nodes[static_cast<std::size_t>(n)]->Id(10 * (count - n) + 7);
    s.bridge->WriteBathymetry(mesh);
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();

    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    CSmartPtr<CFEMInfo> read = r.manager->DefaultSpatialDef()->FEMInfo();
    CSmartPtr<CFEMInfo> original = FlatMesh(0.0, 0.0);
    ASSERT_EQ(read->NumElements(), original->NumElements());
    for (int e = 0; e < read->NumElements(); ++e) {
        const auto& got = read->ElementNodes()[static_cast<std::size_t>(e)];
        const auto& want = original->ElementNodes()[static_cast<std::size_t>(e)];
        // The reopened element node lists must equal the original positions, so ids written out of
        // order are mapped back to the same nodes.
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), std::vector<int>(want.begin(), want.end())) << e;
    }
}

TEST(RvxuBridge, TimestepBeyondTheEndReadsAsUndefined) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("short.rvxu");
    // Only two timesteps are written, and timestep 7 is read below.
    WriteFlatFile(path, 2);
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ(r.manager->DefaultTemporalDef()->count, 2);
    CSmartPtr<AData> data = r.Read(1, 7);
    ASSERT_TRUE(data);
    const std::vector<VornVariant> values = Values(*data);
    // A flat mesh with values on elements has 4 values. All of them must be flagged undefined and
    // hold the item's 1e-35.
    ASSERT_EQ(values.size(), 4u);
    for (const VornVariant& v : values) {
        EXPECT_TRUE(v.IsUndef());
        EXPECT_EQ(static_cast<float>(v), 1e-35f);
    }
}

TEST(RvxuBridge, ReadOnlyFileSavesOnlyUnderANewName) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("locked.rvxu"), copy = tmp.File("copy.rvxu");
    WriteFlatFile(path, 1);
    // Mode 0444 makes the file read-only for the opening session.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    {
        CRvxuSession r;
        ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
        EXPECT_EQ(r.bridge->Reader()->State(), CRVXReader::StateReadOnly);
        CSmartPtr<AData> data = r.Read(1, 0);
        // Data read from timestep 0 is refilled with pattern 5 and written at timestep 1,
        // extending the axis to 2.
        Fill(*data, 1, 5);
        ASSERT_TRUE((*r.manager->ItemDefs())[0]->WriteTimestep(1, data).IsSuccess());
        try {
            // Saving under its own name throws a C string rather than returning an error.
            r.bridge->Save(CString(path));
            ADD_FAILURE() << "saving a read-only file under its name did not throw";
        } catch (const char* message) {
            EXPECT_STREQ(message, "Can not save. Reader is readonly");
        }
        ASSERT_TRUE(r.bridge->Save(CString(copy)).IsSuccess()) << r.bridge->LastError().GetString();
        // After saving under a new name the bridge points at the copy and can edit it.
        EXPECT_EQ(r.bridge->Reader()->State(), CRVXReader::StateEdit);
        EXPECT_EQ(r.bridge->FileName(), CString(copy));
    }
    CRvxuSession original;
    ASSERT_TRUE(original.bridge->Open(CString(path)).IsSuccess());
    // The read-only original still has one timestep; the copy has both.
    EXPECT_EQ(original.manager->DefaultTemporalDef()->count, 1);
    CRvxuSession copied;
    ASSERT_TRUE(copied.bridge->Open(CString(copy)).IsSuccess());
    EXPECT_EQ(copied.bridge->Reader()->State(), CRVXReader::StateEdit);
    EXPECT_EQ(copied.manager->DefaultTemporalDef()->count, 2);
    ExpectValues(*copied.Read(1, 0), 1, 0);
    ExpectValues(*copied.Read(1, 1), 1, 5);
}

TEST(RvxuBridge, EditedFileSavedUnderItsNameKeepsOldAndNewValues) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("edit.rvxu");
    WriteFlatFile(path, 2);
    {
        CRvxuSession e;
        ASSERT_TRUE(e.bridge->Open(CString(path)).IsSuccess());
        EXPECT_EQ(e.bridge->Reader()->State(), CRVXReader::StateEdit);
        CSmartPtr<CItemDef> item = (*e.manager->ItemDefs())[0];
        item->Name("Level renamed");
        CSmartPtr<AData> data = e.bridge->AllocateItemData(1);
        Fill(*data, 1, 9);
        ASSERT_TRUE(item->WriteTimestep(1, data).IsSuccess());
        // Writing at timestep 3 grows the axis to 4 and leaves timestep 2 unwritten.
        ASSERT_TRUE(item->WriteTimestep(3, data).IsSuccess()); // past the end, leaving timestep 2 out
        ASSERT_TRUE(e.bridge->Save(CString(path)).IsSuccess()) << e.bridge->LastError().GetString();
        EXPECT_EQ(tmp.SaveLeftovers(), 0);
    }
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ((*r.manager->ItemDefs())[0]->Name(), "Level renamed");
    // Reopening shows the new name, 4 timesteps, undefined values at step 2, and pattern 9 at
    // steps 1 and 3.
    EXPECT_EQ(r.manager->DefaultTemporalDef()->count, 4);
    ExpectValues(*r.Read(1, 0), 1, 0);
    ExpectValues(*r.Read(1, 1), 1, 9);
    for (const VornVariant& v : Values(*r.Read(1, 2))) EXPECT_TRUE(v.IsUndef());
    ExpectValues(*r.Read(1, 3), 1, 9);
}

TEST(RvxuBridge, LayeredFileWithoutZCoordinateFailsValidation) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("layered.rvxu");
    {
        CRvxuSession s;
        s.Define(LayeredMesh(), {{"Salinity", qtyIWaterLevel}}, VornVariant(1e-35f));
        SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
        s.Create(2001);
        ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    }
    // Another writer's file: the first item is something else.
    rvxHeader* header = nullptr;
    rvxFile* file = nullptr;
    // The file is changed directly through the strata C functions, so the bridge's own checks on
    // writing never see it. The header is destroyed after the file is closed.
    ASSERT_EQ(rvxFileEdit(path.c_str(), &header, &file), 0);
    ASSERT_EQ(rvxSetItemInfo(rvxItemD(header, 1), qtyIWaterLevel, "Level", qtyUMetre, 1), 0);
    ASSERT_EQ(rvxFileClose(header, file), 0);
    rvxHeaderDestroy(header);

    CRvxuSession r;
    const CTWError e = r.bridge->Open(CString(path));
    // The layered check fails at the bridge level with code 1, and the file does not stay open.
    EXPECT_EQ(e.source, CTWError::SourceTidewell);
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(r.bridge->LastError().str().find(
                  "Illegal 3D FEM data file. First item must be of type 'qtyIItemGeometry3D'"),
              std::string::npos);
    EXPECT_FALSE(r.bridge->IsOpen());
    CString message;
    // Validate gives the same reason as plain text.
    EXPECT_FALSE(r.bridge->Validate(message));
    EXPECT_EQ(message, "Illegal 3D FEM data file. First item must be of type 'qtyIItemGeometry3D'");
}

TEST(RvxuBridge, MissingFileAndNonRvxFileFailWithStrataStatus) {
    CPrivateTmp tmp;
    CRvxuSession r;
    CTWError e = r.bridge->Open(CString(tmp.File("none.rvxu")));
    // A missing file fails with a strata status equal to kNoFile.
    EXPECT_EQ(e.source, CTWError::SourceStrata);
    EXPECT_EQ(e.code, CRVXReader::kNoFile);
    const std::string text = tmp.File("text.rvxu");
    FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("not a netCDF file\n", f);
    std::fclose(f);
    // Text that is not netCDF also fails with a non-zero strata status, and the message names the
    // file.
    e = r.bridge->Open(CString(text));
    EXPECT_EQ(e.source, CTWError::SourceStrata);
    EXPECT_NE(e.code, 0);
    EXPECT_NE(r.bridge->LastError().str().find("text.rvxu"), std::string::npos) << r.bridge->LastError().GetString();
}

// ---- marks ----

class RvxuMarks : public testing::Test {
protected:
    // Writes a four-timestep file and opens it in the fixture's session.
    void SetUp() override {
        WriteFlatFile(path, 4);
        ASSERT_TRUE(s.bridge->Open(CString(path)).IsSuccess());
        item = (*s.manager->ItemDefs())[0];
        // Every written value in the cache and on file, where the layers can be seen.
        s.bridge->Reader()->SetWriteThrough(false);
        s.bridge->Reader()->SetMemoryBound(0);
    }
    void Write(int t, int pattern) {
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        Fill(*data, 1, pattern);
        ASSERT_TRUE(item->WriteTimestep(t, data).IsSuccess());
    }
    // Names are sorted so that comparisons do not depend on directory order.
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(s.bridge->Reader()->TempDirectory().str()))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }

    // tmp is declared before path, so it is constructed first and path can be taken from it.
    CPrivateTmp tmp;
    std::string path = tmp.File("marks.rvxu");
    CRvxuSession s;
    CSmartPtr<CItemDef> item;
};

// Before any mark, a second write to the same timestep replaces the cache file. Names read as
// dyn_, item, timestep and level, as the expectations in these tests show.
TEST_F(RvxuMarks, WritingTwiceBeforeAnyMarkKeepsOneFile) {
    Write(3, 20);
    Write(3, 21);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"dyn_1_3.0"});
    ExpectValues(*s.Read(1, 3), 1, 21);
}

TEST_F(RvxuMarks, PopMarkDiscardsWritesSinceTheNewestMark) {
    Write(3, 20);
    // AddMark returns the new mark's index, 0 for the first.
    EXPECT_EQ(s.bridge->AddMark("first"), 0);
    Write(3, 30);
    // The write after the mark lands in a file of level 1 beside the level-0 one, and a header.0
    // file appears.
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"dyn_1_3.0", "dyn_1_3.1", "header.0"}));
    ExpectValues(*s.Read(1, 3), 1, 30);
    // PopMark drops the files written since the newest mark, so the read returns pattern 20.
    s.bridge->PopMark();
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"dyn_1_3.0", "header.0"}));
    ExpectValues(*s.Read(1, 3), 1, 20);
    ASSERT_EQ(s.bridge->MarkRestoreInfo()->Count(), 1); // the mark itself stays
    EXPECT_EQ(s.bridge->MarkRestoreInfo()->marks[0]->Name(), "first");
}

TEST_F(RvxuMarks, RestoreMarkMinusOneEqualsPopMark) {
    Write(1, 20);
    s.bridge->AddMark("a");
    Write(1, 30);
    // RestoreMark(-1) undoes the writes after the newest mark, as PopMark does.
    s.bridge->RestoreMark(-1);
    ExpectValues(*s.Read(1, 1), 1, 20);
    EXPECT_EQ(s.bridge->MarkRestoreInfo()->Count(), 1);
    // An index beyond the existing marks changes nothing.
    s.bridge->RestoreMark(5); // beyond the marks: ignored
    EXPECT_EQ(s.bridge->MarkRestoreInfo()->Count(), 1);
}

// Mesh statics written after a mark go with it: the depths read from the
// cache while the mark stands, from the file once it is undone, through both
// the buffer and the straight read.
TEST_F(RvxuMarks, ABathymetryWrittenAfterAMarkIsUndoneWithIt) {
    CSmartPtr<AData> mesh;
    ASSERT_TRUE(s.bridge->ReadBathymetry(&mesh).IsSuccess());
    std::vector<CSmartPtr<ANode>>& nodes = *static_cast<CFEMData*>(mesh.get())->Nodes();
    const CCoordinate first = nodes[0]->GetCoordinate();
    const int count = static_cast<int>(nodes.size());
    EXPECT_EQ(s.bridge->AddMark("depths"), 0);
    nodes[0]->Coordinate(CCoordinate(first.x, first.y, -99.5));
    ASSERT_TRUE(s.bridge->WriteBathymetry(mesh).IsSuccess()) << s.bridge->LastError().GetString();
    // The depths go into a static file of level 1, sta_4_0.1.
    EXPECT_TRUE(std::ranges::count(CacheFiles(), std::string("sta_4_0.1")) == 1);

    CRVXReader& reader = *s.bridge->Reader();
    const auto depthOfFirstNode = [&] {
        int n = 0;
        // n receives the number of values read, which must equal the node count.
        const CRVXBuffer buffered = reader.ReadStaticItem(CRVXUReader::NodeZ, n);
        std::vector<double> straight(static_cast<std::size_t>(count));
        EXPECT_TRUE(reader.ReadStaticValues(CRVXUReader::NodeZ, 2, straight.data(), count));
        // Asking for values of type 1 fails, while type 2 succeeds.
        EXPECT_FALSE(reader.ReadStaticValues(CRVXUReader::NodeZ, 1, straight.data(), count)); // not floats
        EXPECT_EQ(n, count);
        EXPECT_EQ(buffered.At(0), straight[0]);
        return straight[0];
    };
    EXPECT_EQ(depthOfFirstNode(), -99.5);
    // Restoring mark 0 drops the level-1 depths, so both read paths return the file's depth again.
    s.bridge->RestoreMark(0);
    EXPECT_EQ(depthOfFirstNode(), first.z);
}

TEST_F(RvxuMarks, UndoAcrossSeveralLevels) {
    // Level 0: timestep 0 changed; then each mark changes another thing.
    Write(0, 40);
    EXPECT_EQ(s.bridge->AddMark("a"), 0);
    Write(1, 41);
    item->UndefValue(VornVariant(-5.0f));
    // The second mark gets index 1 and the third index 2, so RestoreMark(i) leaves i + 1 marks.
    EXPECT_EQ(s.bridge->AddMark("b"), 1);
    Write(0, 42);
    Write(4, 43); // extends the axis to 5 timesteps
    EXPECT_EQ(s.manager->DefaultTemporalDef()->count, 5);
    EXPECT_EQ(s.bridge->AddMark("c"), 2);
    Write(1, 44);

    // Undoes the writes after mark b: timestep 0 returns to 40 and the axis to 4 timesteps.
    // Timestep 1 and the undefined value of -5, both set before b, remain.
    s.bridge->RestoreMark(1);
    ASSERT_EQ(s.bridge->MarkRestoreInfo()->Count(), 2);
    ExpectValues(*s.Read(1, 0), 1, 40);
    ExpectValues(*s.Read(1, 1), 1, 41);
    EXPECT_EQ(s.manager->DefaultTemporalDef()->count, 4);
    EXPECT_EQ(static_cast<float>(item->UndefValue()), -5.0f);

    // Undoing to mark a also drops timestep 1's pattern 41 and the -5 undefined value.
    s.bridge->RestoreMark(0);
    ASSERT_EQ(s.bridge->MarkRestoreInfo()->Count(), 1);
    ExpectValues(*s.Read(1, 0), 1, 40);
    ExpectValues(*s.Read(1, 1), 1, 1); // the file's own values
    EXPECT_EQ(static_cast<float>(item->UndefValue()), 1e-35f);

    // Saving after the undo writes what is left.
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess());
    s.bridge->Close();
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ(r.manager->DefaultTemporalDef()->count, 4);
    ExpectValues(*r.Read(1, 0), 1, 40);
    ExpectValues(*r.Read(1, 1), 1, 1);
}

TEST_F(RvxuMarks, ValuesHeldInMemoryFollowTheMarksAndGoOnFileBeyondTheBound) {
    CSmartPtr<CRVXReader> reader = s.bridge->Reader();
    Write(3, 70); // on file, as the bound is 0
    // One float per element, so with the flat mesh's 4 elements bytes is 16 and the bound is 32.
    const std::size_t bytes = 4 * static_cast<std::size_t>(s.bridge->AllocateItemData(1)->NumElements());
    reader->SetMemoryBound(2 * bytes);
    // Written again, held: the file of the earlier values goes.
    Write(3, 71);
    Write(0, 72);
    // Both timesteps are held in memory, and the earlier file for timestep 3 is gone.
    EXPECT_EQ(reader->HeldBytes(), 2 * bytes);
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
    ExpectValues(*s.Read(1, 3), 1, 71);

    EXPECT_EQ(s.bridge->AddMark("a"), 0);
    Write(1, 73); // beyond the bound: on file, at the mark's level
    Write(3, 74); // held values of level 0 stay held
    // With the bound reached, both writes after the mark go to files at level 1, while level 0's
    // held values stay in memory.
    EXPECT_EQ(CacheFiles(), (std::vector<std::string>{"dyn_1_1.1", "dyn_1_3.1", "header.0"}));
    ExpectValues(*s.Read(1, 1), 1, 73);
    ExpectValues(*s.Read(1, 3), 1, 74);
    s.bridge->PopMark();
    // PopMark removes the level-1 files, bringing back the held 71 and the file's own pattern 1.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{"header.0"});
    ExpectValues(*s.Read(1, 3), 1, 71);
    ExpectValues(*s.Read(1, 1), 1, 1); // the file's own values

    // A held level above a held level, dropped by the undo.
    reader->SetMemoryBound(4 * bytes);
    // With room for 4, this write after the still-standing mark is held on top of the two level-0
    // values.
    Write(0, 75);
    EXPECT_EQ(reader->HeldBytes(), 3 * bytes);
    s.bridge->PopMark();
    // The undo drops only the upper held level, so 72 is read again.
    EXPECT_EQ(reader->HeldBytes(), 2 * bytes);
    ExpectValues(*s.Read(1, 0), 1, 72);

    // Saving writes the held values into the file.
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    s.bridge->Close();
    // Close releases every held byte, after the save has written them into the file.
    EXPECT_EQ(reader->HeldBytes(), 0u);
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
    ExpectValues(*r.Read(1, 0), 1, 72);
    ExpectValues(*r.Read(1, 1), 1, 1);
    ExpectValues(*r.Read(1, 3), 1, 71);
}

TEST_F(RvxuMarks, NothingIsLeftInTmpdirAfterCloseAndDestruction) {
    Write(2, 50);
    s.bridge->AddMark("a");
    Write(2, 51);
    EXPECT_GT(tmp.TmpEntries(), 1);
    ASSERT_TRUE(s.bridge->Close().IsSuccess());
    // Close empties the cache but leaves the reader's directory until the reader is released.
    EXPECT_EQ(tmp.TmpEntries(), 1); // the reader's empty directory, until it goes
    s.manager = nullptr;            // releases bridge and reader
    EXPECT_EQ(tmp.TmpEntries(), 0);
}

// ---- writing straight into the file ----

// Without a mark a timestep goes straight into the working copy of the file,
// never into the cache; a mark set later layers on top of it and its undo
// brings those values back. The file on disk changes only with the save.
TEST(RvxuBridge, WritesBeforeAnyMarkGoIntoTheFileAndOutliveAnUndo) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("through.rvxu");
    WriteFlatFile(path, 4);
    // Unlike the RvxuMarks fixture, SetWriteThrough is not called here.
    CRvxuSession s;
    ASSERT_TRUE(s.bridge->Open(CString(path)).IsSuccess());
    CSmartPtr<CItemDef> item = (*s.manager->ItemDefs())[0];
    const auto write = [&](int t, int pattern) {
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        Fill(*data, 1, pattern);
        ASSERT_TRUE(item->WriteTimestep(t, data).IsSuccess()) << s.bridge->LastError().GetString();
    };
    const fs::path cache(s.bridge->Reader()->TempDirectory().str());
    write(1, 20);
    write(4, 21); // the next timestep: appended
    // Neither the cache directory nor memory holds anything after the writes without a mark.
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_EQ(s.bridge->Reader()->HeldBytes(), 0u);

    EXPECT_EQ(s.bridge->AddMark("a"), 0);
    write(1, 30);
    write(5, 31);
    ExpectValues(*s.Read(1, 1), 1, 30);
    // PopMark brings back 20 and 21 from the working copy and returns the axis to 5 timesteps,
    // undoing the sixth that write(5) added.
    s.bridge->PopMark();
    ExpectValues(*s.Read(1, 1), 1, 20);
    ExpectValues(*s.Read(1, 4), 1, 21);
    EXPECT_EQ(s.manager->DefaultTemporalDef()->count, 5);
    {
        CRvxuSession before;
        ASSERT_TRUE(before.bridge->Open(CString(path)).IsSuccess());
        // Before the save, the file on disk still has 4 timesteps and its own values.
        EXPECT_EQ(before.manager->DefaultTemporalDef()->count, 4);
        ExpectValues(*before.Read(1, 1), 1, 1);
    }
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    EXPECT_EQ(tmp.SaveLeftovers(), 0);
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess());
    EXPECT_EQ(r.manager->DefaultTemporalDef()->count, 5);
    ExpectValues(*r.Read(1, 1), 1, 20);
    // Timestep 2 was never written, so it keeps the file's pattern 2.
    ExpectValues(*r.Read(1, 2), 1, 2);
    ExpectValues(*r.Read(1, 4), 1, 21);
}

// What went straight into the file is saved under a new name only (the
// file it came from stays), or dropped by closing without a save; a save
// that fails keeps it for the next one and leaves nothing beside its target.
TEST(RvxuBridge, WritesInTheFileGoToTheSavedNameOrAwayWithoutASave) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("source.rvxu"), copy = tmp.File("copy.rvxu");
    WriteFlatFile(path, 2);
    const auto edit = [&](CRvxuSession& s) {
        ASSERT_TRUE(s.bridge->Open(CString(path)).IsSuccess());
        CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
        Fill(*data, 1, 40);
        ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(0, data).IsSuccess());
        // Writing at timestep 2 extends the two-step file to 3.
        ASSERT_TRUE((*s.manager->ItemDefs())[0]->WriteTimestep(2, data).IsSuccess());
    };
    {
        CRvxuSession s;
        edit(s);
        // Closing without a save must drop the working copy.
        ASSERT_TRUE(s.bridge->Close().IsSuccess());
        EXPECT_EQ(tmp.SaveLeftovers(), 0);
    }
    {
        CRvxuSession s;
        edit(s);
        const std::string nowhere = tmp.File("missing/copy.rvxu");
        const CTWError failed = s.bridge->Save(CString(nowhere));
        EXPECT_FALSE(failed.IsSuccess());
        EXPECT_NE(s.bridge->LastError().str().find("missing"), std::string::npos) << s.bridge->LastError().GetString();
        EXPECT_FALSE(fs::exists(tmp.Files() / "missing"));
        // The failed save creates no directory and keeps exactly the working copy, whose values
        // stay readable.
        EXPECT_EQ(tmp.SaveLeftovers(), 1); // the working copy, kept for the next save
        ExpectValues(*s.Read(1, 2), 1, 40);
        ASSERT_TRUE(s.bridge->Save(CString(copy)).IsSuccess()) << s.bridge->LastError().GetString();
        EXPECT_EQ(s.bridge->FileName(), CString(copy));
        // The successful save to copy consumes the working copy and points the bridge at the new
        // name.
        EXPECT_EQ(tmp.SaveLeftovers(), 0);
    }
    EXPECT_EQ(tmp.TmpEntries(), 0);
    CRvxuSession original, copied;
    ASSERT_TRUE(original.bridge->Open(CString(path)).IsSuccess());
    // The source keeps 2 timesteps and its own values; the copy holds 3, with pattern 40 at steps
    // 0 and 2.
    EXPECT_EQ(original.manager->DefaultTemporalDef()->count, 2);
    ExpectValues(*original.Read(1, 0), 1, 0);
    ASSERT_TRUE(copied.bridge->Open(CString(copy)).IsSuccess());
    EXPECT_EQ(copied.manager->DefaultTemporalDef()->count, 3);
    ExpectValues(*copied.Read(1, 0), 1, 40);
    ExpectValues(*copied.Read(1, 1), 1, 1);
    ExpectValues(*copied.Read(1, 2), 1, 40);
}

} // namespace

// ---- values a file cannot hold ----

// Element 2 of a float item gets 1e300, which would become infinity: the
// write fails naming it and nothing reaches the cache. NaN is a float value
// like any other and comes back as NaN (defined, as it equals no undefined
// value). A value marked undefined is written as the undefined value, whatever
// number it holds.
TEST(RvxuBridge, ValueBeyondFloatIsRefusedNaNIsKeptAndUndefinedIsWrittenUndefined) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("range.rvxu");
    CRvxuSession s;
    s.Define(FlatMesh(), {{"Level", qtyIWaterLevel}}, VornVariant(1e-35f));
    SetupAxis(*s.manager->DefaultTemporalDef(), 1, 0);
    s.bridge->FileName(CString(path));
    s.Create(2001);
    CSmartPtr<CItemDef> item = (*s.manager->ItemDefs())[0];
    CSmartPtr<AData> data = s.bridge->AllocateItemData(1);
    Fill(*data, 1, 0);
    // Records the bytes held before the write, which belong to the mesh.
    const std::size_t held = s.bridge->Reader()->HeldBytes(); // the mesh
    (*static_cast<CFEMData*>(data.get())->Elements())[1]->Value(VornVariant(1e300));
    // Position 1 (element 2 in the message) holds 1e300. The write must fail without adding a dyn_
    // file or held bytes.
    EXPECT_FALSE(s.bridge->WriteItemTimestep(1, 0, data).IsSuccess());
    EXPECT_EQ(s.bridge->LastError().str(),
              path + ": item 'Level' cannot take 1e+300 at element 2 of timestep 0, beyond the range of a float");
    for (const auto& entry : fs::directory_iterator(s.bridge->Reader()->TempDirectory().str()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("dyn_")) << entry.path();
    EXPECT_EQ(s.bridge->Reader()->HeldBytes(), held);

    (*static_cast<CFEMData*>(data.get())->Elements())[1]->Value(VornVariant(std::nan("")));
    VornVariant marked(7.5f);
    marked.SetUndef();
    (*static_cast<CFEMData*>(data.get())->Elements())[2]->Value(marked);
    // NaN at position 1 and a flagged 7.5 at position 2 are now accepted.
    ASSERT_TRUE(s.bridge->WriteItemTimestep(1, 0, data).IsSuccess()) << s.bridge->LastError().GetString();
    ASSERT_TRUE(s.bridge->Save(CString(path)).IsSuccess()) << s.bridge->LastError().GetString();
    CRvxuSession r;
    ASSERT_TRUE(r.bridge->Open(CString(path)).IsSuccess()) << r.bridge->LastError().GetString();
    const std::vector<VornVariant> values = Values(*r.Read(1, 0));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_FALSE(values[1].IsUndef());
    EXPECT_TRUE(std::isnan(static_cast<double>(values[1])));
    EXPECT_TRUE(values[0].IsUndef()); // position t of timestep t, as Fill made it
    EXPECT_TRUE(values[2].IsUndef());
    // Position 3 holds ValueAt(1, 0, 3) = 100 + 1.5 + 0.25 = 101.75.
    EXPECT_EQ(static_cast<float>(values[3]), ValueAt(1, 0, 3));
}

TEST(RvxuBridge, UndefinedValueBeyondFloatAndNaNCoordinatesAreRefused) {
    CPrivateTmp tmp;
    const std::string path = tmp.File("refused.rvxu");
    {
        CRvxuSession s;
        s.Define(FlatMesh(), {{"Level", qtyIWaterLevel}}, VornVariant(-1e300));
        s.bridge->FileName(CString(path));
        // An undefined value of -1e300 fails Create before any file is written.
        EXPECT_FALSE(s.bridge->Create().IsSuccess());
        EXPECT_EQ(s.bridge->LastError().str(),
                  path + ": item 'Level' has undefined value -1e+300, beyond the range of a float");
    }
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        CSmartPtr<CFEMInfo> flat = FlatMesh();
        std::vector<CCoordinate> points;
        for (int n = 0; n < flat->NumNodes(); ++n) points.push_back(flat->NodeCoordinate(n));
        // Node index 2, reported as node 3, gets a y that is not finite.
        points[2].y = bad;
        CRvxuSession s;
        s.Define(MakeMesh(points, {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}}, 21, 0), {{"Level", qtyIWaterLevel}},
                 VornVariant(1e-35f));
        s.bridge->FileName(CString(path));
        // Create succeeds, and the coordinate is only refused when the mesh is written.
        ASSERT_TRUE(s.bridge->Create().IsSuccess()) << s.bridge->LastError().GetString();
        CSmartPtr<AData> mesh;
        ASSERT_TRUE(s.bridge->ReadBathymetry(&mesh).IsSuccess());
        EXPECT_FALSE(s.bridge->WriteBathymetry(mesh).IsSuccess());
        EXPECT_EQ(s.bridge->LastError().str(), path + ": node 3 has y coordinate " + (std::isnan(bad) ? "nan" : "inf") +
                                                   ", not a finite coordinate");
        // The refused write leaves nothing in the cache directory.
        EXPECT_TRUE(fs::is_empty(s.bridge->Reader()->TempDirectory().str()));
    }
    // No case saved, so no file exists at path.
    EXPECT_FALSE(fs::exists(path));
}
