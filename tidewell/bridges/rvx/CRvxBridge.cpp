/*
 * Connects regular-grid files to the data manager through a CRVXReader. Opening a file checks that
 * the first item has a spatial axis and that the grid built from it has as many cells as the item
 * has values per timestep; only then are the definitions taken and the bridge marked opened.
 * Create builds a new header from the manager's default regular grid after checking every origin,
 * spacing and placement value. Item and spatial definitions move between the header's item infos
 * and the manager's definitions, and timesteps move as float arrays wrapped in CGridData.
 * Bathymetry comes from the first timestep or a static item, chosen by BathymetryLayout, and the
 * spatial-timestep calls throw.
 */
#include "bridges/rvx/CRvxBridge.h"

#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRVXReader.h"
#include "foundation/CNotSupportedException.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "qty/qty.h"
#include "spatial/CGridData.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Vorn {

namespace {

// Values of grid items are floats; so is their undefined value.
VornVariant FloatValue(const VornVariant& undef) {
    // An empty undefined value becomes 1e-35f, the same float Create and ReadBathymetry use. Any
    // other value is narrowed to float through double.
    if (undef.Type() == VornVariant::TypeEmpty) return VornVariant(1e-35f);
    return VornVariant(static_cast<float>(static_cast<double>(undef)));
}

// The equidistant axis kind of a number of spatial dimensions.
int AxisKind(int dims) {
    static const int kinds[5] = {1, 2, 5, 8, 11};
    // Dimensions are clamped to 0..4 before indexing, so 2 gives 5, and 7 gives the same as 4,
    // namely 11.
    return kinds[std::clamp(dims, 0, 4)];
}

float* Filled(int count, float value) {
    // The array comes from new[] and goes back to the caller, which here passes it on to MakeData.
    float* values = new float[static_cast<std::size_t>(count)];
    std::fill(values, values + count, value);
    return values;
}

} // namespace

CRvxBridge::CRvxBridge(CTidewell* manager) : ARVXBridge(manager) {
    SetupOptions();
    m_reader = new CRVXReader(this);
}

CRvxBridge::~CRvxBridge() = default;

CRvxBridge::EBathymetry CRvxBridge::BathymetryLayout(int dataType, int itemCount) {
    // Data type 0 or 22 with one item keeps bathymetry in that item's first timestep, and data
    // type 1 with three items keeps it as a static item. Data type 1 with two items, for example,
    // has none.
    if ((dataType == 0 || dataType == 22) && itemCount == 1) return FirstTimestep;
    if (dataType == 1 && itemCount == 3) return StaticItem;
    return NoBathymetry;
}

// ---- files ----

CTWError CRvxBridge::Open(CString fileName) {
    // A failed OpenReader is returned as it is. Every later failure closes the reader first, so
    // the bridge never keeps a half-checked file open.
    if (CTWError opened = OpenReader(fileName); opened.code != 0) return opened;
    if (m_header->items.empty()) {
        m_reader->Close(true);
        return Fail(fileName + ": the file has no items, so no grid");
    }
    if (m_header->items.front()->axisKind < 1) {
        m_reader->Close(true);
        return Fail(fileName + ": its first item has no spatial axis");
    }
    // The grid is made from the first item's axis; its cells must be the
    // item's values.
    std::unique_ptr<CSpatialInfo> info(m_reader->CreateSpatialInfo());
    // A null or non-grid result fails with the reader's own last error, and unique_ptr frees the
    // info on every path.
    const CRegularGridInfo* grid = dynamic_cast<const CRegularGridInfo*>(info.get());
    if (!grid) {
        const CString why = m_reader->LastError();
        m_reader->Close(true);
        return Fail(why);
    }
    const int values = m_header->items.front()->ValueCount();
    // A grid of 10 by 20 cells needs 200 values per timestep in the first item.
    if (CGridData::CellCount(*grid) != values) {
        m_reader->Close(true);
        return Fail(CString::Formatted("%s: the first item has %s per timestep but its grid %s", fileName.GetString(),
                                       CString::Counted(values, "value").GetString(),
                                       CString::Counted(CGridData::CellCount(*grid), "cell").GetString()));
    }

    // Opened is set only after the definitions are taken. A failure there returns its error
    // without setting it.
    if (CTWError taken = TakeDefinitions(fileName); !taken.IsSuccess()) return taken;
    OpenState(Opened);
    return CTWError::Success();
}

CTWError CRvxBridge::Create() {
    m_lastError.Empty();
    if (!m_reader || !Tidewell()) return Fail("no reader or data manager");
    CSmartPtr<CSpatialDef> spatial = Tidewell()->DefaultSpatialDef();
    CSmartPtr<CRegularGridInfo> grid = spatial ? spatial->RegularGridInfo() : nullptr;
    if (!grid) return Fail("a grid file needs a regular grid as its spatial definition");
    if (CString problem = UndefinedValueProblem(FileName()); !problem.IsEmpty()) return Fail(problem);
    // The file keeps origins and spacings as floats and the grid's place as
    // doubles; each must come back as it went in.
    static const char* const kAxes[3] = {"x", "y", "z"};
    const double mins[3] = {grid->XMin(), grid->YMin(), grid->ZMin()};
    const double steps[3] = {grid->DX(), grid->DY(), grid->DZ()};
    for (int d = 0; d < 3; ++d)
        for (const auto& [what, value] : {std::pair{"origin", mins[d]}, std::pair{"spacing", steps[d]}}) {
            // Unfaithful(value, 1) gives an empty string when the value survives the file's type 1
            // unchanged and a reason otherwise. Non-finite values are refused before it is asked.
            const std::string why = std::isfinite(value) ? CRVXBuffer::Unfaithful(value, 1) : "not a finite number";
            if (!why.empty())
                return Fail(CString::Formatted("%s: the grid has %s %s along %s, %s", FileName().GetString(), what,
                                               CRVXBuffer::Text(value).c_str(), kAxes[d], why.c_str()));
        }
    // Longitude, latitude and orientation are kept as doubles, so only finiteness is checked.
    const double place[3] = {grid->Origin().x, grid->Origin().y, grid->Orientation()};
    static const char* const kPlace[3] = {"longitude", "latitude", "orientation"};
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(place[i]))
            return Fail(CString::Formatted("%s: the grid's '%s' is %s, not a finite number", FileName().GetString(),
                                           kPlace[i], CRVXBuffer::Text(place[i]).c_str()));

    CSmartPtr<CRVXFileHeader> header = NewHeader();

    // A file that keeps its bathymetry as a static item gets that item, on
    // the grid of the first item.
    std::vector<CSmartPtr<CRVXFileHeader::RVXItemInfo>>& statics = m_reader->StaticItems();
    // Statics are rebuilt from nothing, so a bathymetry static appears only when the new header's
    // layout calls for one.
    statics.clear();
    if (BathymetryLayout(header->dataType, static_cast<int>(header->items.size())) == StaticItem) {
        CSmartPtr<CRVXFileHeader::RVXItemInfo> info = new CRVXFileHeader::RVXItemInfo();
        // The bathymetry copies the first item's axis kind, unit, counts, origins and spacings, so
        // its values line up cell for cell with that item.
        const CRVXFileHeader::RVXItemInfo& first = *header->items.front();
        info->name = "Bathymetry";
        info->qtyType = qtyIBathymetry;
        info->unit = spatial->QTYUnit();
        info->dataType = 1;
        info->deleteValue = VornVariant(1e-35f);
        info->axisKind = first.axisKind;
        info->axisUnit = first.axisUnit;
        std::copy(first.counts, first.counts + 4, info->counts);
        std::copy(first.origins, first.origins + 4, info->origins);
        std::copy(first.spacings, first.spacings + 4, info->spacings);
        statics.push_back(info);
    }

    // FailStrata turns a reader status into an error. On success, stored times are dropped and the
    // bridge is marked created.
    if (int s = m_reader->SetNewHeader(header)) return FailStrata(s);
    m_times.clear();
    OpenState(Created);
    return CTWError::Success();
}

CTWError CRvxBridge::Save(CString fileName) {
    m_lastError.Empty();
    // Saving needs an opened or created file, and the bridge's file name changes only after the
    // reader reports success.
    if (OpenState() != Opened && OpenState() != Created) return Fail(fileName + ": cannot save, no file is open");
    if (int s = m_reader->Save(fileName)) return FailStrata(s);
    FileName(fileName);
    return CTWError::Success();
}

// ---- definitions ----

CTWError CRvxBridge::ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) {
    CSpatialInfo* info = m_reader->CreateSpatialInfo();
    CSmartPtr<CRegularGridInfo> grid = dynamic_cast<CRegularGridInfo*>(info);
    // A non-grid result is deleted here. A grid goes to the smart pointer, and a null grid is
    // still passed on to CreateRegularGridDef.
    if (info && !grid) delete info;
    // The axis unit comes from the first item, or is 0 when there is no header or no item.
    const int unit = m_header && !m_header->items.empty() ? m_header->items.front()->axisUnit : 0;
    CSmartPtr<CSpatialDef> spatial =
        CSpatialDef::CreateRegularGridDef(m_header ? m_header->projection : CString(), unit, grid, Tidewell());
    if (def) *def = spatial;
    return CTWError::Success();
}

CTWError CRvxBridge::WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) {
    // Without a header or a definition nothing is written and success is returned. Only the
    // projection and the grid's origin and orientation reach the header.
    if (!m_header || !def) return CTWError::Success();
    m_header->projection = def->Projection();
    if (CSmartPtr<CRegularGridInfo> grid = def->RegularGridInfo()) {
        m_header->longitude = grid->Origin().x;
        m_header->latitude = grid->Origin().y;
        m_header->orientation = grid->Orientation();
    }
    return CTWError::Success();
}

CTWError CRvxBridge::ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) {
    CSmartPtr<CItemDefinitions> list = new CItemDefinitions();
    // One item definition per header item, in header order, each carried on elements.
    for (std::size_t i = 0; m_header && i < m_header->items.size(); ++i) {
        const CRVXFileHeader::RVXItemInfo& info = *m_header->items[i];
        CSmartPtr<CItemDef> item = new CItemDef(Tidewell());
        item->Name(info.name);
        item->QTYType(info.qtyType);
        item->QTYUnit(info.unit);
        item->UndefValue(info.deleteValue);
        item->DataCarrier(EDataCarrier::Elements);
        list->Add(item);
    }
    if (defs) *defs = list;
    return CTWError::Success();
}

CTWError CRvxBridge::WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) {
    if (!m_header) return CTWError::Success();
    // When no definitions are given, the manager's item definitions are written.
    if (!defs && Tidewell()) defs = Tidewell()->ItemDefs();
    // Header items are replaced as a whole, not merged.
    m_header->items.clear();
    for (int i = 0; defs && i < defs->Count(); ++i) {
        CSmartPtr<CItemDef> def = (*defs)[i];
        CSmartPtr<CSpatialDef> spatial = def->SpatialDef();
        CSmartPtr<CRegularGridInfo> grid = spatial ? spatial->RegularGridInfo() : nullptr;
        CSmartPtr<CRVXFileHeader::RVXItemInfo> info = new CRVXFileHeader::RVXItemInfo();
        info->name = def->Name();
        info->qtyType = static_cast<int>(def->QTYType());
        info->unit = static_cast<int>(def->QTYUnit());
        info->dataType = 1;
        info->deleteValue = FloatValue(def->UndefValue());
        info->axisUnit = spatial ? spatial->QTYUnit() : 0;
        const int dims = spatial ? spatial->NumDim() : 0;
        info->axisKind = AxisKind(dims);
        // Only the first three axis slots are set from the grid, with origins and spacings
        // narrowed to float. An item with no grid keeps the counts a new info starts with.
        if (grid) {
            const int counts[3] = {grid->XCount(), grid->YCount(), grid->ZCount()};
            const double mins[3] = {grid->XMin(), grid->YMin(), grid->ZMin()};
            const double spacings[3] = {grid->DX(), grid->DY(), grid->DZ()};
            for (int d = 0; d < 3; ++d) {
                info->counts[d] = counts[d];
                info->origins[d] = static_cast<float>(mins[d]);
                info->spacings[d] = static_cast<float>(spacings[d]);
            }
        }
        m_header->items.push_back(info);
    }
    return CTWError::Success();
}

// ---- data ----

CSmartPtr<CGridData> CRvxBridge::MakeData(float* values, int unit, const VornVariant& undef, int itemNo,
                                          int timestep) {
    CSmartPtr<CSpatialDef> spatial = Tidewell()->DefaultSpatialDef();
    CSmartPtr<CTemporalDef> time = Tidewell()->DefaultTemporalDef();
    // With no temporal definition, the data gets a default-constructed date.
    const CQzDateTime when = time ? time->GetTimestepValue(timestep) : CQzDateTime();
    return new CGridData(EDataCarrier::Elements, unit, values, undef, itemNo, when, spatial);
}

CSmartPtr<AData> CRvxBridge::AllocateItemData(int item) {
    CSmartPtr<CItemDef> def = Item(item);
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CRegularGridInfo> grid = spatial ? spatial->RegularGridInfo() : nullptr;
    // Null is returned when the header item's value count differs from the grid's cells, so the
    // returned data matches both.
    if (!def || !grid || !m_header || item > static_cast<int>(m_header->items.size()) ||
        m_header->items[static_cast<std::size_t>(item - 1)]->ValueCount() != CGridData::CellCount(*grid))
        return nullptr;
    const VornVariant undef = FloatValue(def->UndefValue());
    // Every cell starts at the float undefined value.
    float* values = Filled(CGridData::CellCount(*grid), static_cast<float>(undef));
    return MakeData(values, static_cast<int>(def->QTYUnit()), undef, item, 0).get();
}

CTWError CRvxBridge::ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) {
    m_lastError.Empty();
    CSmartPtr<CItemDef> def = Item(item);
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CRegularGridInfo> grid = spatial ? spatial->RegularGridInfo() : nullptr;
    if (!data || !def || !grid)
        return Fail(CString::Formatted("%s: no item %d on a grid", FileName().GetString(), item));
    const int cells = CGridData::CellCount(*grid);
    CGridData* target = dynamic_cast<CGridData*>(data->get());
    // A passed CGridData is reused only when its size matches the grid and it has a buffer;
    // otherwise the values go into a fresh buffer.
    if (target && (target->NumElements() != cells || !target->Data())) target = nullptr;
    std::unique_ptr<float[]> fresh;
    // fresh owns the new buffer until release hands it to MakeData, so an early failure frees it.
    if (!target) fresh.reset(new float[static_cast<std::size_t>(cells)]);
    float* values = target ? target->Data() : fresh.get();

    int count = 0;
    double time = 0.0;
    if (!m_reader->ReadItemTimestepFloats(item, timestep, values, cells, count, time)) {
        // A count mismatch is reported with both sizes; any other read failure carries the
        // reader's last error.
        if (count != cells)
            return Fail(CString::Formatted("%s: item %d has %s per timestep, the grid %s", FileName().GetString(),
                                           item, CString::Counted(count, "value").GetString(),
                                           CString::Counted(cells, "cell").GetString()));
        return Fail(CString::Formatted("%s: cannot read timestep %d of item %d: %s", FileName().GetString(), timestep,
                                       item, m_reader->LastError().GetString()));
    }
    // The time read with each timestep is recorded under that timestep's index.
    m_times[timestep] = time;
    const int unit = static_cast<int>(def->QTYUnit());
    const VornVariant undef = FloatValue(def->UndefValue());
    // A reused target keeps its buffer, which now holds the new values, and has its unit,
    // undefined value, carrier and time refreshed.
    if (!target) {
        *data = MakeData(fresh.release(), unit, undef, item, timestep).get();
    } else {
        target->QTYUnit(unit);
        target->UndefValue(undef);
        target->DataCarrier(EDataCarrier::Elements);
        target->Timestep() = Tidewell()->DefaultTemporalDef()->GetTimestepValue(timestep);
    }
    return CTWError::Success();
}

CTWError CRvxBridge::WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) {
    m_lastError.Empty();
    CGridData* grid = dynamic_cast<CGridData*>(data.get());
    if (!grid || !grid->Data() || !m_header || item < 1 || item > static_cast<int>(m_header->items.size()))
        return Fail(CString::Formatted("%s: item %d cannot take these data", FileName().GetString(), item));
    // The data must carry exactly the item's value count per timestep.
    const int count = m_header->items[static_cast<std::size_t>(item - 1)]->ValueCount();
    if (grid->NumElements() != count)
        return Fail(CString::Formatted("%s: item %d takes %s, the data have %d", FileName().GetString(), item,
                                       CString::Counted(count, "value").GetString(), grid->NumElements()));
    const CRVXFileHeader::RVXItemInfo& info = *m_header->items[static_cast<std::size_t>(item - 1)];
    // Type 1 items take the grid's float array as it is, with no conversion.
    if (info.dataType == 1) {
        m_reader->PutItemTimestep(item, timestep, ReadTimestepValue(timestep), grid->Data());
        return CTWError::Success();
    }
    // An item of another writer in another element type takes the values
    // converted, each only when it can hold it as it is.
    CRVXBuffer values(info.dataType, count);
    // The first value the item's type cannot hold unchanged fails the whole write, and
    // PutItemTimestep runs only after every value has passed.
    for (int i = 0; i < count; ++i) {
        const double v = grid->Data()[i];
        if (const std::string why = CRVXBuffer::Unfaithful(v, info.dataType); !why.empty())
            return Fail(CString::Formatted("%s: item '%s' cannot take %s at cell %d of timestep %d, %s",
                                           FileName().GetString(), info.name.GetString(), CRVXBuffer::Text(v).c_str(),
                                           i + 1, timestep, why.c_str()));
        values.Set(i, v);
    }
    m_reader->PutItemTimestep(item, timestep, ReadTimestepValue(timestep), values.Data());
    return CTWError::Success();
}

CSmartPtr<AData> CRvxBridge::AllocateSpatialData() {
    // The three spatial-timestep calls throw a heap-allocated CNotSupportedException instead of
    // returning an error.
    throw new CNotSupportedException("Grid files have no spatial timesteps");
}

CTWError CRvxBridge::ReadSpatialTimestep(int, CSmartPtr<AData>*) {
    throw new CNotSupportedException("Grid files have no spatial timesteps");
}

CTWError CRvxBridge::WriteSpatialTimestep(int, CSmartPtr<AData>) {
    throw new CNotSupportedException("Grid files have no spatial timesteps");
}

CTWError CRvxBridge::ReadBathymetry(CSmartPtr<AData>* data) {
    m_lastError.Empty();
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CRegularGridInfo> grid = spatial ? spatial->RegularGridInfo() : nullptr;
    if (!data || !m_header || !grid) return Fail("no grid to read the bathymetry from");
    const EBathymetry layout = BathymetryLayout(m_header->dataType, static_cast<int>(m_header->items.size()));
    int count = 0;
    double time = 0.0;
    CRVXBuffer values;
    // The layout picks timestep 0 of item 1 or static item 1; any other header keeps no
    // bathymetry.
    if (layout == FirstTimestep)
        values = m_reader->ReadItemTimestep(1, 0, count, time);
    else if (layout == StaticItem)
        values = m_reader->ReadStaticItem(1, count);
    else
        return Fail(CString::Formatted("%s: data type %d with %d items keeps no bathymetry", FileName().GetString(),
                                       m_header->dataType, static_cast<int>(m_header->items.size())));
    const int cells = CGridData::CellCount(*grid);
    // The value count must equal the grid's cells, and a failed read is reported as zero values.
    if (!values || values.Count() != cells)
        return Fail(CString::Formatted("%s: the bathymetry has %s, the grid %s", FileName().GetString(),
                                       CString::Counted(values ? values.Count() : 0, "value").GetString(),
                                       CString::Counted(cells, "cell").GetString()));
    // The copy is a fresh float array in which values of any stored type are narrowed to float.
    // Its undefined value is the fixed 1e-35f, with item number -1.
    float* copy = new float[static_cast<std::size_t>(cells)];
    for (int i = 0; i < cells; ++i) copy[i] = static_cast<float>(values.At(i));
    *data = MakeData(copy, spatial->QTYUnit(), VornVariant(1e-35f), -1, 0).get();
    return CTWError::Success();
}

CTWError CRvxBridge::WriteBathymetry(CSmartPtr<AData> data) {
    // The reader writes the mesh, and any exception it throws reaches the caller unchanged.
    m_reader->StoreBathymetry(data.get());
    return CTWError::Success();
}

// Accepts every data object without checking it.
bool CRvxBridge::IsDataValid(AData&) { return true; }

} // namespace Vorn
