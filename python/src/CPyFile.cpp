/*
 * Implements the Python file object. Each method checks its arguments while it holds the
 * interpreter lock. It then releases that lock and takes the process-wide library mutex around
 * calls into the data manager or bridge. Results come back as Python dicts and NumPy arrays.
 * Failures caught by RunCatching, or reported through the bridge's LastError, become CPyError
 * through Fail, or Python index and value errors. Read keeps one data object per item in m_data,
 * and a successful Write clears that item's slot. After Close, Manager throws for any method that
 * goes through it.
 */
#include "CPyFile.h"

#include "PyValues.h"

#include "DefinitionReport.h"

#include "foundation/ExceptionMessage.h"
#include "model/ABridge.h"
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CRegularGridInfo.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "qty/QtyCodes.h"
#include "qty/qty.h"
#include "spatial/AData.h"
#include "vuzude/CVuZudeography.h"

#include <algorithm>

namespace py = pybind11;

namespace Vorn {

namespace {

// Seconds per time unit of a stored axis (seconds, minutes, hours, days).
double SecondsPer(int unit) {
    // Any other unit code, seconds included, gives a factor of 1, so such values pass through
    // unscaled.
    switch (unit) {
    case qtyUMinute: return 60.0;
    case qtyUHour: return 3600.0;
    case qtyUDay: return 86400.0;
    default: return 1.0;
    }
}

const char* UnitAbbreviation(long unit) {
    const char* text = "";
    // A null result is turned into an empty string, so the value can always go into a Python str.
    qtyGetUnitAbbreviation(static_cast<int>(unit), &text);
    return text ? text : "";
}

} // namespace

std::recursive_mutex& CPyFile::LibraryMutex() {
    // A function-local static, created once on first use and shared by the file methods, Render
    // and the work functions.
    static std::recursive_mutex mutex;
    return mutex;
}

CPyFile::CPyFile(const std::string& path) : m_path(path) {
    const CString name(path.c_str());
    CString why;
    {
        // The mutex is taken only after the interpreter lock is released. So a thread waiting on
        // the mutex never stalls Python threads, and a thread holding the mutex can take the
        // interpreter lock back.
        py::gil_scoped_release release;
        std::lock_guard lock(LibraryMutex());
        // Null when no format claims the file; the reason is left in why.
        m_format = CBridgeRegistry::Instance().FormatOf(name, why);
        if (m_format) {
            m_manager = new CTidewell();
            // On a failed Open the manager is dropped, so the check below throws with the reason
            // Open left in why.
            if (!CBridgeRegistry::Open(*m_format, *m_manager, name, why)) m_manager = nullptr;
        }
    }
    // Thrown once both locks are given back. An unknown format and a failed open both end here,
    // with why as the message.
    if (!m_manager) throw CPyError(why.str());
}

// Safe after an explicit Close, because Close returns at once when there is no manager.
CPyFile::~CPyFile() { Close(); }

void CPyFile::Close() {
    // Repeated calls return here, so Close may run any number of times.
    if (!m_manager) return;
    // Python calls this, and deletes the object, with the interpreter lock held.
    py::gil_scoped_release release;
    std::lock_guard lock(LibraryMutex());
    CString ignored;
    // Errors while closing are swallowed; the object counts as closed whatever Close reported.
    RunCatching([&] { m_manager->Close(); }, ignored);
    m_data.clear();
    m_manager = nullptr;
}

void CPyFile::Fail(const CString& message) const { throw CPyError(MessageAbout(CString(m_path.c_str()), message).str()); }

CTidewell& CPyFile::Manager() {
    // Every path into the library passes here, so use after Close raises instead of dereferencing
    // null.
    if (!m_manager) throw CPyError(m_path + ": the file is closed");
    return *m_manager;
}

CItemDef& CPyFile::Item(int item) {
    CSmartPtr<CItemDefinitions> items = Manager().ItemDefs();
    // A file without item definitions has a count of 0, so every item number is rejected.
    const int count = items ? items->Count() : 0;
    if (item < 1 || item > count)
        throw py::index_error(CString::Formatted("%s: no item %d (the file has %s)", m_path.c_str(), item,
                                                 CString::Counted(count, "item").GetString())
                                  .str());
    // Python numbers items from 1 and the list from 0: item 1 is (*items)[0].
    return *(*items)[item - 1];
}

CItemDef& CPyFile::CheckedTimestep(int item, int t) {
    CItemDef& def = Item(item);
    // Checked against the item's own temporal definition. Valid t runs from 0 to count - 1; an
    // item without a definition accepts no timestep.
    const int steps = def.TemporalDef() ? def.TemporalDef()->count : 0;
    if (t < 0 || t >= steps)
        throw py::index_error(CString::Formatted("%s: no timestep %d (item %d has %s)", m_path.c_str(), t, item,
                                                 CString::Counted(steps, "timestep").GetString())
                                  .str());
    return def;
}

CFEMInfo* CPyFile::Mesh() {
    CSmartPtr<CSpatialDef> def = Manager().DefaultSpatialDef();
    // Null for a grid file or when there is no default spatial definition; the geometry methods
    // turn null into an error.
    return def ? def->FEMInfo().get() : nullptr;
}

py::dict CPyFile::FileDefinition() {
    CSmartPtr<CFileDef> def = Manager().FileDef();
    py::dict d;
    // A missing file definition yields empty strings, not None.
    d["title"] = def ? def->Title().str() : std::string();
    d["name"] = def ? def->Name().str() : std::string();
    d["description"] = def ? def->Description().str() : std::string();
    return d;
}

py::dict CPyFile::TemporalDefinition() {
    CSmartPtr<CTemporalDef> t = Manager().DefaultTemporalDef();
    py::dict d;
    // Without a temporal definition, kind is derived from 0 and count is 0.
    d["kind"] = AxisKindName(t ? t->kind : 0);
    d["count"] = t ? t->count : 0;
    // None when the axis has no fixed start date.
    d["start"] = t && t->HasFixedStartDate() ? py::object(py::float_(double(t->startDate))) : py::none();
    const bool equidistant =
        t && (t->kind == CTemporalDef::EquidistantRelative || t->kind == CTemporalDef::EquidistantCalendar);
    // Only equidistant axes have a step, given as total seconds of the span.
    d["step"] = equidistant ? py::object(py::float_(t->span.GetTotalSeconds())) : py::none();
    return d;
}

py::array_t<double> CPyFile::Times() {
    CTidewell& manager = Manager();
    CSmartPtr<CTemporalDef> t = manager.DefaultTemporalDef();
    const int count = t ? t->count : 0;
    const bool listed = t && (t->kind == CTemporalDef::NonEquidistantCalendar ||
                              t->kind == CTemporalDef::NonEquidistantRelative);
    // A bridge may learn the time of a listed timestep only by reading it (a
    // time value of 0 after the first timestep): the first item is read there.
    std::vector<double> values(static_cast<std::size_t>(listed ? count : 0));
    // Only listed axes ask the bridge, so only they take the library mutex; the other kinds are
    // computed from the definition alone.
    if (listed) {
        py::gil_scoped_release release;
        std::lock_guard lock(LibraryMutex());
        ABridge& bridge = *manager.Bridge();
        CSmartPtr<CItemDefinitions> items = manager.ItemDefs();
        CSmartPtr<AData> scratch;
        for (int i = 0; i < count; ++i) {
            double& value = values[static_cast<std::size_t>(i)];
            value = bridge.ReadTimestepValue(i);
            // Timestep 0 is never retried, because 0 is a plausible first time. A failed read is
            // ignored, and the second ReadTimestepValue result is kept whatever it is.
            if (i > 0 && value == 0.0 && items && items->Count() > 0) {
                CString ignored;
                // One scratch object is reused for every retried timestep.
                RunCatching([&] { (*items)[0]->ReadTimestep(i, &scratch); }, ignored);
                value = bridge.ReadTimestepValue(i);
            }
        }
    }
    // Filled with the interpreter lock held again. When there is no temporal definition, count is
    // 0 and the loop never dereferences t.
    py::array_t<double> out(count);
    double* v = out.mutable_data();
    for (int i = 0; i < count; ++i) {
        switch (t->kind) {
        case CTemporalDef::EquidistantCalendar:
            v[i] = double(t->GetTimestepValue(i));
            break;
        case CTemporalDef::EquidistantRelative:
            // startOffset and span are scaled by 86400, so they are taken as days. For example,
            // offset 0 and span 0.5 give 0, 43200 and 86400 for i = 0, 1, 2.
            v[i] = (double(t->startOffset) + i * double(t->span)) * 86400.0;
            break;
        case CTemporalDef::NonEquidistantCalendar:
            // The stored value is converted from timeUnit to days and added to the start date. For
            // example, 6 in hours adds 6 * 3600 / 86400 = 0.25 days.
            v[i] = double(t->startDate) + values[static_cast<std::size_t>(i)] * SecondsPer(t->timeUnit) / 86400.0;
            break;
        case CTemporalDef::NonEquidistantRelative:
            // For example, 90 with a minute unit gives 5400 seconds.
            v[i] = values[static_cast<std::size_t>(i)] * SecondsPer(t->timeUnit);
            break;
        default:
            // Any other kind gives the timestep index.
            v[i] = i;
        }
    }
    return out;
}

py::dict CPyFile::SpatialDefinition() {
    CSmartPtr<CSpatialDef> s = Manager().DefaultSpatialDef();
    py::dict d;
    // kind stays None unless a mesh or grid is found; with no spatial definition the dict holds
    // only kind.
    d["kind"] = py::none();
    if (!s) return d;
    const CVuZudeography* cartography = s->GetCartography();
    // The cartography object's projection name is preferred; otherwise the spatial definition's
    // own projection string is used.
    d["projection"] = cartography ? std::string(cartography->GetProjectionName()) : s->Projection().str();
    d["dimensions"] = s->NumDim();
    // A mesh takes precedence over a grid when both are present.
    if (CSmartPtr<CFEMInfo> mesh = s->FEMInfo()) {
        d["kind"] = "mesh";
        d["nodes"] = mesh->NumNodes();
        d["elements"] = mesh->NumElements();
        d["layers"] = mesh->NumLayers();
        const CRectangle& r = mesh->BoundingRect();
        // Extent order is x min, x max, y min, y max, z min, z max.
        d["extent"] = py::make_tuple(r.Min().x, r.Max().x, r.Min().y, r.Max().y, r.Min().z, r.Max().z);
    } else if (CSmartPtr<CRegularGridInfo> grid = s->RegularGridInfo()) {
        d["kind"] = "grid";
        d["origin"] = py::make_tuple(grid->Origin().x, grid->Origin().y);
        d["orientation"] = grid->Orientation();
        d["minimum"] = py::make_tuple(grid->XMin(), grid->YMin(), grid->ZMin());
        d["spacing"] = py::make_tuple(grid->DX(), grid->DY(), grid->DZ());
        d["counts"] = py::make_tuple(grid->XCount(), grid->YCount(), grid->ZCount());
    }
    return d;
}

py::list CPyFile::ItemDefinitions() {
    CSmartPtr<CItemDefinitions> items = Manager().ItemDefs();
    py::list list;
    for (int i = 0; items && i < items->Count(); ++i) {
        const CItemDef& item = *(*items)[i];
        py::dict d;
        // Numbered from 1, matching what Item and Read accept.
        d["number"] = i + 1;
        d["name"] = item.Name().str();
        d["description"] = item.Description().str();
        d["type"] = item.QTYType();
        d["type_name"] = item.QTYTypeStr().str();
        d["unit"] = item.QTYUnit();
        d["unit_name"] = item.QTYUnitStr().str();
        d["unit_symbol"] = UnitAbbreviation(item.QTYUnit());
        // Any carrier other than nodes is reported as elements.
        d["on"] = item.DataCarrier() == EDataCarrier::Nodes ? "nodes" : "elements";
        d["undefined"] = double(item.UndefValue());
        list.append(d);
    }
    return list;
}

py::list CPyFile::Notes() {
    py::list list;
    // Without a bridge the list stays empty.
    if (const CSmartPtr<ABridge>& bridge = Manager().Bridge())
        for (const CString& note : bridge->Notes()) list.append(note.str());
    return list;
}

py::array_t<float> CPyFile::ToArray(AData& data) {
    const std::size_t count = ValueCount(data);
    // The array is created while the caller holds the interpreter lock, which NumPy needs. Only
    // the copy into its memory runs with the lock released.
    py::array_t<float> out(static_cast<py::ssize_t>(count));
    float* target = out.mutable_data();
    py::gil_scoped_release release;
    CopyValues(data, std::span<float>(target, count));
    return out;
}

py::array_t<float> CPyFile::Read(int item, int t) {
    // Checked with the interpreter lock held, so bad numbers raise IndexError directly.
    CItemDef& def = CheckedTimestep(item, t);
    py::gil_scoped_release release;
    std::lock_guard lock(LibraryMutex());
    // m_data grows to hold a slot for this item; slots of items not yet read stay null.
    if (m_data.size() < static_cast<std::size_t>(item)) m_data.resize(static_cast<std::size_t>(item));
    // A reference to the cached slot, so ReadTimestep works on the item's kept object and the
    // result stays cached.
    CSmartPtr<AData>& data = m_data[static_cast<std::size_t>(item - 1)];
    CString thrown;
    bool read = false;
    // read is true only if the call succeeds and leaves a non-null object. An exception is caught
    // into thrown and leaves read false.
    RunCatching([&] { read = def.ReadTimestep(t, &data).IsSuccess() && data; }, thrown);
    if (!read) {
        // A failed read clears the slot, so a partly filled object is not reused.
        data = nullptr;
        // The message comes first from a caught exception, then from the bridge's last error, then
        // from the generic text.
        const CString& why = thrown.IsEmpty() ? Manager().Bridge()->LastError() : thrown;
        Fail(why.IsEmpty() ? CString::Formatted("timestep %d of item %d cannot be read", t, item) : why);
    }
    // Taken back before ToArray, which allocates a NumPy array. The mutex stays held until the
    // function returns.
    py::gil_scoped_acquire acquire;
    return ToArray(*data);
}

py::array_t<float> CPyFile::ReadAt(int item, double days) {
    CItemDef& def = Item(item);
    // Unlike Read, this uses a fresh data object and leaves the m_data cache alone.
    CSmartPtr<AData> data;
    // Starts as a failure, so an exception inside ReadTimestep, which leaves error unchanged,
    // still counts as failed.
    CTWError error = CTWError::Failure();
    CString thrown;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(LibraryMutex());
        RunCatching([&] { error = def.ReadTimestep(CQzDateTime(days), &data); }, thrown);
    }
    // A date off the axis becomes IndexError, like a bad timestep number, with the date in ISO
    // form to the second.
    if (error.source == CTWError::SourceDate)
        throw py::index_error(CString::Formatted("%s: %s is outside the time axis of item %d", m_path.c_str(),
                                                 CQzDateTime(days).Format("%Y-%m-%dT%H:%M:%S").GetString(), item)
                                  .str());
    // The same message order as Read: the exception, then the bridge error, then the generic text.
    if (!error.IsSuccess() || !data)
        Fail(!thrown.IsEmpty()                              ? thrown
             : !Manager().Bridge()->LastError().IsEmpty() ? Manager().Bridge()->LastError()
                                                            : CString::Formatted("item %d cannot be read", item));
    return ToArray(*data);
}

void CPyFile::Write(int item, int t, py::array_t<float, py::array::c_style | py::array::forcecast> values) {
    CItemDef& def = Item(item);
    const int steps = def.TemporalDef() ? def.TemporalDef()->count : 0;
    // t may equal steps, which appends a timestep. For example, with 10 timesteps, t from 0 to 10
    // is accepted.
    if (t < 0 || t > steps)
        throw py::index_error(CString::Formatted("%s: timestep %d cannot be written (item %d has %s; the next is %d)",
                                                 m_path.c_str(), t, item,
                                                 CString::Counted(steps, "timestep").GetString(), steps)
                                  .str());
    if (!m_format->Can(CBridgeFormat::CanWrite)) Fail(CString::Formatted("a %s file is only read", m_format->name));
    // NaN inputs are stored as this value, narrowed from double to float.
    const float undef = static_cast<float>(double(def.UndefValue()));
    // forcecast and c_style give a contiguous float buffer, viewed in place. size() is the total
    // element count, whatever the array's shape.
    const std::span<const float> in(values.data(), static_cast<std::size_t>(values.size()));
    CString why;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(LibraryMutex());
        ABridge& bridge = *Manager().Bridge();
        CString thrown;
        const bool done = RunCatching(
            [&] {
                // The present timestep gives a data object of the right
                // shape, a new one the bridge's empty object.
                CSmartPtr<AData> data;
                // A failed read of an existing timestep also falls back to allocation instead of
                // failing the write.
                if (t >= steps || !def.ReadTimestep(t, &data).IsSuccess() || !data)
                    data = bridge.AllocateItemData(item);
                if (!data) {
                    why = CString::Formatted("item %d has no data object to write", item);
                    return;
                }
                const std::size_t count = ValueCount(*data);
                // For example, a mesh item with 500 elements and an array of 400 floats stops
                // here.
                if (count != in.size()) {
                    why = CString::Formatted("item %d takes %s, not %zu", item,
                                             CString::Counted(static_cast<long long>(count), "value").GetString(),
                                             in.size());
                    return;
                }
                StoreValues(*data, in, undef);
                // After a successful write, the item's cached read object is cleared, so the next
                // Read asks the bridge afresh.
                if (!def.WriteTimestep(t, data).IsSuccess())
                    why = bridge.LastError().IsEmpty() ? CString::Formatted("timestep %d of item %d cannot be written", t, item)
                                                       : bridge.LastError();
                else if (m_data.size() >= static_cast<std::size_t>(item))
                    m_data[static_cast<std::size_t>(item - 1)] = nullptr;
            },
            thrown);
        // A caught exception replaces any reason set inside the lambda.
        if (!done) why = thrown;
    }
    if (!why.IsEmpty()) {
        // The size mismatch, recognised by " takes " in its text, becomes ValueError; every other
        // reason becomes TidewellError.
        if (why.str().find(" takes ") != std::string::npos) throw py::value_error(m_path + ": " + why.str());
        Fail(why);
    }
}

void CPyFile::Save(const std::string& path) {
    CTidewell& manager = Manager();
    if (!m_format->Can(CBridgeFormat::CanWrite)) Fail(CString::Formatted("a %s file is only read", m_format->name));
    // An empty path saves to the name the bridge holds for the open file.
    CString target(path.empty() ? manager.Bridge()->FileName().GetString() : path.c_str());
    CString why;
    {
        py::gil_scoped_release release;
        std::lock_guard lock(LibraryMutex());
        CString thrown;
        bool saved = false;
        // A thrown exception and a false result are told apart; false uses the bridge's last error
        // when there is one.
        if (!RunCatching([&] { saved = manager.Save(target); }, thrown)) why = thrown;
        else if (!saved)
            why = manager.Bridge()->LastError().IsEmpty() ? CString("cannot save") : manager.Bridge()->LastError();
    }
    // The message names the target path, which may differ from the opened path.
    if (!why.IsEmpty()) throw CPyError(MessageAbout(target, why).str());
}

py::array_t<double> CPyFile::NodeCoordinates() {
    const CFEMInfo* mesh = Mesh();
    if (!mesh) Fail("holds a regular grid, not a mesh: it has no nodes");
    // Row-major, one row of x, y, z per node.
    py::array_t<double> out({static_cast<py::ssize_t>(mesh->NumNodes()), py::ssize_t(3)});
    double* v = out.mutable_data();
    for (int n = 0; n < mesh->NumNodes(); ++n) {
        const CCoordinate node = mesh->NodeCoordinate(n);
        *v++ = node.x;
        *v++ = node.y;
        *v++ = node.z;
    }
    return out;
}

py::array_t<int> CPyFile::Connectivity() {
    const CFEMInfo* mesh = Mesh();
    if (!mesh) Fail("holds a regular grid, not a mesh: it has no elements");
    const CIndexLists& lists = mesh->ElementNodes();
    std::size_t widest = 0;
    // The widest element sets the column count; an empty mesh gives a 0 x 0 array.
    for (std::size_t e = 0; e < lists.size(); ++e) widest = std::max(widest, lists[e].size());
    py::array_t<int> out({static_cast<py::ssize_t>(lists.size()), static_cast<py::ssize_t>(widest)});
    int* v = out.mutable_data();
    for (std::size_t e = 0; e < lists.size(); ++e) {
        const std::span<const int> nodes = lists[e];
        v = std::copy(nodes.begin(), nodes.end(), v);
        // Shorter rows are padded with -1. For example, with triangles and quads mixed, the width
        // is 4 and each triangle row ends in -1.
        v = std::fill_n(v, widest - nodes.size(), -1);
    }
    return out;
}

py::array_t<double> CPyFile::ElementCentres() {
    const CFEMInfo* mesh = Mesh();
    if (!mesh) Fail("holds a regular grid, not a mesh: it has no elements");
    const auto& elements = mesh->Elements();
    // One row of x, y, z per element centre, in element order.
    py::array_t<double> out({static_cast<py::ssize_t>(elements.size()), py::ssize_t(3)});
    double* v = out.mutable_data();
    for (const CElementDescription& e : elements) {
        *v++ = e.centre.x;
        *v++ = e.centre.y;
        *v++ = e.centre.z;
    }
    return out;
}

} // namespace Vorn
