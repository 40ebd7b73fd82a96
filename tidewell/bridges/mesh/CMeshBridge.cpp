/*
 * Presents a mesh text file as a single bathymetry item whose values are the nodes' z column. Open
 * and ReadBathymetry parse with CMeshFileParser. WriteBathymetry renders finite-element data with
 * CMeshFileWriter into a new CTempFile in the temporary directory; only once that succeeds does it
 * become the working copy and set m_modified. CurrentFile then prefers the working copy over
 * m_openedFile, so every later read or Save sees the last write. Save copies the current file
 * through CAtomicReplace, and Close and a successful Open delete the working copy. The definition,
 * spatial-timestep and flush calls report not supported, and AllocateSpatialData throws.
 */
#include "bridges/mesh/CMeshBridge.h"

#include "bridges/mesh/CMeshFileParser.h"
#include "bridges/mesh/CMeshFileWriter.h"
#include "foundation/CNotSupportedException.h"
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "runtime/CAtomicReplace.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <vector>

namespace Vorn {

namespace {

// Writer text is flushed to the working copy whenever it reaches 1 MiB, so the text buffer stays
// near that size however large the mesh.
constexpr std::size_t kChunk = std::size_t(1) << 20;

// True when `info` is the mesh that `mesh` describes, node for node (with
// the same coordinates and depths) and element for element, so a data object
// of `mesh` may share it.
bool SameMesh(const CFEMInfo* info, const CMeshContents& mesh) {
    // A layered mesh never matches. Each element's node list must equal the parsed one position
    // for position, and node n must carry id n + 1 and the same code, x, y and z. A single
    // differing depth makes ReadBathymetry build a definition of its own.
    if (!info || info->NumLayers() != 0 || static_cast<std::size_t>(info->NumNodes()) != mesh.NodeCount() ||
        static_cast<std::size_t>(info->NumElements()) != mesh.ElementCount())
        return false;
    const CIndexLists& lists = info->ElementNodes();
    for (std::size_t e = 0; e < mesh.ElementCount(); ++e)
        if (!std::ranges::equal(lists[e], mesh.elementNodes[e])) return false;
    // The data take their node coordinates and depths from the shared mesh.
    const CFEMInfo::CNodeColumns& b = mesh.nodes;
    for (std::size_t n = 0; n < mesh.NodeCount(); ++n) {
        const CNodeDescription a = info->Node(static_cast<int>(n));
        if (a.id != static_cast<int>(n) + 1 || a.code != b.codes[n] || a.x != b.x[n] || a.y != b.y[n] || a.z != b.z[n])
            return false;
    }
    return true;
}

} // namespace

CMeshBridge::CMeshBridge(CTidewell* manager) : ABridge(manager) { SetupOptions(); }

CMeshBridge::~CMeshBridge() = default;

// Keeps the reason for LastError and returns a plain failure; the reading and writing methods
// empty the message before they start.
CTWError CMeshBridge::Fail(CString why) {
    m_lastError = std::move(why);
    return CTWError::Failure();
}

CTWError CMeshBridge::Open(CString fileName) {
    m_lastError.Empty();
    if (!Tidewell()) return Fail(fileName + ": the bridge has no data manager");
    CMeshFileParser parser;
    CMeshContents mesh;
    if (!parser.ParseFile(fileName, mesh)) return Fail(parser.Error());

    // Bridge state changes only after a successful parse. An unsaved working copy from the
    // previously opened file is deleted here.
    m_workingCopy.Remove();
    m_modified = false;
    m_openedFile = fileName;
    FileName(fileName);
    CSmartPtr<CFileDef> file = Tidewell()->FileDef();
    file->Name(fileName);
    CString title("Bathymetry");
    file->Title(title);
    file->Description(title);
    Tidewell()->DefaultTemporalDef()->SetupUndefinedDef(1);
    Tidewell()->DefaultSpatialDef(
        CSpatialDef::CreateFEMDef(mesh.projection, qtyUMetre, mesh.TakeFEMInfo(), Tidewell()));

    CSmartPtr<CItemDefinitions> items = Tidewell()->ItemDefs();
    items->Reset();
    CSmartPtr<CItemDef> item = new CItemDef(Tidewell());
    item->Name("Bathymetry");
    item->QTYType(qtyIBathymetry);
    item->QTYUnit(qtyUMetre);
    item->UndefValue(VornVariant(10L));
    // The bathymetry is read as values on the nodes.
    item->DataCarrier(EDataCarrier::Nodes);
    items->Add(item);

    OpenState(Opened);
    return CTWError::Success();
}

CTWError CMeshBridge::Create() { return CTWError::Success(); }

CTWError CMeshBridge::Save(CString fileName) {
    m_lastError.Empty();
    if (!IsOpen()) return Fail(fileName + ": cannot save, no mesh file is open");
    CAtomicReplace replace;
    CString error;
    // Each step runs only when the one before succeeded, and error holds the message of the first
    // one that failed.
    if (!replace.Begin(fileName, error) || !replace.CopyFrom(CurrentFile(), error) || !replace.Commit(error))
        return Fail(error);
    // The working copy is kept and m_modified stays set, so later reads still parse the working
    // copy, which now matches the saved file.
    m_openedFile = fileName;
    FileName(fileName);
    return CTWError::Success();
}

CTWError CMeshBridge::Close() {
    m_workingCopy.Remove();
    m_modified = false;
    m_openedFile.Empty();
    OpenState(Closed);
    m_lastError.Empty();
    return CTWError::Success();
}

CTWError CMeshBridge::ReadBathymetry(CSmartPtr<AData>* data) {
    m_lastError.Empty();
    if (!data) return Fail("no place to store the bathymetry");
    if (!IsOpen()) return Fail("cannot read the bathymetry: no mesh file is open");
    CMeshFileParser parser;
    CMeshContents mesh;
    // The file is parsed again on each call, so a read after a write returns what was written, not
    // the opened mesh.
    if (!parser.ParseFile(CurrentFile(), mesh))
        return Fail(m_modified ? parser.Error() + " (the working copy of " + FileName() + ")" : parser.Error());

    // The data share the manager's mesh when the file still holds that mesh;
    // otherwise they get a definition of their own, so that their nodes and
    // elements always agree with the connection lists.
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> shared = spatial ? spatial->FEMInfo() : nullptr;
    // Only a differing mesh calls TakeFEMInfo. When the meshes match, the parsed contents are
    // dropped and the manager's definition is shared.
    if (!SameMesh(shared.get(), mesh))
        spatial = CSpatialDef::CreateFEMDef(mesh.projection, qtyUMetre, mesh.TakeFEMInfo(), Tidewell());
    CSmartPtr<CFEMData> fem = new CFEMData(EDataCarrier::Nodes, qtyUMetre, 0, VornVariant(10.0f), -1,
                                           CQzDateTime(0.0), spatial);
    // Depths come from the definition's node z column; when the mesh is shared, SameMesh has shown
    // it equal to the file's values.
    CValueColumn& depths = fem->Column(true);
    for (std::size_t i = 0; i < depths.size(); ++i)
        depths.SetNumber(i, CValueColumn::kDouble, spatial->FEMInfo()->NodeZ(static_cast<int>(i)));
    *data = fem.get();
    return CTWError::Success();
}

CTWError CMeshBridge::WriteBathymetry(CSmartPtr<AData> data) {
    m_lastError.Empty();
    if (OpenState() != Opened) return Fail("cannot write the bathymetry: no mesh file is open");
    CFEMData* fem = dynamic_cast<CFEMData*>(data.get());
    if (!fem) return Fail(FileName() + ": only finite-element data can be written to a mesh file");
    const int n = fem->NumNodes();

    // The file must read back: node ids 1 to N, each once, and every element
    // with the same 3 or 4 nodes named by those ids.
    std::vector<bool> seen(static_cast<std::size_t>(n) + 1, false);
    for (int i = 0; i < n; ++i) {
        const int id = fem->NodeId(i);
        if (id < 1 || id > n || seen[static_cast<std::size_t>(id)])
            return Fail(CString::Formatted("%s: node id %d is outside 1 to %d or not unique", FileName().GetString(),
                                           id, n));
        seen[static_cast<std::size_t>(id)] = true;
    }

    CMeshFileWriter writer;
    CSmartPtr<CSpatialDef> spatial = fem->SpatialDef();
    // An empty projection is written as "NON-UTM", the same text the parser puts in place of a
    // missing one.
    const CString projection = spatial && !spatial->Projection().IsEmpty() ? spatial->Projection() : "NON-UTM";
    writer.Header(n, projection.str());

    CTempFile file;
    CString error;
    // Errors of the working copy name it (in TMPDIR), not the mesh file.
    if (!file.Make(CTempFile::TempDirectory(), error)) return Fail(error);
    // Writes and clears the writer's text once it reaches kChunk, or whatever is left when always
    // is true.
    const auto flush = [&](bool always) {
        if (!always && writer.Text().size() < kChunk) return true;
        const bool ok = file.Write(writer.Text().data(), writer.Text().size(), error);
        writer.Text().clear();
        return ok;
    };

    for (int i = 0; i < n; ++i) {
        const CCoordinate c = fem->NodeCoordinate(i);
        // The node's data value, not its z coordinate, goes in the file's value field.
        if (!writer.Node(fem->NodeId(i), c.x, c.y, static_cast<double>(fem->NodeValue(i)), fem->NodeCode(i)))
            return Fail(FileName() + ": " + writer.Error());
        if (!flush(false)) return Fail(error);
    }
    const int elements = fem->NumElements();
    // The first element sets the nodes per element for the whole file, and a mesh without elements
    // gets 3. An element with another count fails below.
    int perElement = 3;
    if (elements > 0) perElement = static_cast<int>(fem->ElementNodes(0).size());
    if (perElement != 3 && perElement != 4)
        return Fail(CString::Formatted("%s: elements of %s cannot be written to a mesh file", FileName().GetString(),
                                       CString::Counted(perElement, "node").GetString()));
    writer.ElementHeader(elements, perElement);
    std::vector<int> ids;
    for (int e = 0; e < elements; ++e) {
        ids.clear();
        // A position outside 0 to n - 1 becomes -1, so the id check below rejects it instead of
        // reading past the nodes.
        for (int node : fem->ElementNodes(e)) ids.push_back(node >= 0 && node < n ? fem->NodeId(node) : -1);
        if (static_cast<int>(ids.size()) != perElement ||
            std::ranges::any_of(ids, [n](int id) { return id < 1 || id > n; }))
            return Fail(CString::Formatted("%s: element %d does not have %d nodes with ids in 1 to %d",
                                           FileName().GetString(), fem->ElementId(e), perElement, n));
        writer.Element(fem->ElementId(e), ids);
        if (!flush(false)) return Fail(error);
    }
    if (!flush(true)) return Fail(error);

    m_workingCopy = std::move(file); // the previous copy goes
    m_modified = true;
    return CTWError::Success();
}

CSmartPtr<AData> CMeshBridge::AllocateItemData(int) {
    CSmartPtr<AData> data;
    // The reason for a failed read stays in LastError; the caller only sees null.
    if (!ReadBathymetry(&data).IsSuccess()) return nullptr;
    return data;
}

CTWError CMeshBridge::ReadItemTimestep(int, int, CSmartPtr<AData>* data) {
    if (!data || !*data) return ReadBathymetry(data);
    // The old object's filters are saved before ReadBathymetry replaces *data, and are put on the
    // new object only when the read succeeded.
    const std::vector<CSpatialFilter> filters = (*data)->GetSpatialFilters();
    const bool filtering = (*data)->IsFilteringEnabled();
    const CTWError result = ReadBathymetry(data);
    if (result.IsSuccess()) {
        (*data)->SetSpatialFilters(filters);
        (*data)->EnableFiltering(filtering);
    }
    return result;
}

CTWError CMeshBridge::WriteItemTimestep(int, int, CSmartPtr<AData> data) { return WriteBathymetry(data); }

CSmartPtr<AData> CMeshBridge::AllocateSpatialData() {
    throw new CNotSupportedException("A mesh file has no spatial data apart from its bathymetry item");
}

CTWError CMeshBridge::ReadItemDefinitions(CSmartPtr<CItemDefinitions>*) { return CTWError::NotSupported(); }
CTWError CMeshBridge::WriteItemDefinitions(CSmartPtr<CItemDefinitions>) { return CTWError::NotSupported(); }
CTWError CMeshBridge::ReadFileDefinition(CSmartPtr<CFileDef>*) { return CTWError::NotSupported(); }
CTWError CMeshBridge::WriteFileDefinition(CSmartPtr<CFileDef>) { return CTWError::NotSupported(); }
CTWError CMeshBridge::ReadSpatialDefinition(CSmartPtr<CSpatialDef>*) { return CTWError::NotSupported(); }
CTWError CMeshBridge::WriteSpatialDefinition(CSmartPtr<CSpatialDef>) { return CTWError::NotSupported(); }
CTWError CMeshBridge::ReadTemporalDefinition(CSmartPtr<CTemporalDef>*) { return CTWError::NotSupported(); }
CTWError CMeshBridge::WriteTemporalDefinition(CSmartPtr<CTemporalDef>) { return CTWError::NotSupported(); }
CTWError CMeshBridge::ReadSpatialTimestep(int, CSmartPtr<AData>*) { return CTWError::NotSupported(); }
CTWError CMeshBridge::WriteSpatialTimestep(int, CSmartPtr<AData>) { return CTWError::NotSupported(); }
CTWError CMeshBridge::Flush() { return CTWError::NotSupported(); }
CTWError CMeshBridge::WriteTimestepValue(int, double) { return CTWError::NotSupported(); }

double CMeshBridge::ReadTimestepValue(int) { return 0.0; }
bool CMeshBridge::IsDataValid(AData&) { return true; }
void CMeshBridge::SetupOptions() {}

} // namespace Vorn
