// Writes the files that the gateway's Octave tests and benchmark read, through
// the library itself:
//   make_gate_files DIR         small files: a .mesh file, flat rvxu files with
//                               values on elements and on nodes, a layered one,
//                               an rvx0 time series and an rvx2 grid
//   make_gate_files --big FILE N
//                               a flat rvxu file of N triangles, one element
//                               item of one timestep
// Every stored value is value(item, t, i) = 100 item + 10 t + i / 4 for the
// i-th element or node (from 0), exact in single precision; the Octave
// tests compute the same numbers.
#include "bridges/mesh/CMeshFileWriter.h"
#include "bridges/rvx/CRvxBridge.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "model/CFEMInfo.h"
#include "model/CItemDef.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/AData.h"
#include "support/TestMeshes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

double Value(int item, int t, int i) { return 100.0 * item + 10.0 * t + 0.25 * i; }

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "make_gate_files: %s\n", what.c_str());
    std::exit(1);
}

// nx x ny cells of two triangles each at UTM offsets; node (i, j) at
// (500000 + 10 i, 6000000 + 5 j, -1 - i - j), numbered row by row.
CSmartPtr<CFEMInfo> FlatMesh(int nx, int ny) {
    std::vector<CCoordinate> points;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) points.emplace_back(500000.0 + 10.0 * i, 6000000.0 + 5.0 * j, -1.0 - i - j);
    std::vector<std::vector<int>> cells;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            cells.push_back({a, b, c});
            cells.push_back({a, c, d});
        }
    return test::MakeMesh(points, cells, 21, 0);
}

// Undefined at one value of one timestep.
auto At(int timestep, int index) {
    return [=](int t, int i) { return t == timestep && i == index; };
}

struct CItemSpec {
    const char* name;
    long type;
    long unit;
};

// An rvxu file on `mesh` with the items on elements (2001) or nodes (2002);
// `calendar` gives an equidistant calendar axis from 2026-03-01 06:30 in
// steps of 30 minutes, else an equidistant relative one of 1 hour. The last
// item holds the undefined value at (timestep, element or node) where
// `undefinedAt` says so.
using UndefinedAt = std::function<bool(int t, int i)>;
void WriteRvxu(const std::string& path, CSmartPtr<CFEMInfo> mesh, CString projection, int dataType,
               const std::vector<CItemSpec>& items, int steps, bool calendar, const UndefinedAt& undefinedAt) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CRvxuBridge* bridge = new CRvxuBridge(manager.get()); // the manager owns it
    manager->FileDef()->Title("Gateway test");
    manager->DefaultSpatialDef(CSpatialDef::CreateFEMDef(projection, qtyUMetre, mesh, manager.get()));
    if (calendar)
        manager->DefaultTemporalDef()->SetupEquidistantCalendarDef(CQzDateTime(2026, 3, 1, 6, 30),
                                                                   CQzDateTimeSpan(1800.0 / 86400.0), qtyUSecond, 0);
    else
        manager->DefaultTemporalDef()->SetupEquidistantRelativeDef(CQzDateTimeSpan(1.0 / 24.0), qtyUHour, 0);
    for (const CItemSpec& spec : items) {
        CSmartPtr<CItemDef> item = new CItemDef(manager.get());
        item->Name(spec.name);
        item->QTYType(spec.type);
        item->QTYUnit(spec.unit);
        item->UndefValue(VornVariant(-999.0f));
        manager->ItemDefs()->Add(item);
    }
    bridge->SetOption("DataType", dataType);
    if (!bridge->Create().IsSuccess()) Fail(path + ": create: " + bridge->LastError().str());
    CSmartPtr<AData> geometry;
    if (!bridge->ReadBathymetry(&geometry).IsSuccess() || !bridge->WriteBathymetry(geometry).IsSuccess())
        Fail(path + ": mesh: " + bridge->LastError().str());
    CSmartPtr<CItemDefinitions> defs = manager->ItemDefs();
    // A layered file has the z coordinate as item 1, written with the others.
    const int first = defs->Count() - static_cast<int>(items.size()) + 1;
    for (int t = 0; t < steps; ++t) {
        bridge->WriteTimestepValue(t, calendar ? double(CQzDateTime(2026, 3, 1, 6, 30)) + t * 1800.0 / 86400.0
                                               : t / 24.0);
        for (int item = first; item <= defs->Count(); ++item) {
            CSmartPtr<AData> data = bridge->AllocateItemData(item);
            CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
            for (int i = 0; it->next(); ++i)
                it->value(item == defs->Count() && undefinedAt(t, i) ? -999.0 : Value(item, t, i));
            if (!(*defs)[item - 1]->WriteTimestep(t, data).IsSuccess())
                Fail(path + ": write: " + bridge->LastError().str());
        }
    }
    if (!bridge->Save(CString(path)).IsSuccess()) Fail(path + ": save: " + bridge->LastError().str());
    bridge->Close();
}

// An rvx file of one item on `grid`, on the relative axis of WriteRvxu; cell
// `undefAt` at timestep 1 holds the undefined value.
void WriteGrid(const std::string& path, CSmartPtr<CRegularGridInfo> grid, int steps, int undefAt) {
    CSmartPtr<CTidewell> manager = new CTidewell();
    CRvxBridge* bridge = new CRvxBridge(manager.get()); // the manager owns it
    manager->FileDef()->Title("Gateway test");
    manager->DefaultSpatialDef(CSpatialDef::CreateRegularGridDef("UTM-32", qtyUMetre, grid, manager.get()));
    manager->DefaultTemporalDef()->SetupEquidistantRelativeDef(CQzDateTimeSpan(1.0 / 24.0), qtyUHour, 0);
    CSmartPtr<CItemDef> item = new CItemDef(manager.get());
    item->Name("Wave height");
    item->QTYType(qtyISignificantWaveHeight);
    item->QTYUnit(qtyUMetre);
    item->UndefValue(VornVariant(-999.0f));
    manager->ItemDefs()->Add(item);
    if (!bridge->Create().IsSuccess()) Fail(path + ": create: " + bridge->LastError().str());
    for (int t = 0; t < steps; ++t) {
        bridge->WriteTimestepValue(t, t / 24.0);
        CSmartPtr<AData> data = bridge->AllocateItemData(1);
        CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
        for (int i = 0; it->next(); ++i) it->value(t == 1 && i == undefAt ? -999.0 : Value(1, t, i));
        if (!item->WriteTimestep(t, data).IsSuccess()) Fail(path + ": write: " + bridge->LastError().str());
    }
    if (!bridge->Save(CString(path)).IsSuccess()) Fail(path + ": save: " + bridge->LastError().str());
    bridge->Close();
}

// Six nodes, two quadrangles: connectivity in three columns keeps the first
// three nodes of each.
void WriteMesh(const std::string& path) {
    CMeshFileWriter writer;
    writer.Header(6, "UTM-32");
    for (int n = 0; n < 6; ++n)
        if (!writer.Node(n + 1, 10.0 * (n % 3), 10.0 * (n / 3), Value(1, 0, n), 1)) Fail(path + ": " + writer.Error());
    writer.ElementHeader(2, 4);
    const int quads[2][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}};
    for (int e = 0; e < 2; ++e) writer.Element(e + 1, quads[e]);
    std::ofstream out(path, std::ios::binary);
    out << writer.Text();
    if (!out.flush()) Fail(path + ": cannot write");
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--big") {
            const int n = std::max(2, std::atoi(argv[3]));
            const int nx = 1000, ny = (n + 2 * nx - 1) / (2 * nx);
            // Every seventh element undefined, so that readers' handling of
            // undefined values is part of what is compared.
            WriteRvxu(argv[2], FlatMesh(nx, ny), "UTM-32", 2001, {{"Water level", qtyIWaterLevel, qtyUMetre}}, 1,
                      true, [](int, int i) { return i % 7 == 3; });
            return 0;
        }
        if (argc != 2) Fail("usage: make_gate_files DIR | --big FILE N");
        const std::string dir = argv[1];
        WriteMesh(dir + "/quads.mesh");
        WriteRvxu(dir + "/elements.rvxu", FlatMesh(2, 1), "UTM-32", 2001,
                  {{"Water level", qtyIWaterLevel, qtyUMetre}, {"Current speed", qtyICurrentSpeed, qtyUMetrePerSecond}},
                  3, true, At(1, 2));
        WriteRvxu(dir + "/nodes.rvxu", FlatMesh(2, 1), "UTM-33", 2002,
                  {{"Temperature", qtyITemperature, qtyUDegreeCelsius}}, 2, false, At(1, 4));
        // A time series (one cell) and a grid of 4 x 3 cells of 25 m x 50 m.
        const CCoordinate origin(500000, 6100000, 0);
        WriteGrid(dir + "/series.rvx0", new CRegularGridInfo(origin, 0, 0, 0, 0), 3, 0);
        WriteGrid(dir + "/grid.rvx2", new CRegularGridInfo(origin, 0, 5, -10, 25, 50, 4, 3), 2, 5);
        WriteRvxu(dir + "/layered.rvxu", test::LayeredMesh(), "NON-UTM", 2001, {{"Salinity", qtyISalinity, qtyUPSU}}, 2,
                  false, At(1, 3));
        return 0;
    } catch (const CString& e) {
        Fail(e.str());
    } catch (const char* e) {
        Fail(e);
    }
}
