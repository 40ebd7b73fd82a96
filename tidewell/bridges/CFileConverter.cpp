/*
 * Converts a model file by opening it through the registry's bridge into its own CTidewell, then
 * copying its mesh and data either into a second manager that owns a CRvxuBridge or into .mesh
 * text. Convert takes the source format from the content of `in` and the target from the extension
 * of `out`, and checks the pair with CanConvert. It then runs MeshToRvxu, ToRvxu or ToMesh inside
 * RunCatching, so a thrown exception becomes a message about `in`. Every failing step fills `why`
 * and returns false.
 */
#include "bridges/CFileConverter.h"

#include "bridges/CBridgeRegistry.h"
#include "bridges/mesh/CMeshFileWriter.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "foundation/ExceptionMessage.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "runtime/CAtomicReplace.h"
#include "spatial/CFEMData.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace Vorn {

namespace {

// True only for a non-null format whose name matches by content, not by pointer.
bool Is(const CBridgeFormat* format, const char* name) { return format && std::strcmp(format->name, name) == 0; }

// Opens `path` as `format` into a new manager; null with the reason otherwise.
CSmartPtr<CTidewell> OpenAs(const char* format, const CString& path, CString& why) {
    // On failure this manager is dropped here, and only the `why` filled by Open reaches the
    // caller.
    CSmartPtr<CTidewell> manager = new CTidewell();
    if (!CBridgeRegistry::Open(*CBridgeRegistry::Instance().ByName(format), *manager, path, why)) return nullptr;
    return manager;
}

} // namespace

// Four pairs pass: mesh to rvxu, rvxu to mesh, ugrid to mesh and ugrid to rvxu. A format converted
// to itself, such as rvxu to rvxu, is refused.
bool CFileConverter::CanConvert(const char* from, const char* to) {
    const bool foreign = std::strcmp(from, "ugrid") == 0;
    return (std::strcmp(from, "mesh") == 0 && std::strcmp(to, "rvxu") == 0) ||
           ((std::strcmp(from, "rvxu") == 0 || foreign) && std::strcmp(to, "mesh") == 0) ||
           (foreign && std::strcmp(to, "rvxu") == 0);
}

bool CFileConverter::Convert(const CString& in, const CString& out, const COptions& options, CString& why) {
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    const CBridgeFormat* from = registry.FormatOf(in, why);
    // FormatOf has already written the reason naming `in`.
    if (!from) return false;
    // By extension alone, since `out` need not exist yet.
    const CBridgeFormat* to = registry.ByExtension(out);
    // An unknown output extension and a pair that cannot be converted get the same message.
    if (!to || !CanConvert(from->name, to->name)) {
        why = in + " to " + out + ": only .mesh to .rvxu, .rvxu to .mesh and UGRID .nc to .rvxu or .mesh";
        return false;
    }
    bool converted = false;
    CString thrown;
    // The order relies on CanConvert. A mesh source can only go to rvxu, and otherwise an rvxu
    // target means a ugrid source. Anything left goes to mesh.
    const auto convert = [&] {
        if (Is(from, "mesh")) return MeshToRvxu(in, out, why);
        if (Is(to, "rvxu")) return ToRvxu(from->name, in, out, why);
        return ToMesh(from->name, in, out, options, why);
    };
    // When the lambda throws, `converted` is never assigned and stays false, and `why` is replaced
    // by the message about `in`.
    if (!RunCatching([&] { converted = convert(); }, thrown))
        why = MessageAbout(in, thrown);
    return converted;
}

// The source's bathymetry serves both as the target's mesh and as its single item at timestep 0.
bool CFileConverter::MeshToRvxu(const CString& in, const CString& out, CString& why) {
    CSmartPtr<CTidewell> source = OpenAs("mesh", in, why);
    if (!source) return false;
    CSmartPtr<AData> bathymetry;
    if (!source->Bridge()->ReadBathymetry(&bathymetry).IsSuccess() || !bathymetry) {
        why = in + ": cannot read the bathymetry";
        return false;
    }

    CSmartPtr<CTidewell> target = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(target.get()); // the manager owns it
    target->FileDef()->Title(source->FileDef()->Title());
    target->FileDef()->Description(CString("converted from ") + std::filesystem::path(in.str()).filename().string());
    target->DefaultTemporalDef()->SetupUndefinedDef(0);
    target->DefaultSpatialDef(source->DefaultSpatialDef());
    CSmartPtr<CItemDef> item = new CItemDef(target.get());
    item->Name("Bathymetry");
    item->QTYType(qtyIBathymetry);
    item->QTYUnit(qtyUMetre);
    item->UndefValue(VornVariant(1e-35f));
    item->DataCarrier(EDataCarrier::Nodes);
    target->ItemDefs()->Add(item);
    bridge->SetOption("DataType", 2002); // values on nodes
    // Appends the bridge's own error when it has one, as in "out.rvxu: cannot save: <bridge
    // error>".
    const auto fail = [&](const char* what) {
        why = out + ": " + what + (bridge->LastError().IsEmpty() ? CString() : ": " + bridge->LastError());
        return false;
    };
    // Create comes before any write, the mesh before the item, and Save last. The item is number 1
    // at timestep 0.
    if (!bridge->Create().IsSuccess()) return fail("cannot create");
    if (!bridge->WriteBathymetry(bathymetry).IsSuccess()) return fail("cannot write the mesh");
    if (!bridge->WriteItemTimestep(1, 0, bathymetry).IsSuccess()) return fail("cannot write the bathymetry");
    if (!bridge->Save(out).IsSuccess()) return fail("cannot save");
    // Reached only after Save has succeeded.
    bridge->Close();
    return true;
}

bool CFileConverter::ToRvxu(const char* format, const CString& in, const CString& out, CString& why) {
    CSmartPtr<CTidewell> source = OpenAs(format, in, why);
    if (!source) return false;
    ABridge& from = *source->Bridge();
    CSmartPtr<CItemDefinitions> items = source->ItemDefs();
    const CTemporalDef& axis = *source->DefaultTemporalDef();

    // One carrier for all items, as rvxu files keep them: nodes when every
    // item lies on nodes, else elements (node values become element values).
    bool nodes = items->Count() > 0;
    // `nodes` starts false for a file with no items. Items on Nodes, Nodes and Elements give
    // false, so all three are written on elements.
    for (int i = 0; i < items->Count(); ++i) nodes &= (*items)[i]->DataCarrier() == EDataCarrier::Nodes;
    CSmartPtr<CTidewell> target = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(target.get()); // the manager owns it
    target->FileDef()->Title(source->FileDef()->Title());
    target->FileDef()->Description(CString("converted from ") + std::filesystem::path(in.str()).filename().string());
    target->DefaultTemporalDef(source->DefaultTemporalDef());
    target->DefaultSpatialDef(source->DefaultSpatialDef());
    CSmartPtr<CItemDefinitions> defs = new CItemDefinitions();
    for (int i = 0; i < items->Count(); ++i) {
        // Each copy is bound to the target manager, with its carrier overridden to the common one.
        CSmartPtr<CItemDef> def = new CItemDef(*(*items)[i], target.get());
        def->DataCarrier(nodes ? EDataCarrier::Nodes : EDataCarrier::Elements);
        defs->Add(def);
    }
    target->ItemDefs(defs);
    bridge->SetOption("DataType", nodes ? 2002 : 2001);
    const auto fail = [&](const CString& what) {
        why = out + ": " + what + (bridge->LastError().IsEmpty() ? CString() : ": " + bridge->LastError());
        return false;
    };
    CSmartPtr<AData> bathymetry;
    // Read before Create, so a source without a mesh fails before anything is made for `out`.
    if (!from.ReadBathymetry(&bathymetry).IsSuccess() || !bathymetry) {
        why = in + ": cannot read the mesh";
        return false;
    }
    if (!bridge->Create().IsSuccess()) return fail("cannot create");
    if (!bridge->WriteBathymetry(bathymetry).IsSuccess()) return fail("cannot write the mesh");
    // A time value is written per step only for the two non-equidistant axis kinds. Other kinds
    // are written with no per-step value.
    for (int t = 0; t < axis.count; ++t) {
        if ((axis.kind == CTemporalDef::NonEquidistantRelative || axis.kind == CTemporalDef::NonEquidistantCalendar) &&
            !bridge->WriteTimestepValue(t, from.ReadTimestepValue(t)).IsSuccess())
            return fail("cannot write the time axis");
        // Item numbers run from 1 for the bridges, while `(*items)[i]` counts from 0.
        for (int i = 1; i <= items->Count(); ++i) {
            CSmartPtr<AData> data;
            if (!from.ReadItemTimestep(i, t, &data).IsSuccess() || !data) {
                // The source bridge's own error, when present, replaces the generic message whole.
                why = from.LastError().IsEmpty()
                          ? CString::Formatted("%s: cannot read item %d at timestep %d", in.GetString(), i, t)
                          : from.LastError();
                return false;
            }
            if (!bridge->WriteItemTimestep(i, t, data).IsSuccess())
                return fail(CString::Formatted("cannot write item %d at timestep %d", i, t));
        }
    }
    if (!bridge->Save(out).IsSuccess()) return fail("cannot save");
    bridge->Close();
    return true;
}

bool CFileConverter::ToMesh(const char* format, const CString& in, const CString& out, const COptions& options,
                            CString& why) {
    CSmartPtr<CTidewell> source = OpenAs(format, in, why);
    if (!source) return false;
    const int item = options.item, timestep = options.timestep;
    CSmartPtr<CItemDefinitions> items = source->ItemDefs();
    const int steps = source->DefaultTemporalDef()->count;
    // For example, with 3 items and 5 timesteps, item 4 gives "no item 4 at timestep 0 (items 1 to
    // 3, timesteps 0 to 4)".
    if (item < 1 || item > items->Count() || timestep < 0 || timestep >= steps) {
        why = CString::Formatted("%s: no item %d at timestep %d (items 1 to %d, ", in.GetString(), item, timestep,
                                 items->Count()) +
              (steps > 0 ? CString::Formatted("timesteps 0 to %d)", steps - 1) : CString("the file has no timesteps)"));
        return false;
    }
    if (source->DefaultSpatialDef()->NumDim() != 2) {
        why = in + ": a layered mesh cannot be written as a .mesh file";
        return false;
    }
    CSmartPtr<AData> data;
    // `options.item` counts from 1, the list from 0.
    if (!(*items)[item - 1]->ReadTimestep(timestep, &data).IsSuccess()) {
        why = CString::Formatted("%s: cannot read item %d at timestep %d", in.GetString(), item, timestep);
        return false;
    }
    // A reference cast throws std::bad_cast instead of yielding null when the data are not
    // CFEMData.
    CFEMData& fem = dynamic_cast<CFEMData&>(*data);
    const CFEMInfo& mesh = *source->DefaultSpatialDef()->FEMInfo();
    // The first element sets the size, and a mesh without elements defaults to 3.
    const std::size_t perElement = mesh.NumElements() > 0 ? mesh.ElementNodes()[0].size() : 3;
    for (std::size_t e = 0; e < static_cast<std::size_t>(mesh.NumElements()); ++e)
        if (mesh.ElementNodes()[e].size() != perElement || (perElement != 3 && perElement != 4)) {
            why = in + ": a .mesh file holds triangles or quadrangles, not both";
            return false;
        }

    CMeshFileWriter writer;
    const CString& projection = source->DefaultSpatialDef()->Projection();
    // An empty projection is written as "NON-UTM".
    writer.Header(mesh.NumNodes(), projection.IsEmpty() ? "NON-UTM" : projection.str());
    for (int n = 0; n < mesh.NumNodes(); ++n) {
        const CNodeDescription node = mesh.Node(n);
        // Node numbers and values are written from 1 in mesh order. The writer can refuse a node,
        // and its error is reported with the item's name.
        if (!writer.Node(n + 1, node.x, node.y, static_cast<double>(fem.NodeValue(n)), node.code)) {
            why = CString::Formatted("%s: item '%s' at timestep %d: %s", in.GetString(),
                                     (*items)[item - 1]->Name().GetString(), timestep, writer.Error().c_str());
            return false;
        }
    }
    writer.ElementHeader(mesh.NumElements(), static_cast<int>(perElement));
    std::vector<int> ids;
    for (int e = 0; e < mesh.NumElements(); ++e) {
        ids.clear();
        // Stored node positions count from 0, while the file's node ids start at 1.
        for (int n : mesh.ElementNodes()[static_cast<std::size_t>(e)]) ids.push_back(n + 1);
        writer.Element(e + 1, ids);
    }

    CAtomicReplace replace;
    // Begin, Write and Commit run in that order and stop at the first failure. Each fills `why`,
    // so `out` is replaced whole or not at all.
    return replace.Begin(out, why) && replace.Write(writer.Text().data(), writer.Text().size(), why) &&
           replace.Commit(why);
}

} // namespace Vorn
