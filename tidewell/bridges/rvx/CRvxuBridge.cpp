/*
 * Connects rvxu files, whose values lie on the nodes or elements of an unstructured mesh, to the
 * data manager. Open and Create take the mesh from the manager's default spatial definition; each
 * item's values then travel as CFEMData, read from the reader or handed to it with
 * PutItemTimestep. Data type 2002 puts every item on nodes and 2001 on elements. A layered file
 * (either type over a three-dimensional mesh) keeps every timestep's node heights as item 1, on
 * nodes. Save and AddMark first copy the manager's item names, quantities and undefined values
 * into the header.
 */
#include "bridges/rvx/CRvxuBridge.h"

#include "bridges/rvx/CRVXFileHeader.h"
#include "bridges/rvx/CRVXReader.h"
#include "bridges/rvx/CRVXUReader.h"
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CItemDef.h"
#include "model/CSpatialDef.h"
#include "model/CTemporalDef.h"
#include "model/CTidewell.h"
#include "qty/QtyCodes.h"
#include "qty/qty.h"
#include "spatial/CFEMData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn {

namespace {

// Header data types. Only these two can make a file layered (see Is3D), and 2002 moves every item
// onto nodes.
constexpr int kElementValues = 2001;
constexpr int kNodeValues = 2002;
// Validate's message when a layered file does not begin with the geometry item.
const char* const kIllegal3D = "Illegal 3D FEM data file. First item must be of type 'qtyIItemGeometry3D'";

// Values of an rvxu item are floats; undefined ones carry the item's undefined value.
VornVariant FloatValue(const VornVariant& undef) { return VornVariant(static_cast<float>(static_cast<double>(undef))); }

// True when a column's floats are the values a float item takes as they are:
// every value a float, each undefined one holding `undef` itself (as values
// set from a float array do). Sixteen states at a time; a float is looked at
// only where its value is undefined.
// The numbers of a double column as a float item's values, `undef` for the
// undefined ones; false, with `out` left alone, when a value is not a number
// or beyond a float's range (the general path then says which).
bool DoublesAsFloats(const CValueColumn& column, float undef, CRVXBuffer& out) {
    // Without a state or double array there is nothing to convert, so the caller falls through to
    // its next path.
    const std::uint8_t* states = column.States();
    const double* doubles = column.Doubles();
    if (!states || !doubles) return false;
    const std::size_t n = column.size();
    // Type 1 is the float type a float item has. The buffer is left unfilled because the loop
    // writes every entry or returns before the buffer is used.
    CRVXBuffer floats = CRVXBuffer::Unfilled(1, static_cast<int>(n));
    float* to = reinterpret_cast<float*>(floats.Data());
    constexpr double kMax = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t state = states[i];
        const double v = doubles[i];
        // An undefined state wins over whatever double sits beside it.
        if (state & CValueColumn::kUndef) {
            to[i] = undef;
        } else if (CValueColumn::IsNumeric(state) && !(std::fabs(v) > kMax && std::isfinite(v))) {
            // Reached for numeric states unless the value is finite and beyond float range. 1e300
            // therefore returns false, while infinity and NaN pass the test and narrow as they
            // are.
            to[i] = static_cast<float>(v);
        } else {
            return false;
        }
    }
    // `out` changes only after every value has converted.
    out = std::move(floats);
    return true;
}

// Bits are compared with memcpy rather than ==, so a NaN undefined value matches its own bit
// pattern and -0.0 does not match 0.0.
bool FloatsAsStored(const CValueColumn& column, float undef) {
    const std::uint8_t* states = column.States();
    const float* floats = column.Floats();
    if (!states || !floats) return false;
    constexpr std::uint8_t kUndefFloat = CValueColumn::kFloat | CValueColumn::kUndef;
    std::uint32_t u;
    std::memcpy(&u, &undef, sizeof u);
    // A plain float state always holds. An undefined float state holds only when its stored bits
    // equal undef's bits. Any other state (double, other flags) fails.
    const auto holds = [&](std::size_t i) {
        if (states[i] == CValueColumn::kFloat) return true;
        std::uint32_t f;
        std::memcpy(&f, floats + i, sizeof f);
        return states[i] == kUndefFloat && f == u;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Splats both accepted state bytes over 16 lanes so one compare checks 16 states.
    const __m128i floatState = _mm_set1_epi8(static_cast<char>(CValueColumn::kFloat));
    const __m128i undefState = _mm_set1_epi8(static_cast<char>(kUndefFloat));
    for (; i + 16 <= column.size(); i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states + i));
        const int undefined = _mm_movemask_epi8(_mm_cmpeq_epi8(s, undefState));
        // The two masks OR together to 0xFFFF only when every lane is one of the two states. A
        // double in lane 3, for example, leaves 0xFFF7 and returns false.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(s, floatState)) | undefined) != 0xFFFF) return false;
        // Visits only the undefined lanes: lanes &= lanes - 1 drops the lowest set bit and
        // countr_zero gives its lane. Mask 0b1010 checks lanes 1 then 3.
        for (int lanes = undefined; lanes != 0; lanes &= lanes - 1)
            if (!holds(i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(lanes))))) return false;
    }
#endif
    // Finishes the last fewer than 16 states, or the whole column when SSE2 is absent.
    for (; i < column.size(); ++i)
        if (!holds(i)) return false;
    return true;
}

} // namespace

// The reader is made after the options and is given this bridge.
CRvxuBridge::CRvxuBridge(CTidewell* manager) : ARVXBridge(manager) {
    SetupOptions();
    m_reader = new CRVXUReader(this);
}

CRvxuBridge::~CRvxuBridge() = default;

// False until a header exists. Only data types 2001 and 2002 over a three-dimensional default
// spatial definition count as layered.
bool CRvxuBridge::Is3D() const {
    if (!m_header || (m_header->dataType != kElementValues && m_header->dataType != kNodeValues)) return false;
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    return spatial && spatial->NumDim() == 3;
}

// Item numbers are 1-based. In a layered element-value file, item 1 lies on nodes and item 2 on
// elements; in a 2002 file every item lies on nodes.
EDataCarrier CRvxuBridge::CarrierOf(int item) const {
    if ((Is3D() && item == 1) || (m_header && m_header->dataType == kNodeValues)) return EDataCarrier::Nodes;
    return EDataCarrier::Elements;
}

// Files that are not layered always pass.
bool CRvxuBridge::Validate(CString& message) {
    if (!Is3D()) return true;
    if (m_header->items.empty() || m_header->items.front()->qtyType != qtyIItemGeometry3D) {
        message = kIllegal3D;
        return false;
    }
    return true;
}

// ---- files ----

CTWError CRvxuBridge::Open(CString fileName) {
    // A nonzero code from OpenReader is returned as it is.
    if (CTWError opened = OpenReader(fileName); opened.code != 0) return opened;

    // Is3D, which Validate calls, reads the manager's default spatial definition, so the
    // definitions are taken before validating.
    if (CTWError taken = TakeDefinitions(fileName); !taken.IsSuccess()) return taken;

    CString message;
    if (!Validate(message)) {
        // On each failure after the reader opened, it is closed before returning.
        m_reader->Close(true);
        return Fail(fileName + ": " + message);
    }
    // Without a mesh the reader's own LastError text becomes the failure message.
    if (!Tidewell()->DefaultSpatialDef() || !Tidewell()->DefaultSpatialDef()->FEMInfo()) {
        const CString why = m_reader->LastError();
        m_reader->Close(true);
        return Fail(why);
    }
    // Save accepts only Opened or Created.
    OpenState(Opened);
    return CTWError::Success();
}

CTWError CRvxuBridge::Create() {
    m_lastError.Empty();
    if (!m_reader || !Tidewell()) return Fail("no reader or data manager");
    CSmartPtr<CSpatialDef> spatial = Tidewell()->DefaultSpatialDef();
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    // Creation needs a mesh because every count below comes from it.
    if (!mesh) return Fail("an rvxu file needs a mesh as its spatial definition");

    // Any problem text stops Create before a header is made.
    if (CString problem = UndefinedValueProblem(FileName()); !problem.IsEmpty()) return Fail(problem);

    CSmartPtr<CRVXFileHeader> header = NewHeader();

    CSmartPtr<CRVXFileHeader::RVXCustomBlock> block = new CRVXFileHeader::RVXCustomBlock();
    block->name = "TARN_FM";
    block->dataType = 4;
    block->size = 4;
    // Four ints: nodes, elements, dimension and layers. A flat mesh of 100 nodes and 150 elements
    // gives {100, 150, 2, 0}; with 5 layers it gives {100, 150, 3, 5}.
    const int counts[4] = {mesh->NumNodes(), mesh->NumElements(), 2 + (mesh->NumLayers() > 0 ? 1 : 0),
                           mesh->NumLayers()};
    block->data.resize(sizeof counts);
    // The 16 bytes are copied in the machine's own int layout.
    std::memcpy(block->data.data(), counts, sizeof counts);
    header->blocks.push_back(block);

    // The nine static items of the mesh; coordinates in double precision, so
    // that large projected coordinates survive a round trip.
    struct SStatic {
        const char* name;
        int dataType;
        int count;
    };
    const int nodes = mesh->NumNodes(), elements = mesh->NumElements();
    // Nine statics. Coordinates use type 2, while ids, codes and node counts use type 4. The
    // element-node index list holds the total of all elements' node lists.
    const SStatic statics[CRVXUReader::StaticCount] = {
        {"node id", 4, nodes},
        {"x coordinate", 2, nodes},
        {"y coordinate", 2, nodes},
        {"z coordinate", 2, nodes},
        {"node code", 4, nodes},
        {"element id", 4, elements},
        {"element code", 4, elements},
        {"# nodes in elements", 4, elements},
        {"indeces of nodes in element", 4, static_cast<int>(mesh->ElementNodes().TotalValues())},
    };
    std::vector<CSmartPtr<CRVXFileHeader::RVXItemInfo>>& list = m_reader->StaticItems();
    // Cleared so that a repeated Create does not append a second set.
    list.clear();
    for (const SStatic& s : statics) {
        CSmartPtr<CRVXFileHeader::RVXItemInfo> info = new CRVXFileHeader::RVXItemInfo();
        info->name = s.name;
        info->dataType = s.dataType;
        info->qtyType = 999;
        info->axisKind = 2;
        info->axisUnit = Tidewell()->DefaultSpatialDef()->QTYUnit();
        info->counts[0] = s.count;
        info->spacings[0] = 1;
        list.push_back(info);
    }

    // A nonzero Strata status from the reader becomes the failure.
    if (int s = m_reader->SetNewHeader(header)) return FailStrata(s);
    CString message;
    // Runs after the new header is set, because Is3D reads the header.
    if (!Validate(message)) return Fail(message);
    // Timestep times recorded from an earlier file are dropped.
    m_times.clear();
    OpenState(Created);
    return CTWError::Success();
}

// Copies the name, quantity, unit and float undefined value of each of the first min(definitions,
// header items) items. Edits made to the manager's definitions after WriteItemDefinitions thereby
// reach the file.
void CRvxuBridge::CarryItemDefinitions() {
    CSmartPtr<CItemDefinitions> items = Tidewell() ? Tidewell()->ItemDefs() : nullptr;
    if (!m_header || !items) return;
    const int n = std::min(items->Count(), static_cast<int>(m_header->items.size()));
    for (int i = 0; i < n; ++i) {
        CSmartPtr<CItemDef> def = (*items)[i];
        CRVXFileHeader::RVXItemInfo& info = *m_header->items[static_cast<std::size_t>(i)];
        info.name = def->Name();
        info.qtyType = static_cast<int>(def->QTYType());
        info.unit = static_cast<int>(def->QTYUnit());
        info.deleteValue = FloatValue(def->UndefValue());
    }
}

CTWError CRvxuBridge::Save(CString fileName) {
    m_lastError.Empty();
    if (OpenState() != Opened && OpenState() != Created) return Fail(fileName + ": cannot save, no file is open");
    if (CString problem = UndefinedValueProblem(fileName); !problem.IsEmpty()) return Fail(problem);
    // Item definitions reach the header before the reader writes.
    CarryItemDefinitions();
    if (int s = m_reader->Save(fileName)) return FailStrata(s);
    // The bridge's file name changes only after a successful save.
    FileName(fileName);
    return CTWError::Success();
}

// ---- definitions ----

CTWError CRvxuBridge::ReadSpatialDefinition(CSmartPtr<CSpatialDef>* def) {
    // CreateSpatialInfo returns a raw pointer. A mesh is owned by the smart pointer; anything else
    // is deleted here, leaving a null mesh for CreateFEMDef.
    CSpatialInfo* info = m_reader->CreateSpatialInfo();
    CSmartPtr<CFEMInfo> mesh = dynamic_cast<CFEMInfo*>(info);
    if (info && !mesh) delete info;
    CString projection = m_header ? m_header->projection : CString();
    // The unit is always metre, whatever the file holds.
    CSmartPtr<CSpatialDef> spatial = CSpatialDef::CreateFEMDef(projection, qtyUMetre, mesh, Tidewell());
    if (def) *def = spatial;
    return CTWError::Success();
}

CTWError CRvxuBridge::WriteSpatialDefinition(CSmartPtr<CSpatialDef> def) {
    if (m_header && def) {
        m_header->projection = def->Projection();
        // Mesh files keep only the projection, so the grid geography is zeroed.
        m_header->longitude = m_header->latitude = m_header->orientation = 0.0;
    }
    return CTWError::Success();
}

CTWError CRvxuBridge::ReadItemDefinitions(CSmartPtr<CItemDefinitions>* defs) {
    CSmartPtr<CItemDefinitions> list = new CItemDefinitions();
    const bool layered = Is3D();
    for (std::size_t i = 0; m_header && i < m_header->items.size(); ++i) {
        const CRVXFileHeader::RVXItemInfo& info = *m_header->items[i];
        CSmartPtr<CItemDef> item = new CItemDef(Tidewell());
        item->Name(info.name);
        item->QTYType(info.qtyType);
        item->QTYUnit(info.unit);
        // The file's delete value (Strata's default for floats is 1e-35).
        item->UndefValue(FloatValue(info.deleteValue));
        // Follows the same rule as CarrierOf, by index: i == 0 is item 1.
        item->DataCarrier((layered && i == 0) || m_header->dataType == kNodeValues ? EDataCarrier::Nodes
                                                                                      : EDataCarrier::Elements);
        list->Add(item);
    }
    if (defs) *defs = list;
    return CTWError::Success();
}

CTWError CRvxuBridge::WriteItemDefinitions(CSmartPtr<CItemDefinitions> defs) {
    // Without a header or manager there is nothing to rebuild, and this still succeeds.
    if (!m_header || !Tidewell()) return CTWError::Success();
    CSmartPtr<CItemDefinitions> items = Tidewell()->ItemDefs();
    if (!defs) defs = items;
    CSmartPtr<CSpatialDef> spatial = Tidewell()->DefaultSpatialDef();
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    // A layered list lacking the geometry item first gets a node item "Z coordinate" at the front
    // of the manager's list, and of `defs` when that is a separate list, so both number alike.
    // [temperature] becomes [Z coordinate, temperature], and temperature becomes item 2.
    if (Is3D() && (items->Count() == 0 || (*items)[0]->QTYType() != qtyIItemGeometry3D)) {
        CSmartPtr<CItemDef> z = new CItemDef(Tidewell());
        z->Name("Z coordinate");
        z->Description("");
        z->QTYType(qtyIItemGeometry3D);
        z->QTYUnit(spatial->QTYUnit());
        z->UndefValue(VornVariant(1e-35f));
        z->DataCarrier(EDataCarrier::Nodes);
        items->Insert(0, z);
        if (defs.get() != items.get()) defs->Insert(0, z);
    }
    // Without a mesh every count is 0.
    const int nodes = mesh ? mesh->NumNodes() : 0, elements = mesh ? mesh->NumElements() : 0;
    const int layers = mesh ? mesh->NumLayers() : 0;
    // Header items are rebuilt from scratch, one per definition.
    m_header->items.clear();
    for (int i = 0; i < defs->Count(); ++i) {
        CSmartPtr<CItemDef> def = (*defs)[i];
        CSmartPtr<CRVXFileHeader::RVXItemInfo> info = new CRVXFileHeader::RVXItemInfo();
        info->name = def->Name();
        info->qtyType = static_cast<int>(def->QTYType());
        info->unit = static_cast<int>(def->QTYUnit());
        // Every item is written as floats (type 1).
        info->dataType = 1;
        info->deleteValue = FloatValue(def->UndefValue());
        info->axisKind = 2;
        info->axisUnit = spatial ? spatial->QTYUnit() : 0;
        // i + 1 because CarrierOf takes 1-based item numbers. The count is the mesh's node or
        // element count.
        info->counts[0] = CarrierOf(i + 1) == EDataCarrier::Nodes ? nodes : elements;
        info->spacings[0] = 1;
        // The dimension is 2, or 3 when the mesh has layers, as in the TARN_FM block.
        info->dimension = 2 + (layers > 0 ? 1 : 0);
        info->numNodes = nodes;
        info->numElements = elements;
        info->numLayers = layers;
        m_header->items.push_back(info);
    }
    return CTWError::Success();
}

// ---- data ----

CSmartPtr<CFEMData> CRvxuBridge::MakeData(EDataCarrier carrier, int unit, const VornVariant& undef, int itemNo,
                                          std::span<const float> z) {
    // The object is stamped with timestep 0's value; ReadItemTimestep sets the real one.
    CSmartPtr<CSpatialDef> spatial = Tidewell()->DefaultSpatialDef();
    CSmartPtr<CFEMInfo> mesh = spatial->FEMInfo();
    CTemporalDef& time = *Tidewell()->DefaultTemporalDef();
    CSmartPtr<CFEMData> data =
        new CFEMData(carrier, unit, mesh->NumLayers(), undef, itemNo, time.GetTimestepValue(0), spatial);
    // Non-empty heights replace the mesh with a copy carrying them; empty ones keep the default
    // mesh.
    if (!z.empty()) data->SetMesh(mesh->WithNodeHeights(z));
    return data;
}

// Returns null without an item definition or a mesh.
CSmartPtr<AData> CRvxuBridge::AllocateItemData(int item) {
    CSmartPtr<CItemDef> def = Item(item);
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    if (!def || !spatial || !spatial->FEMInfo()) return nullptr;
    const EDataCarrier carrier = CarrierOf(item);
    VornVariant undef = def->UndefValue();
    // The copy is marked undefined and fills the column. The object itself keeps the definition's
    // plain undefined value.
    undef.SetUndef();
    CSmartPtr<CFEMData> data = MakeData(carrier, static_cast<int>(def->QTYUnit()), def->UndefValue(), item, {});
    data->Column(carrier == EDataCarrier::Nodes).Fill(undef);
    return data.get();
}

CTWError CRvxuBridge::ReadItemTimestep(int item, int timestep, CSmartPtr<AData>* data) {
    m_lastError.Empty();
    CSmartPtr<CItemDef> def = Item(item);
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    // A null `data` pointer also fails here.
    if (!data || !def || !mesh) return Fail(CString::Formatted("%s: no item %d on a mesh", FileName().GetString(), item));
    const float undef = static_cast<float>(static_cast<double>(def->UndefValue()));
    const EDataCarrier carrier = CarrierOf(item);
    const bool onNodes = carrier == EDataCarrier::Nodes;
    const bool layered = Is3D();

    int count = 0, zCount = 0;
    double time = 0.0, zTime = 0.0;
    std::vector<float> heights;
    if (layered) {
        // In a layered file, item 1 of the same timestep is read first whatever item is asked for,
        // since its heights shape the mesh.
        const CRVXBuffer z = m_reader->ReadItemTimestep(1, timestep, zCount, zTime);
        if (!z) return Fail(CString::Formatted("%s: cannot read the z coordinates of timestep %d",
                                               FileName().GetString(), timestep));
        // The heights need one value per mesh node, both by the reported count and by the buffer's
        // size.
        if (zCount != mesh->NumNodes() || z.Count() != zCount)
            return Fail(CString::Formatted("%s: item 1 has %s per timestep, the mesh %d", FileName().GetString(),
                                           CString::Counted(zCount, "value").GetString(), mesh->NumNodes()));
        heights.resize(static_cast<std::size_t>(zCount));
        for (int i = 0; i < zCount; ++i) heights[static_cast<std::size_t>(i)] = static_cast<float>(z.At(i));
    }
    const int expected = onNodes ? mesh->NumNodes() : mesh->NumElements();
    const int unit = static_cast<int>(def->QTYUnit());
    // An existing CFEMData is reused only when its node and element counts match the mesh;
    // otherwise a new one is built with the heights.
    CSmartPtr<CFEMData> target = dynamic_cast<CFEMData*>(data->get());
    const bool reuse =
        target && target->NumNodes() == mesh->NumNodes() && target->NumElements() == mesh->NumElements();
    if (!reuse) target = MakeData(carrier, unit, def->UndefValue(), item, heights);

    // The values go straight into the data object's column when setting them
    // needs no comparison with the values they replace; otherwise they are
    // read aside and set as a whole.
    float* direct = target->PrepareFloats(onNodes);
    // The fallback buffer used when PrepareFloats gives no column to write into.
    std::vector<float> aside;
    float* floats = direct;
    if (!floats) {
        aside.resize(static_cast<std::size_t>(expected));
        floats = aside.data();
    }
    const auto failed = [&](const CString& message) {
        // A direct read has already overwritten part of the column, so it is cleared rather than
        // left mixed.
        if (direct) target->Column(onNodes).Clear(); // partly read: nothing is left of the old values
        return Fail(message);
    };
    // Item 1 of a layered file reuses the heights just read instead of reading again.
    if (layered && item == 1) {
        count = zCount;
        time = zTime;
        std::copy(heights.begin(), heights.end(), floats);
    } else if (expected == 0 || !m_reader->ReadItemTimestepFloats(item, timestep, floats, expected, count, time)) {
        // Reached when there are no values or the float fast read declines. The general read
        // converts any stored type, and each of the expected entries is overwritten.
        const CRVXBuffer values = m_reader->ReadItemTimestep(item, timestep, count, time);
        if (!values)
            return failed(CString::Formatted("%s: cannot read timestep %d of item %d", FileName().GetString(),
                                             timestep, item));
        // For 150 elements, a timestep of 149 values fails here.
        if (count != expected || values.Count() != expected)
            return failed(CString::Formatted("%s: item %d has %s per timestep, the mesh %d", FileName().GetString(),
                                             item, CString::Counted(count, "value").GetString(), expected));
        for (int i = 0; i < expected; ++i) floats[static_cast<std::size_t>(i)] = static_cast<float>(values.At(i));
    }
    // The file's own time for this timestep is recorded.
    m_times[timestep] = time;

    // Values read into the column are taken over in place; aside values are set as a whole with
    // the float undefined value.
    if (direct)
        target->TakeFloats(onNodes, undef);
    else if (onNodes)
        target->SetNodeValues(aside, undef);
    else
        target->SetElementValues(aside, undef);
    // A new object got these settings from MakeData; a reused one gets them now, with this
    // timestep's heights.
    if (reuse) {
        target->UndefValue(def->UndefValue());
        target->DataCarrier(carrier);
        target->QTYUnit(unit);
        if (layered) target->SetMesh(mesh->WithNodeHeights(heights));
    }
    // The data take the manager's time for the timestep, not the time read from the file.
    target->Timestep() = Tidewell()->DefaultTemporalDef()->GetTimestepValue(timestep);
    *data = target.get();
    return CTWError::Success();
}

CTWError CRvxuBridge::WriteItemTimestep(int item, int timestep, CSmartPtr<AData> data) {
    m_lastError.Empty();
    CSmartPtr<CItemDef> def = Item(item);
    CNodeElementData* mesh = dynamic_cast<CNodeElementData*>(data.get());
    // Only node-element data are accepted, for an item the header has.
    if (!def || !mesh || !m_header || item > static_cast<int>(m_header->items.size()))
        return Fail(CString::Formatted("%s: item %d cannot take these data", FileName().GetString(), item));
    const EDataCarrier carrier = CarrierOf(item);
    // The header's value count for the item must match the data's node or element count.
    const int count = m_header->items[static_cast<std::size_t>(item - 1)]->ValueCount();
    const bool onNodes = carrier == EDataCarrier::Nodes;
    if ((onNodes ? mesh->NumNodes() : mesh->NumElements()) != count)
        return Fail(CString::Formatted("%s: item %d takes %s, the data have %d", FileName().GetString(), item,
                                       CString::Counted(count, "value").GetString(),
                                       onNodes ? mesh->NumNodes() : mesh->NumElements()));

    // Values in the item's element type; one the file cannot hold as it is
    // (1e300 would become infinity in a float) stops the write before
    // anything is kept.
    const auto convert = [&](int number, const char* where, int n, const auto& valueAt, CRVXBuffer& out) {
        // Converts into a buffer of the item's own data type. The first value Unfaithful rejects
        // sets the error with its 1-based place and returns false.
        const CRVXFileHeader::RVXItemInfo& info = *m_header->items[static_cast<std::size_t>(number - 1)];
        out = CRVXBuffer(info.dataType, n);
        for (int i = 0; i < n; ++i) {
            const double v = valueAt(i);
            if (const std::string why = CRVXBuffer::Unfaithful(v, info.dataType); !why.empty()) {
                Fail(CString::Formatted("%s: item '%s' cannot take %s at %s %d of timestep %d, %s",
                                        FileName().GetString(), info.name.GetString(), CRVXBuffer::Text(v).c_str(),
                                        where, i + 1, timestep, why.c_str()));
                return false;
            }
            out.Set(i, v);
        }
        return true;
    };
    // Undefined values as the item's undefined value.
    const float undefFloat = static_cast<float>(FloatValue(def->UndefValue()));
    // The float undefined value is widened back so that the general path marks undefined numbers
    // with exactly what the float holds.
    const double undef = static_cast<double>(undefFloat);
    CRVXBuffer values;
    const float* stored = nullptr;
    mesh->DeriveAll(onNodes);
    const CValueColumn& column = mesh->Column(onNodes);
    // There are four paths, from cheapest to general; the first three serve float items only.
    const bool floatItem = m_header->items[static_cast<std::size_t>(item - 1)]->dataType == 1;
    // Floats that are already what the file stores are passed by pointer without copying.
    if (floatItem && !column.IsDouble() && !column.HasOthers() && FloatsAsStored(column, undefFloat)) {
        stored = column.Floats();
    } else if (floatItem && !column.IsDouble() && !column.HasOthers()) {
        // Numbers a float array holds go to a float item as they are.
        values = CRVXBuffer::Unfilled(1, count);
        // Other float columns are copied out, with undefined values written as undefFloat.
        const std::span<float> floats(reinterpret_cast<float*>(values.Data()), static_cast<std::size_t>(count));
        if (onNodes) mesh->GetNodeValues(floats, undefFloat);
        else mesh->GetElementValues(floats, undefFloat);
    } else if (floatItem && column.IsDouble() && !column.HasOthers() && DoublesAsFloats(column, undefFloat, values)) {
        // Numbers of a double array, each one a float holds, as floats.
    } else {
        // The general path: numbers as doubles, with undef for undefined ones, each checked by
        // convert.
        std::vector<double> numbers(static_cast<std::size_t>(count));
        mesh->GetNumbers(onNodes, numbers, &undef);
        const bool converted = convert(item, onNodes ? "node" : "element", count,
                                       [&](int i) { return numbers[static_cast<std::size_t>(i)]; }, values);
        // convert has already set the message.
        if (!converted) return CTWError::Failure();
    }

    // A layered file keeps the nodes' heights of every timestep as item 1;
    // writing item 1 itself writes its values.
    CRVXBuffer z;
    // Heights are written only when the first header item has one value per node of these data.
    const bool heights =
        Is3D() && item != 1 && !m_header->items.empty() && m_header->items.front()->ValueCount() == mesh->NumNodes();
    // Both conversions finish before anything is put, so a failure leaves the reader's data
    // unchanged.
    if (heights && !convert(1, "node", mesh->NumNodes(), [&](int i) { return mesh->NodeCoordinate(i).z; }, z))
        return CTWError::Failure();
    // The time comes from the manager's temporal definition for this timestep.
    const double time = ReadTimestepValue(timestep);
    // Passes either the column's own floats or the converted buffer, which is moved.
    if (stored)
        m_reader->PutItemTimestep(item, timestep, time, stored);
    else
        m_reader->PutItemTimestepValues(item, timestep, time, std::move(values));
    // Item 1 of the same timestep gets the nodes' heights.
    if (heights) m_reader->PutItemTimestep(1, timestep, time, z.Data());
    return CTWError::Success();
}

CSmartPtr<AData> CRvxuBridge::AllocateSpatialData() {
    CSmartPtr<AData> data;
    // Any error severity, warnings included, gives null.
    if (ReadBathymetry(&data).severity != CTWError::SeverityNone) return nullptr;
    return data;
}

CTWError CRvxuBridge::ReadSpatialTimestep(int timestep, CSmartPtr<AData>* data) {
    // Only layered files have per-timestep geometry: their item 1 heights.
    if (!Is3D()) return CTWError::NotSupported();
    return ReadItemTimestep(1, timestep, data);
}

CTWError CRvxuBridge::WriteSpatialTimestep(int, CSmartPtr<AData>) { return CTWError::NotSupported(); }

CTWError CRvxuBridge::ReadBathymetry(CSmartPtr<AData>* data) {
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    if (!data || !mesh) return Fail("no mesh to read the bathymetry from");
    // Node data in metre with undefined value 1e-35f and item number -1. Each value is the mesh's
    // NodeZ as a double.
    CSmartPtr<CFEMData> bathymetry = MakeData(EDataCarrier::Nodes, qtyUMetre, VornVariant(1e-35f), -1, {});
    CValueColumn& column = bathymetry->Column(true);
    for (int i = 0; i < mesh->NumNodes(); ++i)
        column.SetNumber(static_cast<std::size_t>(i), CValueColumn::kDouble, mesh->NodeZ(i));
    *data = bathymetry.get();
    return CTWError::Success();
}

CTWError CRvxuBridge::WriteBathymetry(CSmartPtr<AData> data) {
    m_lastError.Empty();
    // Coordinates go to the file as its coordinate statics store them; a
    // NaN or infinite one is no place in any mesh.
    if (CFEMData* fem = dynamic_cast<CFEMData*>(data.get())) {
        // statics[0] is the node id, so statics 1 to 3 hold x, y and z. A missing static counts as
        // type 2.
        const std::vector<CSmartPtr<CRVXFileHeader::RVXItemInfo>>& statics = m_reader->StaticItems();
        static const char* const kAxes[3] = {"x", "y", "z"};
        int types[3];
        for (std::size_t d = 0; d < 3; ++d) types[d] = statics.size() > d + 1 ? statics[d + 1]->dataType : 2;
        // Data that are not CFEMData reach StoreBathymetry unchecked.
        for (int n = 0; n < fem->NumNodes(); ++n) {
            const CCoordinate c = fem->NodeCoordinate(n);
            const double xyz[3] = {c.x, c.y, c.z};
            for (std::size_t d = 0; d < 3; ++d) {
                // A double holds every finite coordinate.
                if (std::isfinite(xyz[d]) && types[d] == 2) continue;
                // A nonfinite coordinate fails at once; a finite one fails when Unfaithful rejects
                // it for a non-double type.
                std::string why =
                    std::isfinite(xyz[d]) ? CRVXBuffer::Unfaithful(xyz[d], types[d]) : "not a finite coordinate";
                if (!why.empty())
                    return Fail(CString::Formatted("%s: node %d has %s coordinate %s, %s", FileName().GetString(),
                                                   n + 1, kAxes[d], CRVXBuffer::Text(xyz[d]).c_str(), why.c_str()));
            }
        }
    }
    m_reader->StoreBathymetry(data.get());
    return CTWError::Success();
}

bool CRvxuBridge::IsDataValid(AData& data) {
    CSmartPtr<CSpatialDef> spatial = Tidewell() ? Tidewell()->DefaultSpatialDef() : nullptr;
    CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr;
    // Valid only as node-element data of the mesh's exact node and element counts.
    return mesh && dynamic_cast<CNodeElementData*>(&data) && data.NumNodes() == mesh->NumNodes() &&
           data.NumElements() == mesh->NumElements();
}

// ---- marks ----

int CRvxuBridge::AddMark(CString name) {
    // The header is brought up to date, including the timestep count, before the reader records
    // the mark.
    CarryItemDefinitions();
    if (m_header && Tidewell()) m_header->numTimesteps = Tidewell()->DefaultTemporalDef()->count;
    return m_reader->AddMark(name);
}

void CRvxuBridge::RestoreMark(int mark) {
    // Out-of-range marks are ignored. -1 is accepted, and nothing is restored when there are no
    // marks.
    const int count = m_reader->MarkRestoreInfo()->Count();
    if (count == 0 || mark < -1 || mark >= count) return;
    m_reader->RestoreMark(mark);
    CSmartPtr<CItemDefinitions> items = Tidewell() ? Tidewell()->ItemDefs() : nullptr;
    if (!items || !m_header) return;
    const int n = std::min(items->Count(), static_cast<int>(m_header->items.size()));
    // Quantity, unit and undefined value go back to the manager's first min(definitions, header
    // items) items; names are left unchanged.
    for (int i = 0; i < n; ++i) {
        const CRVXFileHeader::RVXItemInfo& info = *m_header->items[static_cast<std::size_t>(i)];
        CSmartPtr<CItemDef> def = (*items)[i];
        def->QTYType(info.qtyType);
        def->QTYUnit(info.unit);
        def->UndefValue(info.deleteValue);
    }
    // The manager's timestep count follows the restored header.
    Tidewell()->DefaultTemporalDef()->count = m_header->numTimesteps;
}

// Shares the reader's mark record.
CMarkRestoreInfo* CRvxuBridge::MarkRestoreInfo() { return m_reader->MarkRestoreInfo(); }

} // namespace Vorn
