/*
 * Moves an rvx file header between the Strata C API and a snapshot of plain fields.
 * RVXItemInfo::Load and Store read and write one item's info, delete value and equidistant axis,
 * choosing the Strata getter or setter by the element data type and the axis kind.
 * CRVXFileHeader::Load reads the file fields, the chain of custom blocks, the time axis, the
 * geography and the items in that order, and stops at the first non-zero status.
 * CreateStrataHeader and UpdateStrataHeader both write through WriteStrataFields. The Make/Take
 * pairs convert the time axis between the file's own unit and days for CFileDef and CTemporalDef,
 * and the snapshot frees the handle it holds unless ReleaseStrataHeader gives it away first.
 */
#include "bridges/rvx/CRVXFileHeader.h"

#include "bridges/rvx/CRVXBuffer.h"
#include "model/CFileDef.h"
#include "model/CTemporalDef.h"
#include "qty/QtyCodes.h"
#include "qty/qty.h"
#include "strata/strata.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace Vorn {

namespace {

// Turns a possibly null C string into a CString, with null giving an empty one, so every string
// field read from Strata is set even when no text came back.
CString Text(const char* s) { return CString(s ? s : ""); }

// Dimensions of an equidistant axis kind (D1 to D4); 0 for D0 and others.
int AxisDimensions(int kind) {
    // The codes step by three because the kinds between them (3, 4, 6, 7, 9, 10) are the
    // non-equidistant or time-varying axes that Load rejects.
    switch (kind) {
    case 2: return 1;
    case 5: return 2;
    case 8: return 3;
    case 11: return 4;
    default: return 0;
    }
}

} // namespace

// ---- RVXItemInfo ----

int CRVXFileHeader::RVXItemInfo::Load(const rvxItem* item) {
    // These starting values match the member defaults declared for RVXItemInfo.
    int type = 999, itemUnit = 0, elementType = 1;
    const char *typeName = nullptr, *itemName = nullptr, *unitName = nullptr;
    if (int s = rvxGetItemInfo(item, &type, &typeName, &itemName, &itemUnit, &unitName, &elementType)) return s;
    name = Text(itemName);
    unit = itemUnit;
    qtyType = type;
    unitText = Text(unitName);
    typeText = Text(typeName);
    dataType = elementType;

    int status = 0;
    // The delete value is read with the getter that matches the element type: 1 float, 2 double, 3
    // signed byte, 4 and 6 int, 5 and 7 unsigned int. Any other type leaves deleteValue as it was,
    // with status 0.
    switch (dataType) {
    case 1: {
        float v = 0;
        status = rvxGetDeleteValFloat(item, &v);
        deleteValue = v;
        break;
    }
    case 2: {
        double v = 0;
        status = rvxGetDeleteValDouble(item, &v);
        deleteValue = v;
        break;
    }
    case 3: {
        signed char v = 0;
        status = rvxGetDeleteValByte(item, &v);
        // The byte is widened so that the variant holds an int and not a char.
        deleteValue = static_cast<int>(v);
        break;
    }
    case 4: {
        int v = 0;
        status = rvxGetDeleteValInt(item, &v);
        // Type 4 goes into the variant as a long and type 6 as an int. Store converts both back
        // through int, so they are written the same way.
        deleteValue = static_cast<long>(v);
        break;
    }
    case 6: {
        int v = 0;
        status = rvxGetDeleteValInt(item, &v);
        deleteValue = v;
        break;
    }
    case 5:
    case 7: {
        unsigned int v = 0;
        status = rvxGetDeleteValUnsignedInt(item, &v);
        // The value is cast to int here, and Store casts it back to unsigned int, so its 32 bits
        // survive a load followed by a store.
        deleteValue = static_cast<int>(v);
        break;
    }
    default: break;
    }
    if (status) return status;

    // Axis kinds 1, 2, 5, 8 and 11 are the equidistant D0 to D4 axes, the only ones read. A D0
    // axis fills no counts, and ValueCount treats it as a single value.
    if ((status = rvxGetItemAxisType(item, &axisKind))) return status;
    const char* axisName = nullptr;
    switch (axisKind) {
    case 1:
        status = rvxGetItemAxisEqD0(item, &axisUnit, &axisName);
        break;
    case 2: status = rvxGetItemAxisEqD1(item, &axisUnit, &axisName, counts, origins, spacings); break;
    case 5: status = rvxGetItemAxisEqD2(item, &axisUnit, &axisName, counts, origins, spacings); break;
    case 8: status = rvxGetItemAxisEqD3(item, &axisUnit, &axisName, counts, origins, spacings); break;
    case 11: status = rvxGetItemAxisEqD4(item, &axisUnit, &axisName, counts, origins, spacings); break;
    case 3:
    case 6:
    // A string literal is thrown rather than a status returned, so callers of Load have to catch
    // const char*.
    case 9: throw "Non equidistant spatial axises not implemented yet...";
    case 4:
    case 7:
    case 10: throw "Time varying spatial axises not implemented yet...";
    // Any other kind, including 0, leaves status at 0 and the axis arrays untouched.
    default: break;
    }
    // The axis name is taken even when the axis getter failed; that status is still returned.
    axisUnitText = Text(axisName);
    return status;
}

int CRVXFileHeader::RVXItemInfo::Store(rvxItem* item) const {
    // The basic info is set first. The delete value and the axis are written only if this
    // succeeds.
    if (int s = rvxSetItemInfo(item, qtyType, name.GetString(), unit, dataType)) return s;
    switch (dataType) {
    case 1:
    case 2: {
        if (deleteValue.Type() == VornVariant::TypeEmpty) break; // the type's own default stays
        // Both float and double items go through a double, and float items are then narrowed, so a
        // double delete value set on a float item is rounded.
        const double v = static_cast<double>(deleteValue);
        if (int s = dataType == 1 ? rvxSetDeleteValFloat(item, static_cast<float>(v)) : rvxSetDeleteValDouble(item, v))
            return s;
        break;
    }
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {
        if (deleteValue.Type() == VornVariant::TypeEmpty) break;
        // All integer types share one int conversion and then pick their setter: type 3 is cut to
        // a signed char, 5 and 7 are written unsigned, and 4 and 6 as int.
        const int v = static_cast<int>(deleteValue);
        int s = 0;
        if (dataType == 3)
            s = rvxSetDeleteValByte(item, static_cast<signed char>(v));
        else if (dataType == 5 || dataType == 7)
            s = rvxSetDeleteValUnsignedInt(item, static_cast<unsigned int>(v));
        else
            s = rvxSetDeleteValInt(item, v);
        if (s) return s;
        break;
    }
    default: break;
    }
    // Only the five equidistant kinds write an axis. Every other kind writes none and returns 0.
    switch (axisKind) {
    case 1: return rvxSetItemAxisEqD0(item, axisUnit);
    case 2: return rvxSetItemAxisEqD1(item, axisUnit, counts, origins, spacings);
    case 5: return rvxSetItemAxisEqD2(item, axisUnit, counts, origins, spacings);
    case 8: return rvxSetItemAxisEqD3(item, axisUnit, counts, origins, spacings);
    case 11: return rvxSetItemAxisEqD4(item, axisUnit, counts, origins, spacings);
    default: return 0;
    }
}

int CRVXFileHeader::RVXItemInfo::ValueCount() const {
    const int dims = AxisDimensions(axisKind);
    if (dims == 0) return 1;
    // Example: a D3 axis with counts 10, 20 and 1 gives 10 × 20 = 200 values, because the final
    // count of 1 is skipped. counts[0] is taken as it is, even when it is 0.
    long long n = counts[0];
    for (int d = 1; d < dims; ++d)
        if (counts[d] > 1) n *= counts[d];
    // The product is kept in a long long, and a result that is negative or beyond int range gives
    // 0.
    return n < 0 || n > 0x7fffffff ? 0 : static_cast<int>(n);
}

// ---- RVXCustomBlock ----

std::vector<int> CRVXFileHeader::RVXCustomBlock::Ints() const {
    std::vector<int> values;
    // Anything but data type 4 gives an empty vector, and so does a block with fewer bytes than
    // size ints, so the copy below never reads past data.
    if (dataType != 4 || data.size() < static_cast<std::size_t>(size) * sizeof(int)) return values;
    values.resize(static_cast<std::size_t>(size));
    std::memcpy(values.data(), data.data(), values.size() * sizeof(int));
    return values;
}

std::vector<float> CRVXFileHeader::RVXCustomBlock::Floats() const {
    std::vector<float> values;
    // Same rule as Ints, for data type 1 and float width.
    if (dataType != 1 || data.size() < static_cast<std::size_t>(size) * sizeof(float)) return values;
    values.resize(static_cast<std::size_t>(size));
    std::memcpy(values.data(), data.data(), values.size() * sizeof(float));
    return values;
}

// ---- CRVXFileHeader ----

CRVXFileHeader::~CRVXFileHeader() { DestroyStrataHeader(); }

// Clearing the pointer makes a second call, or the destructor after a release, do nothing.
void CRVXFileHeader::DestroyStrataHeader() {
    if (handle) rvxHeaderDestroy(handle);
    handle = nullptr;
}

// From here on the snapshot no longer frees the header; the caller owns it.
rvxHeader* CRVXFileHeader::ReleaseStrataHeader() {
    rvxHeader* h = handle;
    handle = nullptr;
    return h;
}

int CRVXFileHeader::Load(rvxHeader* h) {
    // The handle is taken before anything is read, so after an early return the snapshot still
    // owns it and its destructor frees it.
    handle = h;
    const char *fileTitle = nullptr, *application = nullptr;
    if (int s = rvxGetFileType(h, &fileType)) return s;
    if (int s = rvxGetDataType(h, &dataType)) return s;
    if (int s = rvxGetStatType(h, &statType)) return s;
    if (int s = rvxGetFileTitle(h, &fileTitle)) return s;
    title = Text(fileTitle);
    if (int s = rvxGetAppTitle(h, &application)) return s;
    appTitle = Text(application);

    // Blocks from an earlier load are dropped, so loading twice does not duplicate them.
    blocks.clear();
    bool miscSeen = false;
    rvxCustomBlock* block = nullptr;
    if (int s = rvxGetCustomBlockRef(h, &block)) return s;
    while (block) {
        CSmartPtr<RVXCustomBlock> b = new RVXCustomBlock();
        const char* blockName = nullptr;
        rvxCustomBlock* next = nullptr;
        // Each block is read in two passes. The first asks only for the type and size so that the
        // buffer can be sized; the second fills the name, the data and the link to the next block.
        if (int s = rvxGetCustomBlock(block, &b->dataType, nullptr, &b->size, nullptr, nullptr)) return s;
        // Bytes are the element count times the width of the block's type; for example, 10
        // elements of width 4 take 40 bytes.
        b->data.resize(static_cast<std::size_t>(b->size) * static_cast<std::size_t>(CRVXBuffer::Width(b->dataType)));
        if (int s = rvxGetCustomBlock(block, nullptr, &blockName, nullptr, b->data.empty() ? nullptr : b->data.data(),
                                      &next))
            return s;
        b->name = Text(blockName);
        // Only the first Q40_Misc block that holds at least 7 floats is used. A shorter one leaves
        // miscSeen false, so a later block can still supply the values.
        if (!miscSeen && b->name == "Q40_Misc") {
            const std::vector<float> misc = b->Floats();
            if (misc.size() >= 7) {
                miscFirst = misc[0];
                miscSeventh = misc[6];
                miscSeen = true;
            }
        }
        blocks.push_back(b);
        block = next;
    }

    // For kinds outside 1 to 4 no axis is read, and timeUnit, timeStart, timeStep and numTimesteps
    // keep their earlier values. startIndex is read but not kept.
    if (int s = rvxGetTimeAxisType(h, &timeAxisKind)) return s;
    int startIndex = 0;
    const char *date = nullptr, *time = nullptr;
    int status = 0;
    switch (timeAxisKind) {
    case 1: status = rvxGetEqTimeAxis(h, &timeUnit, &timeStart, &timeStep, &numTimesteps, &startIndex); break;
    case 2: status = rvxGetNeqTimeAxis(h, &timeUnit, &timeStart, &timeStep, &numTimesteps, &startIndex); break;
    case 3:
        status = rvxGetEqCalendarAxis(h, &date, &time, &timeUnit, &timeStart, &timeStep, &numTimesteps, &startIndex);
        break;
    case 4:
        status = rvxGetNeqCalendarAxis(h, &date, &time, &timeUnit, &timeStart, &timeStep, &numTimesteps, &startIndex);
        break;
    default: break;
    }
    if (status) return status;
    // Non-calendar axes leave date and time null, which gives empty strings.
    startDate = Text(date);
    startTime = Text(time);

    int geoType = 0;
    if (int s = rvxGetGeoInfoType(h, &geoType)) return s;
    // Geo type 1 carries a UTM projection with its own orientation. Otherwise the orientation
    // comes from the first Q40_Misc float: 270 gives fmod(90, 360) = 90, while 90 gives -90
    // because fmod keeps the sign, and with no such block miscFirst stays 0 and gives -180.
    if (geoType == 1) {
        const char* proj = nullptr;
        if (int s = rvxGetGeoInfoUTMProj(h, &proj, &longitude, &latitude, &orientation)) return s;
        projection = Text(proj);
    } else {
        orientation = std::fmod(miscFirst - 180.0, 360.0);
    }

    items.clear();
    int count = 0;
    if (int s = rvxGetNoOfItems(h, &count)) return s;
    // Strata item numbers start at 1.
    for (int n = 1; n <= count; ++n) {
        CSmartPtr<RVXItemInfo> info = new RVXItemInfo();
        const rvxItem* item = rvxItemD(h, n);
        // An item that cannot be loaded ends the load with 1 rather than with the item's own
        // status; the items read before it stay in items.
        if (!item || info->Load(item) != 0) return 1;
        items.push_back(info);
    }
    return 0;
}

int CRVXFileHeader::CreateStrataHeader() {
    // Any header held so far is freed before a new one is made.
    DestroyStrataHeader();
    rvxHeader* h = nullptr;
    // The new header is made with as many items as the snapshot has.
    if (int s = rvxHeaderCreate(fileType, title.GetString(), appTitle.GetString(), 1, static_cast<int>(items.size()),
                                statType, &h))
        return s;
    handle = h;
    const int status = WriteStrataFields(true);
    // A failed write frees the header that was just made, so nothing is left held.
    if (status) DestroyStrataHeader();
    return status;
}

// Without a held header there is nothing to update, and RVX_E_ARGUMENT is returned.
int CRVXFileHeader::UpdateStrataHeader() { return handle ? WriteStrataFields(false) : RVX_E_ARGUMENT; }

int CRVXFileHeader::WriteStrataFields(bool created) {
    rvxHeader* h = handle;
    if (int s = rvxSetDataType(h, dataType)) return s;
    int count = 0;
    if (int s = rvxGetNoOfItems(h, &count)) return s;
    // An existing file keeps its number of items.
    const int n = std::min(count, static_cast<int>(items.size()));
    // Geography is always written as a UTM projection, whatever geo type was loaded.
    if (int s = rvxSetGeoInfoUTMProj(h, projection.GetString(), longitude, latitude, orientation)) return s;
    // An update adds only blocks that carry data. A block of size 0 is added only to a header that
    // was just created; a block with a non-zero size but no data is never added.
    for (const CSmartPtr<RVXCustomBlock>& b : blocks)
        if (!b->data.empty() || (created && b->size == 0))
            if (int s = rvxAddCustomBlock(h, b->dataType, b->name.GetString(), b->size,
                                          b->data.empty() ? nullptr : b->data.data()))
                return s;
    int status = 0;
    // Non-equidistant axes write no step, and kinds outside 1 to 4 write no time axis.
    switch (timeAxisKind) {
    case 1: status = rvxSetEqTimeAxis(h, timeUnit, timeStart, timeStep, 0); break;
    case 2: status = rvxSetNeqTimeAxis(h, timeUnit, timeStart, 0); break;
    case 3:
        status = rvxSetEqCalendarAxis(h, startDate.GetString(), startTime.GetString(), timeUnit, timeStart, timeStep, 0);
        break;
    case 4: status = rvxSetNeqCalendarAxis(h, startDate.GetString(), startTime.GetString(), timeUnit, timeStart, 0); break;
    default: break;
    }
    if (status) return status;
    // Items are stored from 1 up to n, so snapshot items beyond the header's own count are not
    // written.
    for (int i = 1; i <= n; ++i)
        if (int s = items[static_cast<std::size_t>(i - 1)]->Store(rvxItemD(h, i))) return s;
    return 0;
}

CString CRVXFileHeader::TimeAxisProblem() const {
    // A header without a time axis is not a problem: any kind outside 1 to 4 gives empty text.
    if (timeAxisKind < 1 || timeAxisKind > 4) return CString();
    if (numTimesteps < 0) return CString::Formatted("the time axis gives %d timesteps", numTimesteps);
    if (!std::isfinite(timeStart))
        return CString::Formatted("time axis 'start' is %s, not a finite time", CRVXBuffer::Text(timeStart).c_str());
    if (timeAxisKind == 1 || timeAxisKind == 3) {
        // One timestep needs no step; more need one that moves forward.
        double days = 0.0;
        // Example: 5 timesteps with a step of 0 fail here, while 1 timestep with a step of 0
        // passes. A negative or non-finite step always fails.
        if (!std::isfinite(timeStep) || timeStep < 0 || (numTimesteps > 1 && timeStep == 0))
            return CString::Formatted("time axis 'step' is %s, not a positive time", CRVXBuffer::Text(timeStep).c_str());
        // With more than one timestep, the unit must convert to days; a failed qtyConvertUnit
        // means timeUnit is no unit of time.
        if (numTimesteps > 1 && !qtyConvertUnit(timeUnit, timeStep, qtyUDay, &days))
            return CString::Formatted("time axis 'unit' is %d, not a unit of time", timeUnit);
    }
    if (timeAxisKind == 3 || timeAxisKind == 4) {
        CQzDateTime start;
        // The calendar start is parsed from the date and time joined by a space, the same way
        // MakeTemporalDef does it.
        const CString text = startDate + " " + startTime;
        if (!start.ParseDateTime(text.GetString()))
            return CString::Formatted("time axis 'start date' and 'start time' give '%s', not a date and time",
                                      text.GetString());
    }
    return CString();
}

bool CRVXFileHeader::MeshCounts(int& nodes, int& elements, int& dimension, int& layers) const {
    // Only the first custom block is looked at.
    if (blocks.empty()) return false;
    const std::vector<int> v = blocks.front()->Ints();
    // Ints is empty unless the block holds ints, so a float block named TARN_FM or FEM fails the
    // size check and gives false.
    if (blocks.front()->name == "TARN_FM" && v.size() >= 4) {
        nodes = v[0], elements = v[1], dimension = v[2], layers = v[3];
        return true;
    }
    if (blocks.front()->name == "FEM" && v.size() >= 2) {
        // A FEM block holds only nodes and elements, so dimension 2 and 0 layers are filled in.
        nodes = v[0], elements = v[1], dimension = 2, layers = 0;
        return true;
    }
    return false;
}

CSmartPtr<CFileDef> CRVXFileHeader::MakeFileDef(const CString& fileName) const {
    CSmartPtr<CFileDef> file = new CFileDef();
    file->Name(fileName);
    file->Title(title);
    file->Description(appTitle);
    return file;
}

void CRVXFileHeader::TakeFileDef(CFileDef& def) {
    // Only the title and description are taken; the definition's file name is not kept.
    title = def.Title();
    appTitle = def.Description();
}

CSmartPtr<CTemporalDef> CRVXFileHeader::MakeTemporalDef() const {
    CSmartPtr<CTemporalDef> t = new CTemporalDef();
    double stepDays = 0.0;
    // A unit that does not convert leaves the step at 0 days.
    if (!qtyConvertUnit(timeUnit, timeStep, qtyUDay, &stepDays)) stepDays = 0.0;
    CQzDateTime start;
    // Relative axes leave start default-constructed.
    if (timeAxisKind == 3 || timeAxisKind == 4) start.ParseDateTime((startDate + " " + startTime).GetString());
    // Equidistant kinds get the step as a span of days together with the file's unit.
    // Non-equidistant kinds get only the count, and any other kind gets an undefined definition.
    switch (timeAxisKind) {
    case 1: t->SetupEquidistantRelativeDef(CQzDateTimeSpan(stepDays), timeUnit, numTimesteps); break;
    case 2: t->SetupNonEquidistantRelativeDef(numTimesteps); break;
    case 3: t->SetupEquidistantCalendarDef(start, CQzDateTimeSpan(stepDays), timeUnit, numTimesteps); break;
    case 4: t->SetupNonEquidistantCalendarDef(start, numTimesteps); break;
    default: t->SetupUndefinedDef(numTimesteps); break;
    }
    return t;
}

void CRVXFileHeader::TakeTemporalDef(const CTemporalDef& def) {
    // The date and time are kept as two strings, the form the calendar axis setters receive.
    // TimeAxisProblem and MakeTemporalDef join them again with a space.
    startDate = def.startDate.Format("%Y-%m-%d");
    startTime = def.startDate.Format("%H:%M:%S");
    timeStart = static_cast<double>(def.startOffset);
    numTimesteps = def.count;
    timeUnit = def.timeUnit;
    double step = 0.0;
    // The span is in days and is converted to def.timeUnit to become the file's step. If the
    // conversion fails, timeStep keeps its old value.
    if (qtyConvertUnit(qtyUDay, static_cast<double>(def.span), def.timeUnit, &step)) timeStep = step;
    // A kind outside 0 to 4 leaves timeAxisKind unchanged; 0 removes the time axis.
    if (def.kind >= 0 && def.kind <= 4) timeAxisKind = def.kind;
}

} // namespace Vorn
