/*
 * CGateTable keeps one manager pointer per handle in a vector, and a handle is its index. Open
 * always appends, so handles are never reused, and Close nulls the entry. Each operation finds its
 * manager through Manager, which throws CGateError when the handle is out of range or closed.
 * Reads and writes then check the item and timestep with CheckedItem, and they run library calls
 * through RunCatching, so any throw becomes a CGateError with a fixed identifier. Results come
 * back as column-major CGateMatrix values or as item rows, and dates come back as six-column rows.
 */
#include "CGateTable.h"

#include "bridges/CBridgeRegistry.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "foundation/ExceptionMessage.h"
#include "model/ABridge.h"
#include "model/CFEMInfo.h"
#include "model/CRegularGridInfo.h"
#include "spatial/AData.h"
#include "spatial/CNodeElementData.h"
#include "zidu/CQzDateTime.h"
#include "vuzude/CVuZudeography.h"

#include <algorithm>
#include <exception>
#include <span>

namespace Vorn {

namespace {

constexpr const char* kNotOpenText = "Data file not open";
constexpr const char* kItemText = "Requesting item no: %i  - file has only %i items";
// Its arguments are the timestep asked for, the count, and the range 0 to count - 1.
constexpr const char* kTimestepText = "Requesting timestep no: %i  - file has only %i timesteps (%i to %i)";

// Runs f; false when it throws (what it threw is dropped: the caller raises
// its own identifier and text).
template <class F>
bool RunsCleanly(F&& f) {
    // RunCatching stores what was thrown in `ignored`, and this wrapper drops it, keeping only the
    // success flag.
    CString ignored;
    return RunCatching(std::forward<F>(f), ignored);
}

// The one-line reason why an operation on `name` failed: what was thrown,
// else the bridge's own reason, else `fallback`; it starts with the file name.
CString Reason(const CString& name, const CString& thrown, const ABridge* bridge, const char* fallback) {
    // The order of preference is: the thrown text, then the bridge's LastError, then the fixed
    // fallback.
    CString why = thrown;
    if (why.IsEmpty() && bridge) why = bridge->LastError();
    if (why.IsEmpty()) why = fallback;
    return MessageAbout(name, why);
}

// Items are one-based and timesteps are zero-based. For example, item 3 in a file with 2 items
// throws `itemId` with "Requesting item no: 3 - file has only 2 items". An item without a temporal
// definition has 0 steps, so every timestep fails, with "(0 to -1)" in the text.
CItemDef& CheckedItem(CTidewell& manager, int item, int timestep, const char* itemId, const char* timestepId) {
    const int count = manager.ItemDefs()->Count();
    // Items count from 1: 0 and below are as far out of range as count + 1.
    if (item < 1 || item > count) throw CGateError(itemId, CString::Formatted(kItemText, item, count));
    CItemDef& def = *(*manager.ItemDefs())[item - 1];
    const int steps = def.TemporalDef() ? def.TemporalDef()->count : 0;
    if (timestep < 0 || timestep >= steps)
        throw CGateError(timestepId, CString::Formatted(kTimestepText, timestep, steps, 0, steps - 1));
    return def;
}

// Values carried by elements or nodes: the matching count; any other carrier
// walks the value iterator.
int RowCount(AData& data, AValueIterator& values) {
    // The switch has no default, so any other carrier falls through to the iterator's length.
    switch (data.DataCarrier()) {
    case EDataCarrier::Elements:
        return data.NumElements();
    case EDataCarrier::Nodes:
        return data.NumNodes();
    }
    return values.length();
}

// This is null when the manager has no default spatial definition. Callers take null as "no
// unstructured mesh".
CFEMInfo* Mesh(CTidewell& manager) {
    CSmartPtr<CSpatialDef> def = manager.DefaultSpatialDef();
    return def ? def->FEMInfo().get() : nullptr;
}

CRegularGridInfo* Grid(CTidewell& manager) {
    CSmartPtr<CSpatialDef> def = manager.DefaultSpatialDef();
    return def ? def->RegularGridInfo().get() : nullptr;
}

} // namespace

// Seconds carry the milliseconds as a fraction, so 12 s and 250 ms give 12.25.
CGateMatrix DateRow(const CQzDateTime& date) {
    CGateMatrix row(1, 6);
    row.values = {double(date.GetYear()),   double(date.GetMonth()),
                  double(date.GetDay()),    double(date.GetHour()),
                  double(date.GetMinute()), date.GetSecond() + date.GetMilliSecond() * 0.001};
    return row;
}

CTidewell& CGateTable::Manager(int handle, const char* id) const {
    if (!IsOpen(handle)) throw CGateError(id, kNotOpenText);
    return *m_files[static_cast<std::size_t>(handle)];
}

// The manager is appended before the kind is resolved, so every call grows the table, even one
// that returns -1. Handles follow the order of calls: the third Open returns 2. Kind 10 is mesh,
// 100 to 103 are rvx, 200 to 203 are rvxu, and 300 is ugrid.
int CGateTable::Open(const CString& name, int kind, CString* why) {
    m_files.push_back(new CTidewell());
    CTidewell* manager = m_files.back().get();
    const int handle = Size() - 1;
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    const CBridgeFormat* format = kind == kMesh                               ? registry.ByName("mesh")
                                  : kind >= kRvxFirst && kind <= kRvxLast   ? registry.ByName("rvx")
                                  : kind >= kRvxuFirst && kind <= kRvxuLast ? registry.ByName("rvxu")
                                  : kind == kUgrid                          ? registry.ByName("ugrid")
                                                                            : nullptr;
    // The entry that was just appended stays in the table, and it counts in Size.
    if (!format) return -1;
    CString reason;
    // A file of another format than the kind asked for keeps an empty
    // manager: its handle reads as a file without items.
    if (const CBridgeFormat* checked = registry.Check(*format, name, reason))
        CBridgeRegistry::Open(*checked, *manager, name, reason);
    // `why` receives the reason even when the open succeeded, so it may be empty.
    if (why) *why = reason;
    return handle;
}

bool CGateTable::IsOpen(int handle) const {
    // Closed entries are null, so an in-range handle that has been closed reads as not open.
    return handle >= 0 && handle < Size() && m_files[static_cast<std::size_t>(handle)];
}

// Exceptions from the manager's Close are dropped. The entry is nulled in every case, so a second
// Close on the same handle returns false.
bool CGateTable::Close(int handle) {
    if (!IsOpen(handle)) return false;
    CSmartPtr<CTidewell>& entry = m_files[static_cast<std::size_t>(handle)];
    RunsCleanly([&] { entry->Close(); });
    entry = nullptr;
    return true;
}

void CGateTable::CloseAll() {
    // This tries every handle ever made, and the ones already closed just return false.
    for (int h = 0; h < Size(); ++h) Close(h);
}

// The file is saved under the bridge's own file name. The result is true only when nothing threw
// and manager.Save reported success.
bool CGateTable::Save(int handle, CString* why) {
    CTidewell& manager = Manager(handle);
    ABridge* bridge = manager.Bridge().get();
    const CString name = bridge ? bridge->FileName() : CString();
    CString thrown;
    bool saved = false;
    if (bridge && RunCatching([&] {
            // manager.Save gets its own copy of the name.
            CString target = name;
            saved = manager.Save(target);
        }, thrown) && saved)
        return true;
    // Without a bridge there is no file name, so the fixed text is used instead of Reason.
    if (why) *why = bridge ? Reason(name, thrown, bridge, "cannot save") : CString("no file to save: the handle was opened with an unknown file kind");
    return false;
}

CString CGateTable::FileName(int handle) const {
    CTidewell& manager = Manager(handle);
    // The name is empty when the manager has no bridge, and the setter below does nothing in that
    // case.
    return manager.Bridge() ? manager.Bridge()->FileName() : CString();
}

void CGateTable::FileName(int handle, const CString& name) {
    CTidewell& manager = Manager(handle);
    if (manager.Bridge()) manager.Bridge()->FileName(name);
}

CString CGateTable::Projection(int handle) const {
    CSmartPtr<CSpatialDef> def = Manager(handle).DefaultSpatialDef();
    const CVuZudeography* cartography = def ? def->GetCartography() : nullptr;
    // The name is empty when there is no default spatial definition or no cartography.
    return cartography ? CString(cartography->GetProjectionName()) : CString();
}

std::vector<CGateItemRow> CGateTable::ItemDefs(int handle) const {
    CSmartPtr<CItemDefinitions> defs = Manager(handle).ItemDefs();
    std::vector<CGateItemRow> rows;
    for (int i = 0; i < defs->Count(); ++i) {
        const CItemDef& def = *(*defs)[i];
        // onElements is 1 only for element-carried items. Type and unit are the integer values of
        // the quantity enums, next to their texts.
        rows.push_back({def.Name().str(), def.QTYTypeStr().str(), def.QTYUnitStr().str(),
                        def.DataCarrier() == EDataCarrier::Elements ? 1 : 0, static_cast<int>(def.QTYType()),
                        static_cast<int>(def.QTYUnit()), double(def.UndefValue())});
    }
    return rows;
}

int CGateTable::NumDims(int handle) const {
    CSmartPtr<CSpatialDef> def = Manager(handle).DefaultSpatialDef();
    return def ? def->NumDim() : 0;
}

int CGateTable::NumElements(int handle) const {
    // Only an unstructured mesh is counted here. A regular grid or a missing spatial definition
    // gives 0, and the same holds for nodes and layers below.
    const CFEMInfo* mesh = Mesh(Manager(handle));
    return mesh ? mesh->NumElements() : 0;
}

int CGateTable::NumNodes(int handle) const {
    const CFEMInfo* mesh = Mesh(Manager(handle));
    return mesh ? mesh->NumNodes() : 0;
}

int CGateTable::NumLayers(int handle) const {
    const CFEMInfo* mesh = Mesh(Manager(handle));
    return mesh ? mesh->NumLayers() : 0;
}

CGateMatrix CGateTable::TemporalDef(int handle) const {
    CSmartPtr<CTemporalDef> def = Manager(handle).DefaultTemporalDef();
    CGateMatrix row(1, 3);
    const bool equidistant =
        def->kind == CTemporalDef::EquidistantRelative || def->kind == CTemporalDef::EquidistantCalendar;
    // The row holds the kind, the count, and the step in seconds for the two equidistant kinds, or
    // -1 for any other kind.
    row.values = {double(def->kind), double(def->count), equidistant ? def->span.GetTotalSeconds() : -1.0};
    return row;
}

CGateMatrix CGateTable::StartDate(int handle) const {
    return DateRow(Manager(handle).DefaultTemporalDef()->startDate);
}

CGateMatrix CGateTable::Time(int handle, int timestep) const {
    CSmartPtr<CTemporalDef> def = Manager(handle).DefaultTemporalDef();
    // Timesteps are zero-based, and an out-of-range step is rejected before any date is computed.
    if (timestep < 0 || timestep >= def->count)
        throw CGateError("RVXManager:Lib:maxTimeStepExceeded",
                         CString::Formatted(kTimestepText, timestep, def->count, 0, def->count - 1));
    return DateRow(def->GetTimestepValue(timestep));
}

CGateMatrix CGateTable::RegularSizes(int handle) const {
    CTidewell& manager = Manager(handle);
    const CRegularGridInfo* grid = Grid(manager);
    // A file without a regular grid gives an empty 1 x 0 row.
    if (!grid) return CGateMatrix(1, 0);
    // The number of columns follows the dimension count, clamped to 0 to 3. For example, a 2-D
    // grid yields [XCount YCount].
    const int dims = std::clamp(manager.DefaultSpatialDef()->NumDim(), 0, 3);
    const double counts[3] = {double(grid->XCount()), double(grid->YCount()), double(grid->ZCount())};
    CGateMatrix row(1, dims);
    std::copy(counts, counts + dims, row.values.begin());
    return row;
}

void CGateTable::ReadItemTimestep(int handle, int item, int timestep,
                                  const std::function<double*(int rows)>& allocate) {
    CTidewell& manager = Manager(handle);
    CItemDef& def = CheckedItem(manager, item, timestep, "RVXManager:Lib:maxItemExceeded",
                                "RVXManager:Lib:maxTimeStepExceeded");
    // Any failure inside the lambda becomes the single errorUnknown error below. This covers a
    // failed read status, null data, or a throw from the library. `allocate` is called only inside
    // it, after the data was read.
    const bool read = RunsCleanly([&] {
        CSmartPtr<AData> data;
        // The thrown literal only serves to make RunsCleanly return false.
        if (!def.ReadTimestep(timestep, &data).IsSuccess() || !data) throw "no data";
        if (const CNodeElementData* mesh = dynamic_cast<const CNodeElementData*>(data.get())) {
            // Straight from the value column.
            const bool nodes = data->DataCarrier() == EDataCarrier::Nodes;
            // The row count is the size of the node column or the element column, whichever the
            // data's carrier selects.
            const std::size_t rows = mesh->Column(nodes).size();
            mesh->GetNumbers(nodes, std::span<double>(allocate(static_cast<int>(rows)), rows));
            return;
        }
        CSmartPtr<AValueIterator> it = data->GetValueIterator(false);
        const int rows = RowCount(*data, *it);
        double* out = allocate(rows);
        // Undefined values keep the stored undefined value.
        for (int i = 0; i < rows && it->next(); ++i) out[i] = double(it->value());
    });
    if (!read) throw CGateError("RVXManager:Lib:errorUnknown", "Error reading data from file");
}

CGateMatrix CGateTable::ReadItemTimestep(int handle, int item, int timestep) {
    CGateMatrix column;
    // The column is sized rows x 1 when the callback is called, and the callback hands back its
    // buffer. The vector starts with zeros.
    ReadItemTimestep(handle, item, timestep, [&](int rows) {
        column = CGateMatrix(rows, 1);
        return column.values.data();
    });
    return column;
}

void CGateTable::WriteItemTimestep(int handle, int item, int timestep, const double* values, std::size_t count) {
    // The write path uses its own identifiers throughout, so its errors can be told apart from
    // those of a read.
    CTidewell& manager = Manager(handle, "RVXManager:Lib:writeItemTimestep:fileNotOpen");
    CItemDef& def = CheckedItem(manager, item, timestep, "RVXManager:Lib:writeItemTimestep:maxItemExceeded",
                                "RVXManager:Lib:writeItemTimestep:maxTimestepExceeded");
    // The present timestep gives a data object of the right shape.
    CSmartPtr<AData> data;
    CSmartPtr<AValueIterator> it;
    int rows = 0;
    // The present timestep is read first, because it gives the row count and a data object of the
    // right shape to fill.
    if (!RunsCleanly([&] {
            if (!def.ReadTimestep(timestep, &data).IsSuccess() || !data) throw "no data";
            it = data->GetValueIterator(false);
            rows = RowCount(*data, *it);
        }))
        throw CGateError("RVXManager:Lib:writeItemTimestep:errorUnknown", "Error reading data from file");
    // The size is checked before the null-pointer check. An array of 100 values for 120 nodes
    // raises wrongSize with "(should have size 120)", even when `values` is null.
    if (count != static_cast<std::size_t>(rows))
        throw CGateError("RVXManager:Lib:writeItemTimestep:wrongSize",
                         CString::Formatted("Error: wrong size of input data (should have size %i)", rows));
    if (!values)
        throw CGateError("RVXManager:Lib:writeItemTimestep:wrongType", "Error: input data must be a real double array");
    const bool written = RunsCleanly([&] {
        // Values go in through the iterator, in the same order in which a read returns them.
        for (std::size_t i = 0; i < count && it->next(); ++i) it->value(values[i]);
        if (!def.WriteTimestep(timestep, data).IsSuccess()) throw "not written";
    });
    if (!written) throw CGateError("RVXManager:Lib:writeItemTimestep:errorWriting", "Error writing data to file");
}

// For a mesh, the result has one row per element with the x, y and z of its centre.
CGateMatrix CGateTable::Elements(int handle) const {
    CTidewell& manager = Manager(handle);
    if (const CFEMInfo* mesh = Mesh(manager)) {
        CGateMatrix m(mesh->NumElements(), 3);
        for (int e = 0; e < m.rows; ++e) {
            const CCoordinate& c = mesh->Elements()[static_cast<std::size_t>(e)].centre;
            m.at(e, 0) = c.x;
            m.at(e, 1) = c.y;
            m.at(e, 2) = c.z;
        }
        return m;
    }
    if (const CRegularGridInfo* grid = Grid(manager)) {
        CGateMatrix m(3, 3);
        // The list fills the 3 x 3 matrix in column-major order. Rows are x, y and z, and the
        // columns are minimum, step and count. So at(0, 1) is DX and at(2, 2) is ZCount.
        m.values = {grid->XMin(),          grid->YMin(),          grid->ZMin(),          grid->DX(),
                    grid->DY(),            grid->DZ(),            double(grid->XCount()), double(grid->YCount()),
                    double(grid->ZCount())};
        return m;
    }
    // A file with neither a mesh nor a grid gives an empty 0 x 0 matrix.
    return CGateMatrix();
}

CGateMatrix CGateTable::Nodes(int handle) const {
    CTidewell& manager = Manager(handle);
    // Regular grids are rejected before the mesh is looked up, and a file with neither gives an
    // empty matrix.
    if (Grid(manager))
        throw CGateError("RVXManager:Lib:wrongFileType", "Node information not available for regular grids");
    const CFEMInfo* mesh = Mesh(manager);
    if (!mesh) return CGateMatrix();
    CGateMatrix m(mesh->NumNodes(), 3);
    for (int n = 0; n < m.rows; ++n) {
        const CCoordinate node = mesh->NodeCoordinate(n);
        m.at(n, 0) = node.x;
        m.at(n, 1) = node.y;
        m.at(n, 2) = node.z;
    }
    return m;
}

CGateMatrix CGateTable::Connectivity(int handle) const {
    CTidewell& manager = Manager(handle);
    const CFEMInfo* mesh = Mesh(manager);
    if (!mesh)
        throw CGateError("RVXManager:Lib:wrongFileType", "The file seems not to have an unstructured grid (rvxu file)");
    // A 3-D file gets 6 node columns, and any other file gets 3.
    const int cols = manager.DefaultSpatialDef()->NumDim() == 3 ? 6 : 3;
    CGateMatrix m(mesh->NumElements(), cols); // missing nodes stay 0
    for (int e = 0; e < m.rows; ++e) {
        const std::span<const int> nodes = mesh->ElementNodes()[static_cast<std::size_t>(e)];
        const int n = std::min(cols, static_cast<int>(nodes.size()));
        // Node indices are made one-based. An element with fewer nodes than columns keeps zeros in
        // the rest of its row, and nodes beyond the column count are dropped. For example, the
        // nodes {0, 4, 7} in a 3-D file give the row 1 5 8 0 0 0.
        for (int c = 0; c < n; ++c) m.at(e, c) = nodes[static_cast<std::size_t>(c)] + 1;
    }
    return m;
}

} // namespace Vorn
