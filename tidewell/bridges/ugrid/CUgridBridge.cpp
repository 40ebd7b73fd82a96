/*
 * Connects a CUgridReader to the ABridge interface. Open has the reader parse the file, then
 * builds file, temporal, spatial and item definitions from the reader's title, time axis, mesh and
 * variables, and hands them to the CTidewell manager. Later item reads go back through the reader
 * and land in CFEMData objects built on the manager's default spatial definition, so they need a
 * successful Open first. Item numbers are 1-based positions in the reader's variable list, and
 * timesteps index its time values. Every write path returns a failure from ReadOnly or
 * NotSupported, and Fail keeps the reason in m_lastError.
 */
#include "bridges/ugrid/CUgridBridge.h"

#include "bridges/ugrid/CUgridReader.h"
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "spatial/CFEMData.h"

#include <cmath>

namespace Vorn {

CUgridBridge::CUgridBridge(CTidewell* manager) : ABridge(manager), m_reader(std::make_unique<CUgridReader>()) {
    // Declares "Mesh" and "DataType", so the GetOption and SetOption calls in Open find them.
    SetupOptions();
}

CUgridBridge::~CUgridBridge() = default;

bool CUgridBridge::Identify(const CString& path) { return CUgridReader::Identify(path); }

void CUgridBridge::SetupOptions() {
    DeclareOption("Mesh", "");
    DeclareOption("DataType", 2001);
}

CTWError CUgridBridge::Fail(CString why) {
    m_lastError = std::move(why);
    return CTWError::Failure();
}

CTWError CUgridBridge::ReadOnly(const char* what) {
    return Fail(FileName() + ": cannot " + what + ": UGRID files of other models are read only (convert to .rvxu to "
                                                  "write)");
}

// ---- files ----

CTWError CUgridBridge::Open(CString fileName) {
    // Cleared first, so a successful Open leaves no reason from an earlier failure.
    m_lastError.Empty();
    if (!Tidewell()) return Fail(fileName + ": the bridge has no data manager");
    CString why;
    // An empty "Mesh" option lets the reader take the first two-dimensional topology; a name makes
    // it take that one or fail.
    if (!m_reader->Open(fileName, GetOption("Mesh").ToString().str(), why)) return Fail(why);
    FileName(fileName);
    // DataType is 2002 only when there is at least one variable and every one lies on nodes. A
    // file with no variables, or with one variable on faces among two on nodes, gets 2001.
    bool nodes = !m_reader->Variables().empty();
    for (const CUgridReader::CVariable& v : m_reader->Variables()) nodes &= v.onNodes;
    SetOption("DataType", nodes ? 2002 : 2001);
    // Rebuilt on every Open: one line per variable the reader skipped, with its reason.
    m_notes.clear();
    for (const CUgridReader::CSkipped& s : m_reader->Skipped())
        m_notes.push_back(CString("variable '") + s.variable.c_str() + "': " + s.reason.c_str());

    CSmartPtr<CFileDef> file;
    CSmartPtr<CTemporalDef> temporal;
    CSmartPtr<CSpatialDef> spatial;
    CSmartPtr<CItemDefinitions> items;
    // These reads only build objects from the reader's state. Handing them to the manager is what
    // later reads rely on, because the data objects and the mesh come from DefaultSpatialDef.
    ReadFileDefinition(&file);
    ReadTemporalDefinition(&temporal);
    ReadSpatialDefinition(&spatial);
    ReadItemDefinitions(&items);
    Tidewell()->FileDef(file);
    Tidewell()->DefaultTemporalDef(temporal);
    Tidewell()->DefaultSpatialDef(spatial);
    Tidewell()->ItemDefs(items);
    OpenState(Opened);
    return CTWError::Success();
}

CTWError CUgridBridge::Close() {
    m_lastError.Empty();
    // Only the reader is closed; the definitions handed to the manager stay where they are.
    m_reader->Close();
    OpenState(Closed);
    return CTWError::Success();
}

CTWError CUgridBridge::Create() { return ReadOnly("create a file"); }
CTWError CUgridBridge::Save(CString) { return ReadOnly("save"); }
CTWError CUgridBridge::WriteItemTimestep(int, int, CSmartPtr<AData>) { return ReadOnly("write values"); }
CTWError CUgridBridge::WriteBathymetry(CSmartPtr<AData>) { return ReadOnly("write the mesh"); }
CTWError CUgridBridge::WriteTimestepValue(int, double) { return ReadOnly("write times"); }
CTWError CUgridBridge::WriteFileDefinition(CSmartPtr<CFileDef>) { return CTWError::NotSupported(); }
CTWError CUgridBridge::WriteTemporalDefinition(CSmartPtr<CTemporalDef>) { return CTWError::NotSupported(); }
CTWError CUgridBridge::WriteSpatialDefinition(CSmartPtr<CSpatialDef>) { return CTWError::NotSupported(); }
CTWError CUgridBridge::WriteItemDefinitions(CSmartPtr<CItemDefinitions>) { return CTWError::NotSupported(); }
CTWError CUgridBridge::ReadSpatialTimestep(int, CSmartPtr<AData>*) { return CTWError::NotSupported(); }
CTWError CUgridBridge::WriteSpatialTimestep(int, CSmartPtr<AData>) { return CTWError::NotSupported(); }
// Succeeds because this bridge never writes, so nothing is pending.
CTWError CUgridBridge::Flush() { return CTWError::Success(); }

// ---- definitions ----

CTWError CUgridBridge::ReadFileDefinition(CSmartPtr<CFileDef>* def) {
    CSmartPtr<CFileDef> file = new CFileDef();
    // Title and Source come from the global attributes "title" and "source", and are empty when
    // those are absent.
    CString name = FileName(), title = m_reader->Title(), description = m_reader->Source();
    file->Name(name);
    file->Title(title);
    file->Description(description);
    if (def) *def = file;
    return CTWError::Success();
}

CTWError CUgridBridge::ReadTemporalDefinition(CSmartPtr<CTemporalDef>* def) {
    CSmartPtr<CTemporalDef> axis = new CTemporalDef();
    const CUgridReader::CTime& time = m_reader->Time();
    const std::vector<double>& v = time.values;
    const int count = static_cast<int>(v.size());
    // With no time variable the reader holds no times, and the axis is an undefined one of one
    // step.
    if (time.variable.empty()) {
        axis->SetupUndefinedDef(1);
    } else {
        // Equidistant when every step equals the first (to a part in 1e9).
        const double step = count > 1 ? v[1] - v[0] : 0.0;
        bool equidistant = true;
        for (int t = 2; t < count && equidistant; ++t)
            equidistant = std::fabs((v[t] - v[t - 1]) - step) <= 1e-9 * std::fabs(step);
        // The times are in the file's unit, and unitDays turns one unit into days. For example, 6
        // in a unit of 1/24 day starts the axis 0.25 days after the reference. With no values the
        // start is the reference itself.
        const CQzDateTime start = time.reference + CQzDateTimeSpan(count > 0 ? v[0] * time.unitDays : 0.0);
        if (equidistant)
            axis->SetupEquidistantCalendarDef(start, CQzDateTimeSpan(step * time.unitDays), time.unit, count);
        else {
            axis->SetupNonEquidistantCalendarDef(start, count);
            // The stored times stay in the file's unit, so the axis keeps that unit for the
            // offsets ReadTimestepValue returns.
            axis->timeUnit = time.unit; // of the times ReadTimestepValue gives
        }
    }
    if (def) *def = axis;
    return CTWError::Success();
}

CTWError CUgridBridge::ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) {
    CString projection = m_reader->Projection();
    // The mesh object comes from the reader. The spatial definition is made with qtyUMetre and the
    // projection text the reader chose.
    CSmartPtr<CSpatialDef> spatial = CSpatialDef::CreateFEMDef(projection, qtyUMetre, m_reader->Mesh(), Tidewell());
    if (def) *def = spatial;
    return CTWError::Success();
}

CTWError CUgridBridge::ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) {
    // Items keep the reader's variable order, so item n is Variables()[n - 1] everywhere else in
    // this bridge.
    CSmartPtr<CItemDefinitions> list = new CItemDefinitions();
    for (const CUgridReader::CVariable& v : m_reader->Variables()) {
        CSmartPtr<CItemDef> item = new CItemDef(Tidewell());
        item->Name(v.itemName);
        item->Description(v.description);
        item->QTYType(v.itemType);
        item->QTYUnit(v.unit);
        // The reader keeps the undefined value as a float, and the item carries it as a variant.
        VornVariant undef(v.undef);
        item->UndefValue(undef);
        item->DataCarrier(v.onNodes ? EDataCarrier::Nodes : EDataCarrier::Elements);
        list->Add(item);
    }
    if (defs) *defs = list;
    return CTWError::Success();
}

// ---- data ----

CQzDateTime CUgridBridge::DateOf(int timestep) const {
    const CUgridReader::CTime& time = m_reader->Time();
    // An out-of-range timestep gets a default CQzDateTime. A file without a time axis has no
    // values, so every timestep gets one too.
    if (timestep < 0 || static_cast<std::size_t>(timestep) >= time.values.size()) return CQzDateTime();
    return time.reference + CQzDateTimeSpan(time.values[static_cast<std::size_t>(timestep)] * time.unitDays);
}

double CUgridBridge::ReadTimestepValue(int timestep) {
    const std::vector<double>& v = m_reader->Time().values;
    if (timestep < 0 || static_cast<std::size_t>(timestep) >= v.size()) return 0.0;
    // An offset from the first time: times {100, 106} give 6 for timestep 1. An empty axis or a
    // bad index gives 0.
    return v[static_cast<std::size_t>(timestep)] - v[0];
}

// Every data object lies on the manager's default spatial definition, which Open set.
CSmartPtr<CFEMData> CUgridBridge::MakeData(bool onNodes, int unit, const VornVariant& undef, int item, int timestep) {
    return new CFEMData(onNodes ? EDataCarrier::Nodes : EDataCarrier::Elements, unit, 0, undef, item, DateOf(timestep),
                        Tidewell()->DefaultSpatialDef());
}

CSmartPtr<AData> CUgridBridge::AllocateItemData(int item) {
    const std::vector<CUgridReader::CVariable>& vars = m_reader->Variables();
    // Null when there is no manager or mesh, or when the item is outside 1..number of variables.
    if (!Tidewell() || !m_reader->Mesh() || item < 1 || item > static_cast<int>(vars.size())) return nullptr;
    const CUgridReader::CVariable& v = vars[static_cast<std::size_t>(item - 1)];
    VornVariant undef(v.undef);
    CSmartPtr<CFEMData> data = MakeData(v.onNodes, v.unit, undef, item, 0);
    // MakeData receives the file's undefined number. The column is then filled with a variant
    // marked undefined, so every value starts undefined.
    undef.SetUndef();
    data->Column(v.onNodes).Fill(undef);
    return data.get();
}

CTWError CUgridBridge::ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) {
    m_lastError.Empty();
    const std::vector<CUgridReader::CVariable>& vars = m_reader->Variables();
    // The mesh sizes come from the manager's spatial definition, not from the reader.
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    if (!data || !mesh || !m_reader->IsOpen() || item < 1 || item > static_cast<int>(vars.size()))
        return Fail(CString::Formatted("%s: no item %d on a mesh", FileName().GetString(), item));
    const CUgridReader::CVariable& v = vars[static_cast<std::size_t>(item - 1)];
    const VornVariant undef(v.undef);
    CSmartPtr<CFEMData> target = dynamic_cast<CFEMData*>(data->get());
    // A CFEMData with the same node and element counts and no layers is refilled in place instead
    // of reallocated. Any other object, or none, is replaced by a new one.
    const bool reuse = target && target->NumNodes() == mesh->NumNodes() &&
                       target->NumElements() == mesh->NumElements() && target->NumLayers() == 0;
    if (!reuse) target = MakeData(v.onNodes, v.unit, undef, item, timestep);

    // Straight into the value column when no value of the other kind has to
    // be emptied; otherwise aside and set as a whole.
    float* direct = target->PrepareFloats(v.onNodes);
    // The buffer is only needed when PrepareFloats gives no direct pointer; it is sized to the
    // item's nodes or elements.
    std::vector<float> aside;
    if (!direct) aside.resize(static_cast<std::size_t>(v.onNodes ? mesh->NumNodes() : mesh->NumElements()));
    CString why;
    if (!m_reader->Read(v, timestep, direct ? direct : aside.data(), why)) {
        // A failed read may have overwritten part of the column, so it is cleared rather than left
        // mixed.
        if (direct) target->Column(v.onNodes).Clear(); // partly read: nothing is left of the old values
        return Fail(why);
    }
    if (direct) target->TakeFloats(v.onNodes, v.undef);
    else if (v.onNodes) target->SetNodeValues(aside, v.undef);
    else target->SetElementValues(aside, v.undef);
    // A reused object may have held another item, so its undefined value, carrier and unit are set
    // to this one's. A new object already got them from MakeData.
    if (reuse) {
        target->UndefValue(undef);
        target->DataCarrier(v.onNodes ? EDataCarrier::Nodes : EDataCarrier::Elements);
        target->QTYUnit(v.unit);
    }
    // Set in both cases, since MakeData's date is lost when the object is reused.
    target->Timestep() = DateOf(timestep);
    *data = target.get();
    return CTWError::Success();
}

CTWError CUgridBridge::ReadBathymetry(CSmartPtr<AData>* data) {
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    if (!data || !mesh) return Fail(FileName() + ": no mesh to read the bathymetry from");
    // Node values in metres. The nodes' z coordinates are copied one by one into the value column
    // below.
    CSmartPtr<CFEMData> bathymetry = MakeData(true, qtyUMetre, VornVariant(1e-35f), -1, 0);
    CValueColumn& column = bathymetry->Column(true);
    for (int i = 0; i < mesh->NumNodes(); ++i)
        column.SetNumber(static_cast<std::size_t>(i), CValueColumn::kDouble, mesh->NodeZ(i));
    *data = bathymetry.get();
    return CTWError::Success();
}

CSmartPtr<AData> CUgridBridge::AllocateSpatialData() {
    CSmartPtr<AData> data;
    // The spatial data is the bathymetry object, and null when there is no mesh or manager.
    if (!ReadBathymetry(&data).IsSuccess()) return nullptr;
    return data;
}

bool CUgridBridge::IsDataValid(AData& data) {
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    // Valid for any node-element data with the mesh's node and element counts. Unlike the reuse
    // test in ReadItemTimestep, layers are not checked here.
    return mesh && dynamic_cast<CNodeElementData*>(&data) && data.NumNodes() == mesh->NumNodes() &&
           data.NumElements() == mesh->NumElements();
}

} // namespace Vorn
