// CMeshBridge on the fixtures in tests/data/mesh: definitions, bathymetry
// values, write-save-reopen round trips, broken files, temporary files and the
// operations the format does not have.
#include "bridges/mesh/CMeshBridge.h"

#include "foundation/CNotSupportedException.h"
#include "model/CFEMInfo.h"
#include "model/CTestBridge.h"
#include "model/CTidewell.h"
#include "spatial/AElement.h"
#include "spatial/CFEMData.h"
#include "support/FileText.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;
namespace fs = std::filesystem;

namespace {

// A fixture under tests/data/mesh.
std::string MeshFile(const std::string& name) { return Fixture("mesh/" + name); }

// A data manager with a mesh bridge; the manager owns the bridge.
struct COpened {
    // Members are initialized in declaration order, and manager is declared before bridge, so
    // manager.get() already points at the new CTidewell when the bridge is built from it.
    explicit COpened(const std::string& path) : manager(new CTidewell()), bridge(new CMeshBridge(manager.get())) {
        // The Open result is kept rather than asserted, so a case can examine a failed open of a
        // fresh bridge.
        result = bridge->Open(CString(path));
    }
    // On failure the expectation records the bridge's last error and the returned pointer stays
    // empty, so callers that dereference it depend on the read having succeeded.
    CSmartPtr<AData> Read() {
        CSmartPtr<AData> data;
        EXPECT_TRUE(bridge->ReadBathymetry(&data).IsSuccess()) << bridge->LastError().GetString();
        return data;
    }
    CSmartPtr<CTidewell> manager;
    CMeshBridge* bridge;
    CTWError result = CTWError::Failure();
};

// A refused or failed operation comes back as source 0, severity 3, code 1. Operations the format
// lacks give severity 4 and code 0 instead.
void ExpectFailure(const CTWError& e) {
    EXPECT_EQ(e.source, 0);
    EXPECT_EQ(e.severity, 3);
    EXPECT_EQ(e.code, 1);
}

// Values come in node-iterator order, each cast to double so that values of any variant type
// compare as plain numbers.
std::vector<double> NodeValues(AData& data) {
    std::vector<double> values;
    CSmartPtr<ANodeIterator> it = data.GetNodeIterator(false);
    while (it->next()) values.push_back(static_cast<double>(it->value()));
    return values;
}

// Gives one list per element, holding the ids its node iterator reports. For square.mesh these are
// 1-based ({1, 2, 5} for the first element), unlike the 0-based indices that
// CFEMInfo::ElementNodes gives.
std::vector<std::vector<int>> ElementNodeIds(AData& data) {
    std::vector<std::vector<int>> lists;
    CSmartPtr<AElementIterator> it = data.GetElementIterator(false);
    while (it->next()) {
        lists.emplace_back();
        CSmartPtr<ANodeIterator> nodes = it->element()->GetNodeIterator();
        while (nodes->next()) lists.back().push_back(nodes->id());
    }
    return lists;
}

// Open alone sets the file, temporal, spatial and item definitions, before any read is made.
TEST(MeshBridge, OpenSetsTheDefinitions) {
    COpened f(MeshFile("square.mesh"));
    ASSERT_TRUE(f.result.IsSuccess()) << f.bridge->LastError().GetString();
    EXPECT_EQ(f.bridge->OpenState(), ABridge::Opened);
    EXPECT_EQ(f.bridge->FileName().str(), MeshFile("square.mesh"));

    CSmartPtr<CFileDef> file = f.manager->FileDef();
    EXPECT_EQ(file->Name().str(), MeshFile("square.mesh"));
    EXPECT_EQ(file->Title(), "Bathymetry");
    EXPECT_EQ(file->Description(), "Bathymetry");

    CSmartPtr<CTemporalDef> axis = f.manager->DefaultTemporalDef();
    // The axis kind is Undefined, yet it still counts one timestep: the file holds a single field.
    EXPECT_EQ(axis->kind, CTemporalDef::Undefined);
    EXPECT_EQ(axis->count, 1);

    CSmartPtr<CSpatialDef> spatial = f.manager->DefaultSpatialDef();
    EXPECT_EQ(spatial->Projection(), "UTM-32");
    EXPECT_EQ(spatial->QTYUnit(), 1000);
    EXPECT_EQ(spatial->NumDim(), 2);
    CSmartPtr<CFEMInfo> mesh = spatial->FEMInfo();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->NumNodes(), 5);
    EXPECT_EQ(mesh->NumElements(), 4);
    EXPECT_EQ(mesh->NumLayers(), 0);
    // The z range comes from the node values. The lowest, -8, is node 3 and the highest, -4.5, is
    // node 1, as the bathymetry read lists them.
    EXPECT_EQ(mesh->BoundingRect().Min(), CCoordinate(500000, 6100000, -8));
    EXPECT_EQ(mesh->BoundingRect().Max(), CCoordinate(500100, 6100100, -4.5));
    // Element 2 is nodes 2, 3, 5; node 5 is in every element.
    const auto second = mesh->ElementNodes()[1];
    // ElementNodes gives 0-based indices, so nodes 2, 3 and 5 appear as 1, 2 and 4. The
    // connections for index 4 list every element index from 0 to 3.
    EXPECT_EQ(std::vector<int>(second.begin(), second.end()), (std::vector<int>{1, 2, 4}));
    const auto centreUsers = mesh->NodeElementConnections()[4];
    EXPECT_EQ(std::vector<int>(centreUsers.begin(), centreUsers.end()), (std::vector<int>{0, 1, 2, 3}));
    const CElementDescription& e2 = mesh->Elements()[1];
    EXPECT_EQ(e2.id, 2);
    EXPECT_EQ(e2.code, 21);
    // The centre is the mean of the three node coordinates: x = (500100 + 500100 + 500050) / 3 =
    // 500083.33..., and z averages the values of nodes 2, 3 and 5: (-6.1 - 8 - 7.125) / 3 =
    // -7.075.
    EXPECT_DOUBLE_EQ(e2.centre.x, (500100.0 + 500100.0 + 500050.0) / 3);
    EXPECT_DOUBLE_EQ(e2.centre.z, (-6.1 - 8 - 7.125) / 3);
    // The corners are component-wise extremes over the element's nodes: x 500050 comes from node
    // 5, and the z bounds -8 and -6.1 come from nodes 3 and 2.
    EXPECT_EQ(e2.minCorner, CCoordinate(500050, 6100000, -8));
    EXPECT_EQ(e2.maxCorner, CCoordinate(500100, 6100100, -6.1));

    CSmartPtr<CItemDefinitions> items = f.manager->ItemDefs();
    ASSERT_EQ(items->Count(), 1);
    CSmartPtr<CItemDef> item = (*items)[0];
    EXPECT_EQ(item->ItemNo(), 1);
    EXPECT_EQ(item->Name(), "Bathymetry");
    EXPECT_EQ(item->QTYType(), 100187);
    EXPECT_EQ(item->QTYUnit(), 1000);
    EXPECT_EQ(item->DataCarrier(), EDataCarrier::Nodes);
    // The item definition holds the undefined value as a long 10, while the bathymetry data object
    // holds it as a float 10.
    EXPECT_EQ(item->UndefValue().Type(), VornVariant::TypeLong);
    EXPECT_EQ(static_cast<double>(item->UndefValue()), 10.0);
}

TEST(MeshBridge, ReadsWhatRealFilesHold) {
    // No projection: NON-UTM; quadrangles.
    COpened quad(MeshFile("quad.mesh"));
    ASSERT_TRUE(quad.result.IsSuccess()) << quad.bridge->LastError().GetString();
    // A file without a projection gets NON-UTM as its projection text.
    EXPECT_EQ(quad.manager->DefaultSpatialDef()->Projection(), "NON-UTM");
    CSmartPtr<AData> quads = quad.Read();
    // Quadrangles keep all four node ids per element, again 1-based.
    EXPECT_EQ(ElementNodeIds(*quads), (std::vector<std::vector<int>>{{1, 2, 5, 4}, {2, 3, 6, 5}}));

    // CRLF, tabs, trailing blanks, exponents, '+' signs, a projection with
    // spaces, node ids out of order and an element id that is not a position.
    COpened mixed(MeshFile("crlf_tabs.mesh"));
    ASSERT_TRUE(mixed.result.IsSuccess()) << mixed.bridge->LastError().GetString();
    EXPECT_EQ(mixed.manager->DefaultSpatialDef()->Projection(), "+proj=utm +zone=32 +datum=WGS84");
    CSmartPtr<CFEMInfo> mesh = mixed.manager->DefaultSpatialDef()->FEMInfo();
    ASSERT_EQ(mesh->NumNodes(), 3);
    // Nodes are renumbered by their position in the file: the first node line gets index 0 and id
    // 1, whatever id the file wrote for it.
    const CNodeDescription first = mesh->Node(0);
    EXPECT_EQ(first.id, 1); // the file calls it 3
    EXPECT_EQ(first.code, 0);
    // The node's z, 12, is also its bathymetry value, the first of the three values read next.
    EXPECT_EQ(CCoordinate(first.x, first.y, first.z), CCoordinate(150, -0.25, 12));
    EXPECT_EQ(NodeValues(*mixed.Read()), (std::vector<double>{12, -1e-3, -7.75}));
    // Element "70  1 2 3": file ids 1, 2, 3 are on lines 2, 3 and 1.
    const auto nodes = mesh->ElementNodes()[0];
    EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.end()), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(mesh->Elements()[0].id, 1);
    EXPECT_EQ(mesh->Elements()[0].code, 33);
}

TEST(MeshBridge, ReadBathymetryGivesNodeData) {
    COpened f(MeshFile("square.mesh"));
    ASSERT_TRUE(f.result.IsSuccess());
    CSmartPtr<AData> data = f.Read();
    ASSERT_TRUE(data);
    // The read must produce the concrete finite-element data class, not just some AData.
    ASSERT_TRUE(dynamic_cast<CFEMData*>(data.get()));
    EXPECT_EQ(data->DataCarrier(), EDataCarrier::Nodes);
    EXPECT_EQ(data->QTYUnit(), 1000);
    // Bathymetry is read outside any item, so the data object carries item number -1.
    EXPECT_EQ(data->ItemNo(), -1);
    EXPECT_EQ(data->NumLayers(), 0);
    EXPECT_EQ(data->UndefValue().Type(), VornVariant::TypeFloat);
    EXPECT_EQ(static_cast<double>(data->UndefValue()), 10.0);
    // The pointers are the same: data of the opened file shares the manager's spatial definition,
    // unlike the data of another mesh further down.
    EXPECT_EQ(data->SpatialDef().get(), f.manager->DefaultSpatialDef().get());
    EXPECT_EQ(data->BoundingRect().Min(), CCoordinate(500000, 6100000, -8));
    EXPECT_EQ(data->BoundingRect().Max(), CCoordinate(500100, 6100100, -4.5));
    EXPECT_EQ(NodeValues(*data), (std::vector<double>{-4.5, -6.1, -8, -5, -7.125}));
    EXPECT_EQ(ElementNodeIds(*data), (std::vector<std::vector<int>>{{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}}));

    // Through the item, any item and timestep give the same values.
    CSmartPtr<AData> viaItem;
    ASSERT_TRUE((*f.manager->ItemDefs())[0]->ReadTimestep(0, &viaItem).IsSuccess());
    // The item read builds an object of its own instead of handing back the bathymetry object.
    EXPECT_NE(viaItem.get(), data.get());
    EXPECT_EQ(NodeValues(*viaItem), NodeValues(*data));
    // Item number 7 does not exist, yet the allocated object is not blank: it already holds the
    // bathymetry values.
    CSmartPtr<AData> allocated = f.bridge->AllocateItemData(7);
    ASSERT_TRUE(allocated);
    EXPECT_EQ(NodeValues(*allocated), NodeValues(*data));
}

TEST(MeshBridge, WriteSaveAndReopenGiveTheWrittenValues) {
    for (const char* name : {"square.mesh", "quad.mesh"}) {
        SCOPED_TRACE(name);
        CScratchDir dir("mesh_test_");
        COpened f(MeshFile(name));
        ASSERT_TRUE(f.result.IsSuccess());
        // The fixture's text is captured before any write so that it can be checked afterwards for
        // being left untouched.
        const std::string original = ReadText(MeshFile(name));
        CSmartPtr<AData> data = f.Read();
        std::vector<double> expected;
        CSmartPtr<ANodeIterator> it = data->GetNodeIterator(false);
        for (int i = 0; it->next(); ++i) {
            // Values with no short decimal form must come back exactly too.
            const double v = static_cast<double>(it->value()) * 1.1 - 1.0 / (i + 3);
            it->value(v);
            expected.push_back(v);
        }
        // The write goes to a working copy. IsModified becomes true and the next read already
        // returns the written values.
        ASSERT_TRUE(f.bridge->WriteBathymetry(data).IsSuccess()) << f.bridge->LastError().GetString();
        EXPECT_TRUE(f.bridge->IsModified());
        EXPECT_EQ(NodeValues(*f.Read()), expected);
        // The opened file is never written.
        EXPECT_EQ(ReadText(MeshFile(name)), original);

        const fs::path saved = dir / "saved.mesh";
        // Saving under a new path makes that path the bridge's file name.
        ASSERT_TRUE(f.bridge->Save(CString(saved.string())).IsSuccess()) << f.bridge->LastError().GetString();
        EXPECT_EQ(f.bridge->FileName().str(), saved.string());
        // TemporariesIn must report none in the target's directory once the save has finished.
        EXPECT_EQ(TemporariesIn(dir.Path()), 0);

        COpened again(saved.string());
        ASSERT_TRUE(again.result.IsSuccess()) << again.bridge->LastError().GetString();
        CSmartPtr<AData> reread = again.Read();
        EXPECT_EQ(NodeValues(*reread), expected);
        EXPECT_EQ(ElementNodeIds(*reread), ElementNodeIds(*data));
        EXPECT_EQ(again.manager->DefaultSpatialDef()->Projection(), f.manager->DefaultSpatialDef()->Projection());
        // Node coordinates and codes must survive the round trip bit for bit. z is left out here,
        // because the written values are checked through NodeValues above.
        const CFEMInfo& before = *f.manager->DefaultSpatialDef()->FEMInfo();
        const CFEMInfo& after = *again.manager->DefaultSpatialDef()->FEMInfo();
        ASSERT_EQ(after.NumNodes(), before.NumNodes());
        for (int i = 0; i < before.NumNodes(); ++i) {
            EXPECT_EQ(after.Node(i).x, before.Node(i).x);
            EXPECT_EQ(after.Node(i).y, before.Node(i).y);
            EXPECT_EQ(after.Node(i).code, before.Node(i).code);
        }
    }
}

TEST(MeshBridge, SaveBeforeAnyWriteCopiesTheFileByteForByte) {
    CScratchDir dir("mesh_test_");
    COpened f(MeshFile("crlf_tabs.mesh"));
    ASSERT_TRUE(f.result.IsSuccess());
    const fs::path target = dir / "copy.mesh";
    // An existing target is written first, so the check shows that Save replaces it rather than
    // refusing or appending.
    WriteText(target, "an older file, to be replaced\n");
    ASSERT_TRUE(f.bridge->Save(CString(target.string())).IsSuccess()) << f.bridge->LastError().GetString();
    // Nothing was written, so the result must equal the source byte for byte, CRLF line ends, tabs
    // and all.
    EXPECT_EQ(ReadText(target), ReadText(MeshFile("crlf_tabs.mesh")));
    EXPECT_EQ(TemporariesIn(dir.Path()), 0);
}

// A new file name (what the gateway's TWSetFileName gives) names the file to
// save under; reads and the copy still come from the file that was opened,
// whether or not a file of the new name exists.
TEST(MeshBridge, ANewFileNameDoesNotChangeWhatIsReadOrCopied) {
    // The target either does not exist or holds square.mesh, whose five values differ from
    // crlf_tabs, so a read taken from the new name would show.
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists ? "target exists" : "no target");
        CScratchDir dir("mesh_test_");
        COpened f(MeshFile("crlf_tabs.mesh"));
        ASSERT_TRUE(f.result.IsSuccess());
        const fs::path target = dir / "renamed.mesh";
        if (targetExists) fs::copy_file(MeshFile("square.mesh"), target);
        f.bridge->FileName(CString(target.string()));

        CSmartPtr<AData> data;
        ASSERT_TRUE(f.bridge->ReadBathymetry(&data).IsSuccess()) << f.bridge->LastError().GetString();
        ASSERT_TRUE(data);
        // These are the three crlf_tabs values; square.mesh would give five.
        EXPECT_EQ(NodeValues(*data), (std::vector<double>{12, -1e-3, -7.75}));

        // When the target already existed, the copy replaces its square.mesh content.
        ASSERT_TRUE(f.bridge->Save(CString(target.string())).IsSuccess()) << f.bridge->LastError().GetString();
        EXPECT_EQ(ReadText(target), ReadText(MeshFile("crlf_tabs.mesh")));
        EXPECT_EQ(f.bridge->FileName().str(), target.string());
        EXPECT_EQ(NodeValues(*f.Read()), (std::vector<double>{12, -1e-3, -7.75}));
    }
}

// NaN and infinities have no place in a .mesh file: the write is refused,
// naming the node and the value, and the earlier working copy stays.
TEST(MeshBridge, RefusesValuesTheFileCannotHold) {
    CScratchDir dir("mesh_test_");
    COpened f(MeshFile("square.mesh"));
    ASSERT_TRUE(f.result.IsSuccess());
    CSmartPtr<AData> data = f.Read();
    CSmartPtr<ANodeIterator> first = data->GetNodeIterator(false);
    ASSERT_TRUE(first->next());
    // A first good write creates the working copy that the refused writes below must leave in
    // place.
    first->value(1.25);
    ASSERT_TRUE(f.bridge->WriteBathymetry(data).IsSuccess()) << f.bridge->LastError().GetString();
    const std::vector<double> written = NodeValues(*f.Read());

    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        CSmartPtr<ANodeIterator> it = data->GetNodeIterator(false);
        // idx(2) moves to the third node, which the message counts from 1 as node 3.
        ASSERT_TRUE(it->idx(2));
        it->value(bad);
        ExpectFailure(f.bridge->WriteBathymetry(data));
        const std::string why = f.bridge->LastError().str();
        // The message writes the value as nan, inf or -inf.
        const std::string shown = std::isnan(bad) ? "nan" : bad > 0 ? "inf" : "-inf";
        EXPECT_EQ(why, MeshFile("square.mesh") + ": node 3 has the value " + shown + ", which a .mesh file cannot hold");
        // Each refused write leaves the working copy as the good write left it, although the data
        // object itself still holds the bad value.
        EXPECT_EQ(NodeValues(*f.Read()), written);
    }
    const fs::path target = dir / "saved.mesh";
    ASSERT_TRUE(f.bridge->Save(CString(target.string())).IsSuccess());
    COpened saved(target.string());
    ASSERT_TRUE(saved.result.IsSuccess()) << saved.bridge->LastError().GetString();
    // Saving and reopening shows that the refused values never reached the saved file.
    EXPECT_EQ(NodeValues(*saved.Read()), written);
}

TEST(MeshBridge, FailedSaveLeavesTheTargetAlone) {
    CScratchDir dir("mesh_test_");
    const fs::path source = dir / "source.mesh";
    // A private copy is opened so that it can be deleted without touching the fixture.
    fs::copy_file(MeshFile("square.mesh"), source);
    COpened f(source.string());
    ASSERT_TRUE(f.result.IsSuccess());

    const fs::path target = dir / "target.mesh";
    WriteText(target, "the earlier file\n");
    fs::remove(source); // nothing left to copy from
    ExpectFailure(f.bridge->Save(CString(target.string())));
    // The reason names the missing source, the file the copy would have come from.
    EXPECT_NE(f.bridge->LastError().str().find(source.string()), std::string::npos) << f.bridge->LastError().GetString();
    // The failed save leaves the target's earlier content in place, and the bridge keeps its old
    // file name.
    EXPECT_EQ(ReadText(target), "the earlier file\n");
    EXPECT_EQ(TemporariesIn(dir.Path()), 0);
    EXPECT_EQ(f.bridge->FileName().str(), source.string());

    // A target inside a missing directory fails as well, with some reason recorded.
    ExpectFailure(f.bridge->Save(CString((dir / "no_such_dir" / "x.mesh").string())));
    EXPECT_FALSE(f.bridge->LastError().IsEmpty());
}

// Each broken twin fails with (0, 3, 1) and a reason naming the file and what
// was wrong, and leaves the bridge with the file it had open before.
TEST(MeshBridge, RejectsBrokenFiles) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"empty.mesh", "line 1: the file is empty"},
        {"binary.mesh", "line 1: the node count is not a whole number"},
        {"count_not_numeric.mesh", "line 1: the node count is not a whole number"},
        {"count_negative.mesh", "line 1: negative node count -5"},
        {"count_too_large.mesh", "line 7: node line needs 5 numbers"},
        {"node_short.mesh", "line 4: node line needs 5 numbers"},
        {"node_not_numeric.mesh", "line 4: node line holds something other than 5 numbers"},
        {"node_duplicate_id.mesh", "line 4: node id 2 was already given on line 3"},
        {"header_missing.mesh", "line 7: the file ends before the element header"},
        {"header_five_nodes.mesh", "line 7: 5 nodes per element"},
        {"element_count_too_large.mesh", "line 12: the file ends before element 5 of 400000"},
        {"element_too_few_ids.mesh", "line 9: element 2 lists 2 node ids, the header says 3"},
        {"element_id_zero.mesh", "line 9: element 2 names node 0, outside 1 to 5"},
        {"element_id_beyond.mesh", "line 9: element 2 names node 6, outside 1 to 5"},
        {"element_id_unknown.mesh", "line 8: element 1 names node 5, which no node line gives"},
        {"truncated.mesh", "line 10: element 3 lists 1 node id, the header says 3"},
        {"no_such_file.mesh", "cannot open: No such file or directory"},
    };
    // All cases reuse one bridge already holding square.mesh, so each check also proves that the
    // failed open did not replace its state.
    COpened f(MeshFile("square.mesh"));
    ASSERT_TRUE(f.result.IsSuccess());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ExpectFailure(f.bridge->Open(CString(MeshFile(c.file))));
        const std::string why = f.bridge->LastError().str();
        EXPECT_TRUE(why.starts_with(MeshFile(c.file) + ": ")) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(f.bridge->FileName().str(), MeshFile("square.mesh"));
        // After each failed open, the file name, the mesh with its 5 nodes and the readable values
        // are still those of square.mesh.
        EXPECT_EQ(f.manager->DefaultSpatialDef()->FEMInfo()->NumNodes(), 5);
        EXPECT_EQ(NodeValues(*f.Read()).size(), 5u);
    }
    // A fresh bridge stays closed after a failed open, and opens a good file next.
    COpened fresh(MeshFile("truncated.mesh"));
    ExpectFailure(fresh.result);
    EXPECT_FALSE(fresh.bridge->IsOpen());
    EXPECT_TRUE(fresh.bridge->Open(CString(MeshFile("quad.mesh"))).IsSuccess());
}

TEST(MeshBridge, ReadingAFileThatNoLongerParsesFails) {
    CScratchDir dir("mesh_test_");
    const fs::path path = dir / "changing.mesh";
    fs::copy_file(MeshFile("square.mesh"), path);
    COpened f(path.string());
    ASSERT_TRUE(f.result.IsSuccess());
    CSmartPtr<AData> earlier = f.Read();
    // The file is overwritten after the open, so the next read parses the truncated content and
    // fails. The bridge does not serve it from what Open parsed.
    fs::copy_file(MeshFile("truncated.mesh"), path, fs::copy_options::overwrite_existing);

    CSmartPtr<AData> data = earlier;
    ExpectFailure(f.bridge->ReadBathymetry(&data));
    EXPECT_EQ(data.get(), earlier.get()); // the caller's object stays
    // The reason carries the path and the parser's line, just as a failed open does.
    EXPECT_TRUE(f.bridge->LastError().str().starts_with(path.string() + ": line 10")) << f.bridge->LastError().GetString();
    // Allocating item data and reading an item timestep meet the same failing parse: one gives a
    // null object, the other a failure.
    EXPECT_FALSE(f.bridge->AllocateItemData(1));
    ExpectFailure(f.bridge->ReadItemTimestep(1, 0, &data));
}

// A data object of another mesh, written here, reads back with a spatial
// definition of its own: the manager's mesh would not match its nodes.
TEST(MeshBridge, DataOfAnotherMeshReadsBackWithItsOwnMesh) {
    COpened square(MeshFile("square.mesh"));
    COpened quad(MeshFile("quad.mesh"));
    ASSERT_TRUE(square.result.IsSuccess() && quad.result.IsSuccess());
    // quad.mesh data, with its own six nodes, is written to the bridge of square.mesh, which has
    // five, and the write succeeds.
    ASSERT_TRUE(square.bridge->WriteBathymetry(quad.Read()).IsSuccess()) << square.bridge->LastError().GetString();
    CSmartPtr<AData> data = square.Read();
    EXPECT_EQ(NodeValues(*data), (std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5, 6.5}));
    // The spatial definition is a different pointer from the manager's, with six nodes and quad's
    // NON-UTM projection.
    EXPECT_NE(data->SpatialDef().get(), square.manager->DefaultSpatialDef().get());
    EXPECT_EQ(data->SpatialDef()->FEMInfo()->NumNodes(), 6);
    EXPECT_EQ(data->SpatialDef()->Projection(), "NON-UTM");
}

TEST(MeshBridge, NumbersDoNotFollowTheProcessLocale) {
    // Three spellings of a German locale are tried in turn. setlocale returns null for each one
    // not installed, and the test is skipped when none is.
    const char* active = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if ((active = std::setlocale(LC_ALL, name))) break;
    if (!active) GTEST_SKIP() << "no German locale installed (scripts/install-deps.sh installs one)";
    // This confirms that the locale really makes the comma the C decimal point before the test
    // relies on it.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    CScratchDir dir("mesh_test_");
    COpened f(MeshFile("square.mesh"));
    // EXPECT rather than ASSERT from here on lets a failing run still reach the reset to the C
    // locale below.
    EXPECT_TRUE(f.result.IsSuccess());
    CSmartPtr<AData> data = f.Read();
    EXPECT_EQ(NodeValues(*data), (std::vector<double>{-4.5, -6.1, -8, -5, -7.125}));
    EXPECT_TRUE(f.bridge->WriteBathymetry(data).IsSuccess());
    const fs::path saved = dir / "saved.mesh";
    EXPECT_TRUE(f.bridge->Save(CString(saved.string())).IsSuccess());
    // The locale is back to C before the saved text is examined.
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(ReadText(saved).find("-7.125"), std::string::npos) << ReadText(saved);
    // No comma appears anywhere, so the saved numbers did not take the German decimal point.
    EXPECT_EQ(ReadText(saved).find(','), std::string::npos) << ReadText(saved);
}

// The working copy lives in TMPDIR (here a private one) and is gone after
// Close, after a second write replaced it, and after the bridge is destroyed.
TEST(MeshBridge, LeavesNoTemporaryFilesBehind) {
    CScratchDir tmp("mesh_test_");
    // setenv may invalidate the pointer that getenv returned, so its text is copied before TMPDIR
    // is replaced.
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    {
        COpened f(MeshFile("square.mesh"));
        ASSERT_TRUE(f.result.IsSuccess());
        EXPECT_EQ(TemporariesIn(tmp.Path()), 0); // reading needs no working copy
        CSmartPtr<AData> data = f.Read();
        ASSERT_TRUE(f.bridge->WriteBathymetry(data).IsSuccess());
        const std::string first = f.bridge->WorkingCopy().str();
        // The working copy is created in TMPDIR under a name that begins with tw_.
        EXPECT_TRUE(first.starts_with((tmp.Path() / "tw_").string())) << first;
        ASSERT_TRUE(f.bridge->WriteBathymetry(data).IsSuccess());
        // A second write replaces the first working copy rather than adding another, so the count
        // stays at 1.
        EXPECT_FALSE(fs::exists(first));
        EXPECT_EQ(TemporariesIn(tmp.Path()), 1);
        EXPECT_TRUE(f.bridge->Close().IsSuccess());
        // Close removes the working copy and clears both the modified and the open state.
        EXPECT_EQ(TemporariesIn(tmp.Path()), 0);
        EXPECT_FALSE(f.bridge->IsModified());
        EXPECT_FALSE(f.bridge->IsOpen());

        ASSERT_TRUE(f.bridge->Open(CString(MeshFile("square.mesh"))).IsSuccess());
        ASSERT_TRUE(f.bridge->WriteBathymetry(data).IsSuccess());
        // After reopening, a new write creates a fresh working copy, which is left for the
        // destructor to remove.
        EXPECT_EQ(TemporariesIn(tmp.Path()), 1);
    }
    EXPECT_EQ(TemporariesIn(tmp.Path()), 0);
    // TMPDIR is restored, or unset if it had no value before, so later tests see the original
    // environment.
    if (previous)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(MeshBridge, RefusesWhatTheFormatCannotHold) {
    COpened f(MeshFile("square.mesh"));
    ASSERT_TRUE(f.result.IsSuccess());
    CSmartPtr<AData> data = f.Read();

    // Definitions, spatial timesteps and timestep values are not stored.
    CSmartPtr<CItemDefinitions> items;
    CSmartPtr<CFileDef> file;
    CSmartPtr<CSpatialDef> spatial;
    CSmartPtr<CTemporalDef> temporal;
    // A braced initializer evaluates its elements left to right, so the calls run in order while
    // the array is built. Each one must return the not-supported triple.
    const CTWError records[] = {
        f.bridge->ReadItemDefinitions(&items),   f.bridge->WriteItemDefinitions(items),
        f.bridge->ReadFileDefinition(&file),     f.bridge->WriteFileDefinition(file),
        f.bridge->ReadSpatialDefinition(&spatial), f.bridge->WriteSpatialDefinition(spatial),
        f.bridge->ReadTemporalDefinition(&temporal), f.bridge->WriteTemporalDefinition(temporal),
        f.bridge->ReadSpatialTimestep(0, &data), f.bridge->WriteSpatialTimestep(0, data),
        f.bridge->Flush(),                       f.bridge->WriteTimestepValue(0, 1.0),
    };
    for (const CTWError& r : records) {
        EXPECT_EQ(r.source, 0);
        EXPECT_EQ(r.severity, 4);
        EXPECT_EQ(r.code, 0);
    }
    // Timestep values are not stored, and reading one returns 0.0 instead of failing.
    EXPECT_EQ(f.bridge->ReadTimestepValue(0), 0.0);
    EXPECT_TRUE(f.bridge->IsDataValid(*data));
    // An unknown option is signalled by throwing a CString by value.
    EXPECT_THROW(f.bridge->GetOption("FileType"), CString);
    // Create succeeds and leaves the state Opened.
    EXPECT_TRUE(f.bridge->Create().IsSuccess());
    EXPECT_EQ(f.bridge->OpenState(), ABridge::Opened);

    // AllocateSpatialData throws a heap pointer. The catch takes ownership and deletes it after
    // checking the message.
    try {
        f.bridge->AllocateSpatialData();
        ADD_FAILURE() << "no exception";
    } catch (CNotSupportedException* e) {
        EXPECT_FALSE(e->Message().IsEmpty());
        delete e;
    }

    // Only finite-element data, and only to an open file.
    ExpectFailure(f.bridge->WriteBathymetry(new test::CTestData({VornVariant(1.0)})));
    ExpectFailure(f.bridge->WriteItemTimestep(1, 0, new test::CTestData({VornVariant(1.0)})));
    // Neither refused write marks the bridge as modified.
    EXPECT_FALSE(f.bridge->IsModified());
    EXPECT_TRUE(f.bridge->Close().IsSuccess());
    // After Close, both writing and reading fail with the refusal triple.
    ExpectFailure(f.bridge->WriteBathymetry(data));
    ExpectFailure(f.bridge->ReadBathymetry(&data));
}

TEST(MeshBridge, ReadItemTimestepKeepsTheFilters) {
    COpened f(MeshFile("square.mesh"));
    ASSERT_TRUE(f.result.IsSuccess());
    CSmartPtr<AData> data = f.Read();
    // Around the centre node 5 only.
    CPolygon area;
    area.AddPoint(CCoordinate(500040, 6100040));
    area.AddPoint(CCoordinate(500060, 6100040));
    area.AddPoint(CCoordinate(500060, 6100060));
    area.AddPoint(CCoordinate(500040, 6100060));
    CSpatialFilter filter(area);
    data->AddSpatialFilter(filter);
    data->EnableFiltering(true);
    // FilteredNodes lists the 0-based indices of the nodes that pass the filter.
    ASSERT_EQ(data->FilteredNodes(), (std::vector<int>{4}));

    AData* before = data.get();
    // The read replaces the object, yet carries the filter and its enabled flag onto the new one.
    ASSERT_TRUE(f.bridge->ReadItemTimestep(1, 0, &data).IsSuccess());
    EXPECT_NE(data.get(), before);
    EXPECT_TRUE(data->IsFilteringEnabled());
    EXPECT_EQ(data->GetSpatialFilters().size(), 1u);
    EXPECT_EQ(data->FilteredNodes(), (std::vector<int>{4}));
    // The node iterator honours the filter, so only the centre node's -7.125 is walked.
    EXPECT_EQ(NodeValues(*data), (std::vector<double>{-7.125}));

    // With filtering disabled, the flag is carried over as false, while the filter itself and the
    // nodes it selects are kept.
    data->EnableFiltering(false);
    ASSERT_TRUE(f.bridge->ReadItemTimestep(1, 0, &data).IsSuccess());
    EXPECT_FALSE(data->IsFilteringEnabled());
    EXPECT_EQ(data->FilteredNodes(), (std::vector<int>{4}));
}

} // namespace
