/*
 * Writes a plain text report of a data manager's definitions. PrintDefinitions writes, in order,
 * the file's title, name and description, then the time axis, the geometry and the items. It ends
 * with the notes the bridge records, under "not read". The geometry section appears only when a
 * default spatial definition exists, and it describes a mesh in preference to a grid. AxisKindName
 * is also used by other reports.
 */
#include "DefinitionReport.h"

#include "model/ABridge.h"
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/qty.h"
#include "vuzude/CVuZudeography.h"

using namespace Vorn;

const char* AxisKindName(int kind) {
    switch (kind) {
    case CTemporalDef::EquidistantRelative: return "equidistant relative";
    case CTemporalDef::NonEquidistantRelative: return "non-equidistant relative";
    case CTemporalDef::EquidistantCalendar: return "equidistant calendar";
    case CTemporalDef::NonEquidistantCalendar: return "non-equidistant calendar";
    // Any value outside the four kinds reads "undefined".
    default: return "undefined";
    }
}

namespace {

const char* UnitAbbreviation(long unit) {
    const char* text = "";
    qtyGetUnitAbbreviation(static_cast<int>(unit), &text);
    return text;
}

void PrintTemporal(const CTemporalDef& t, std::ostream& out) {
    out << "time axis:\n";
    out << "  kind:      " << AxisKindName(t.kind) << "\n";
    out << "  timesteps: " << t.count << "\n";
    // The start date is printed only for axes with a fixed start.
    if (t.HasFixedStartDate()) out << "  start:     " << t.startDate.Format("%Y-%m-%d %H:%M:%S").GetString() << "\n";
    // The step is printed only for equidistant axes, in seconds with %g; an hourly axis shows
    // "3600 s".
    if (t.kind == CTemporalDef::EquidistantRelative || t.kind == CTemporalDef::EquidistantCalendar)
        out << "  step:      " << CString::Formatted("%g", t.span.GetTotalSeconds()).GetString() << " s\n";
}

void PrintSpatial(const CSpatialDef& s, std::ostream& out) {
    out << "geometry:\n";
    // An empty projection name stands where there is no cartography.
    out << "  projection: " << (s.GetCartography() ? s.GetCartography()->GetProjectionName() : "") << "\n";
    out << "  dimensions: " << s.NumDim() << "\n";
    // A definition with a mesh prints only the mesh, even if a grid is also present.
    if (CSmartPtr<CFEMInfo> mesh = s.FEMInfo()) {
        const CRectangle& r = mesh->BoundingRect();
        out << "  mesh:       " << CString::Counted(mesh->NumNodes(), "node").str() << ", "
            << CString::Counted(mesh->NumElements(), "element").str() << ", "
            << CString::Counted(mesh->NumLayers(), "layer").str() << "\n";
        // %.10g keeps large coordinates such as 5960123.2 whole, where %g would round them to six
        // digits.
        out << CString::Formatted("  extent:     x %.10g to %.10g, y %.10g to %.10g, z %.10g to %.10g\n", r.Min().x,
                                  r.Max().x, r.Min().y, r.Max().y, r.Min().z, r.Max().z)
                   .GetString();
    } else if (CSmartPtr<CRegularGridInfo> grid = s.RegularGridInfo()) {
        out << CString::Formatted("  grid:       %d x %d x %d cells from (%g, %g, %g), spacing (%g, %g, %g)\n",
                                  grid->XCount(), grid->YCount(), grid->ZCount(), grid->XMin(), grid->YMin(),
                                  grid->ZMin(), grid->DX(), grid->DY(), grid->DZ())
                   .GetString();
    }
}

void PrintItems(const CItemDefinitions& items, std::ostream& out) {
    out << "items: " << items.Count() << "\n";
    for (int i = 0; i < items.Count(); ++i) {
        CSmartPtr<CItemDef> item = items[i];
        // The number printed is the item's own ItemNo, not the loop index. The name is padded to
        // 24 columns, and a longer name pushes the later columns along.
        out << CString::Formatted("  %d  %-24s type %s (%ld), unit %s [%s], on %s, undefined %s\n", item->ItemNo(),
                                  item->Name().GetString(), item->QTYTypeStr().GetString(), item->QTYType(),
                                  item->QTYUnitStr().GetString(), UnitAbbreviation(item->QTYUnit()),
                                  item->DataCarrier() == EDataCarrier::Nodes ? "nodes" : "elements",
                                  CString(item->UndefValue()).GetString())
                   .GetString();
    }
}

} // namespace

void PrintDefinitions(CTidewell& manager, std::ostream& out) {
    // The file definition, default time axis and item definitions are dereferenced unchecked; only
    // the spatial definition and bridge are tested.
    CSmartPtr<CFileDef> file = manager.FileDef();
    out << "file:\n";
    out << "  title:       " << file->Title().GetString() << "\n";
    out << "  name:        " << file->Name().GetString() << "\n";
    out << "  description: " << file->Description().GetString() << "\n";
    PrintTemporal(*manager.DefaultTemporalDef(), out);
    if (CSmartPtr<CSpatialDef> spatial = manager.DefaultSpatialDef()) PrintSpatial(*spatial, out);
    PrintItems(*manager.ItemDefs(), out);
    // The notes section is printed only when a bridge exists and has notes.
    if (const CSmartPtr<ABridge>& bridge = manager.Bridge(); bridge && !bridge->Notes().empty()) {
        out << "not read:\n";
        for (const CString& note : bridge->Notes()) out << "  " << note.GetString() << "\n";
    }
}
