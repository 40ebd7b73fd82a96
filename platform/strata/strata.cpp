// The C boundary: argument checks, and every failure turned into a status and
// the thread's error text.
#include "strata/strata.h"

#include "qty/QtyTables.h"
#include "strata/StrataFile.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace tw::strata;

namespace {

// Holds the text of the last failure on this thread. Only a later failure overwrites it, so after
// a success it still shows the previous error.
thread_local std::string lastError;

// Runs body and maps the outcome to a status: RVX_OK when it returns, the Failure's own status and
// text, or RVX_E_MEMORY and RVX_E_SYSTEM for standard exceptions. bad_alloc is caught before
// std::exception because it derives from it and would otherwise be reported as a system error.
// Exceptions of any other type are not caught here; leaving a noexcept function, they end the
// program.
template <typename F> int guard(F&& body) noexcept {
    try {
        body();
        return RVX_OK;
    } catch (const Failure& f) {
        lastError = f.text;
        return f.status;
    } catch (const std::bad_alloc&) {
        lastError = "out of memory";
        return RVX_E_MEMORY;
    } catch (const std::exception& e) {
        lastError = e.what();
        return RVX_E_SYSTEM;
    }
}

// Returns a reference so callers can read or assign through it in one expression; nonNull below
// returns the pointer so it can be passed on.
template <typename T> T& need(T* p, const char* what) {
    if (!p) fail(RVX_E_ARGUMENT, std::string(what) + " is null");
    return *p;
}

template <typename T> T* nonNull(T* p, const char* what) {
    if (!p) fail(RVX_E_ARGUMENT, std::string(what) + " is null");
    return p;
}

// Serves optional out parameters: a null pointer means the caller does not want that value.
template <typename T, typename V> void put(T* out, V value) {
    if (out) *out = static_cast<T>(value);
}

// Copies a required C string into an owned std::string, so later use does not depend on the
// caller's buffer.
std::string text(const char* s, const char* what) {
    const std::string value(nonNull(s, what));
    if (value.size() > kMaxText) fail(RVX_E_LIMIT, std::string(what) + " is too long");
    return value;
}

// A file keeps a pointer to the header it was opened or created with, so any other header is
// rejected, even one with equal contents.
void requireBound(const rvxHeader& h, const rvxFile& f) {
    if (f.header != &h) fail(RVX_E_ARGUMENT, f.name + ": the header is not this file's");
}

// Only an item linked to a header marks that header touched; an item with no header changes
// without notice.
void changed(rvxItem& item) {
    if (item.header) item.header->touch();
}

// A unit missing from the quantity table gets empty text rather than a failure.
std::string unitText(int unit) {
    const QtyUnitEntry* e = qtyFindUnit(unit);
    return e ? e->abbreviation : "";
}

// Each typed time axis getter asks for its own kind, 1 to 4, and fails with RVX_E_STATE when the
// header holds a different kind.
const TimeAxis& axisOfKind(const rvxHeader& h, int kind) {
    if (h.time.kind != kind)
        fail(RVX_E_STATE, "the time axis is of kind " + std::to_string(h.time.kind) + ", not " +
                              std::to_string(kind));
    return h.time;
}

// A header not bound to a file has a span of 0.
double span(const rvxHeader& h) { return h.file ? timeSpan(*h.file) : 0.0; }

// dims must equal the number of dimensions of the item's axis kind. Each of counts, origins and
// spacings that is not null receives dims entries and must have room for them.
int getAxis(const rvxItem* item, int dims, int* unit, const char** unitText, int* counts,
            float* origins, float* spacings) {
    return guard([&] {
        const Axis& a = need(item, "item").info.axis;
        if (axisDimensions(a.kind) != dims)
            fail(RVX_E_STATE, "item '" + item->info.name + "' has axis kind " +
                                  std::to_string(a.kind) + ", which has not " +
                                  std::to_string(dims) + " dimensions");
        put(unit, a.unit);
        // The pointer refers to the axis's own string and stays valid only while the item's axis
        // is unchanged.
        put(unitText, a.unitText.c_str());
        for (int d = 0; d < dims; ++d) {
            if (counts) counts[d] = a.counts[d];
            if (origins) origins[d] = a.origins[d];
            if (spacings) spacings[d] = a.spacings[d];
        }
    });
}

int setAxis(rvxItem* item, int kind, int unit, const int* counts, const float* origins,
            const float* spacings) {
    return guard([&] {
        rvxItem& it = need(item, "item");
        const int dims = axisDimensions(kind);
        // The new axis is built completely before it replaces the item's axis, so a null array or
        // a bad count leaves the item as it was.
        Axis a;
        a.kind = kind;
        a.unit = unit;
        a.unitText = unitText(unit);
        for (int d = 0; d < dims; ++d) {
            // The arrays are only touched when the kind has at least one dimension.
            a.counts[d] = nonNull(counts, "counts")[d];
            a.origins[d] = nonNull(origins, "origins")[d];
            a.spacings[d] = nonNull(spacings, "spacings")[d];
        }
        if (axisElements(a) < 1)
            fail(RVX_E_ARGUMENT, "item '" + it.info.name + "': axis counts must be at least 1 "
                                                          "and hold at most 2^31-1 values");
        it.info.axis = a;
        changed(it);
    });
}

// One getter and one setter serve every delete value type, selected through a pointer to the
// DeleteValues member.
template <typename T> int getDelete(const rvxItem* item, T* out, T DeleteValues::*field) {
    return guard([&] { need(out, "value") = need(item, "item").info.deleteValues.*field; });
}

template <typename T>
int setDelete(rvxItem* item, T value, T DeleteValues::*field, unsigned bit) {
    return guard([&] {
        DeleteValues& d = need(item, "item").info.deleteValues;
        d.*field = value;
        // Each type has its own bit in set (1 float, 2 double, 4 byte, 8 int, 16 unsigned int, as
        // the setters pass them), so setting one delete value keeps the other types' flags.
        d.set |= bit;
        changed(*item);
    });
}

} // namespace

extern "C" {

// The pointer stays valid until the next failure on the calling thread replaces the text.
const char* rvxLastErrorText(void) { return lastError.c_str(); }

int rvxInitSystem(void) { return RVX_OK; }

static int openWith(const char* name, rvxHeader** header, rvxFile** file, bool edit) {
    return guard([&] {
        need(header, "header");
        need(file, "file");
        // Both objects stay in unique_ptrs until every step has succeeded, so a failed open frees
        // them and leaves the caller's pointers unchanged.
        auto f = std::make_unique<rvxFile>();
        auto h = openFile(*f, text(name, "file name"), edit);
        // Links the header back to its file, which span and rvxHeaderDestroy rely on.
        h->file = f.get();
        *header = h.release();
        *file = f.release();
    });
}

int rvxFileRead(const char* name, rvxHeader** header, rvxFile** file) {
    return openWith(name, header, file, false);
}

int rvxFileEdit(const char* name, rvxHeader** header, rvxFile** file) {
    return openWith(name, header, file, true);
}

int rvxFileReadMemory(const void* data, std::size_t size, const char* label, rvxHeader** header,
                      rvxFile** file) {
    return guard([&] {
        need(header, "header");
        need(file, "file");
        // An empty buffer may be null; any other size needs data.
        if (size > 0) nonNull(data, "data");
        auto f = std::make_unique<rvxFile>();
        // A null label falls back to "memory".
        auto h = openMemory(*f, data, size, label ? label : "memory");
        h->file = f.get();
        *header = h.release();
        *file = f.release();
    });
}

int rvxEnablePlugin(rvxHeader* header, rvxFile* file) {
    // Only confirms that the header and file belong together; nothing else is switched on.
    return guard([&] { requireBound(need(header, "header"), need(file, "file")); });
}

int rvxFileCreate(const char* name, rvxHeader* header, rvxFile** file) {
    return guard([&] {
        rvxHeader& h = need(header, "header");
        need(file, "file");
        // A header already bound to a file cannot start another one. The caller keeps ownership of
        // the header, and only the file is handed out.
        if (h.file) fail(RVX_E_STATE, h.file->name + ": the header belongs to this open file");
        auto f = std::make_unique<rvxFile>();
        createFile(*f, text(name, "file name"), h);
        h.file = f.get();
        *file = f.release();
    });
}

int rvxFileFlush(rvxHeader* header, rvxFile* file) {
    return guard([&] {
        requireBound(need(header, "header"), need(file, "file"));
        publish(*file);
    });
}

int rvxFileClose(rvxHeader* header, rvxFile* file) {
    // The binding check and publishing report separately. A wrong or null pairing returns without
    // freeing anything, while a publish failure still deletes the file and returns the publish
    // status.
    const int bound = guard([&] { requireBound(need(header, "header"), need(file, "file")); });
    if (bound != RVX_OK) return bound;
    const int status = guard([&] { publish(*file); });
    delete file;
    return status;
}

int rvxFileAbandon(rvxHeader* header, rvxFile* file) {
    const int bound = guard([&] { requireBound(need(header, "header"), need(file, "file")); });
    // Deletes the file without publishing, and only when the header and file belong together.
    if (bound == RVX_OK) delete file;
    return bound;
}

int rvxFileRetarget(rvxHeader* header, rvxFile* file, const char* name) {
    return guard([&] {
        requireBound(need(header, "header"), need(file, "file"));
        retarget(*file, text(name, "file name"));
    });
}

int rvxHeaderDestroy(rvxHeader* header) {
    return guard([&] {
        // Deletes the header's bound file first, if there is one; deleting a null file does
        // nothing.
        delete need(header, "header").file;
        delete header;
    });
}

// ---- header ----

int rvxGetFileType(const rvxHeader* h, int* v) {
    return guard([&] { need(v, "out") = need(h, "header").fileType; });
}
int rvxGetDataType(const rvxHeader* h, int* v) {
    return guard([&] { need(v, "out") = need(h, "header").dataType; });
}
int rvxGetStatType(const rvxHeader* h, int* v) {
    return guard([&] { need(v, "out") = need(h, "header").statType; });
}
int rvxGetFileTitle(const rvxHeader* h, const char** v) {
    return guard([&] { need(v, "out") = need(h, "header").title.c_str(); });
}
int rvxGetAppTitle(const rvxHeader* h, const char** v) {
    return guard([&] { need(v, "out") = need(h, "header").appTitle.c_str(); });
}

int rvxHeaderCreate(int fileType, const char* title, const char* appTitle, int version,
                    int itemCount, int statType, rvxHeader** header) {
    return guard([&] {
        need(header, "header");
        // The item count is checked before anything is allocated, and each item gets a back
        // pointer to the header so that changing the item touches the header.
        if (itemCount < 0 || itemCount > kMaxItems)
            fail(RVX_E_ARGUMENT, "item count " + std::to_string(itemCount) + " (0 to " +
                                     std::to_string(kMaxItems) + " allowed)");
        auto h = std::make_unique<rvxHeader>();
        h->fileType = fileType;
        h->title = text(title, "title");
        h->appTitle = text(appTitle, "application title");
        h->version = version;
        h->statType = statType;
        for (int i = 0; i < itemCount; ++i) {
            auto item = std::make_unique<rvxItem>();
            item->header = h.get();
            h->items.push_back(std::move(item));
        }
        *header = h.release();
    });
}

int rvxSetDataType(rvxHeader* h, int dataType) {
    return guard([&] {
        // Like every header setter here, marks the header touched after the change.
        need(h, "header").dataType = dataType;
        h->touch();
    });
}

// ---- time axis ----

int rvxGetTimeAxisType(const rvxHeader* h, int* kind) {
    return guard([&] { need(kind, "out") = need(h, "header").time.kind; });
}

int rvxGetEqTimeAxis(const rvxHeader* h, int* unit, double* start, double* step, int* count,
                     int* startIndex) {
    return guard([&] {
        const TimeAxis& t = axisOfKind(need(h, "header"), 1);
        // The count comes from the header's timesteps, not from the axis.
        put(unit, t.unit), put(start, t.start), put(step, t.step);
        put(count, h->timesteps), put(startIndex, t.startIndex);
    });
}

int rvxGetNeqTimeAxis(const rvxHeader* h, int* unit, double* start, double* spanOut, int* count,
                      int* startIndex) {
    return guard([&] {
        const TimeAxis& t = axisOfKind(need(h, "header"), 2);
        put(unit, t.unit), put(start, t.start);
        // Non-equidistant axes have no step, so the span is taken from the bound file instead, or
        // 0 without one.
        if (spanOut) *spanOut = span(*h);
        put(count, h->timesteps), put(startIndex, t.startIndex);
    });
}

int rvxGetEqCalendarAxis(const rvxHeader* h, const char** startDate, const char** startTime,
                         int* unit, double* start, double* step, int* count, int* startIndex) {
    return guard([&] {
        const TimeAxis& t = axisOfKind(need(h, "header"), 3);
        put(startDate, t.startDate.c_str()), put(startTime, t.startTime.c_str());
        put(unit, t.unit), put(start, t.start), put(step, t.step);
        put(count, h->timesteps), put(startIndex, t.startIndex);
    });
}

int rvxGetNeqCalendarAxis(const rvxHeader* h, const char** startDate, const char** startTime,
                          int* unit, double* start, double* spanOut, int* count, int* startIndex) {
    return guard([&] {
        const TimeAxis& t = axisOfKind(need(h, "header"), 4);
        put(startDate, t.startDate.c_str()), put(startTime, t.startTime.c_str());
        put(unit, t.unit), put(start, t.start);
        if (spanOut) *spanOut = span(*h);
        put(count, h->timesteps), put(startIndex, t.startIndex);
    });
}

static int setTime(rvxHeader* h, int kind, const char* date, const char* time, int unit,
                   double start, double step, int startIndex) {
    return guard([&] {
        TimeAxis t;
        t.kind = kind;
        t.unit = unit;
        t.start = start;
        t.step = step;
        t.startIndex = startIndex;
        // Only calendar kinds 3 and 4 read the date and time texts; the other kinds accept null
        // for both.
        if (kind >= 3) {
            t.startDate = text(date, "start date");
            t.startTime = text(time, "start time");
        }
        // Assigning the whole TimeAxis replaces every field, so switching kinds clears the
        // previous date, time and step.
        need(h, "header").time = t;
        h->touch();
    });
}

int rvxSetEqTimeAxis(rvxHeader* h, int unit, double start, double step, int startIndex) {
    return setTime(h, 1, nullptr, nullptr, unit, start, step, startIndex);
}
int rvxSetNeqTimeAxis(rvxHeader* h, int unit, double start, int startIndex) {
    // Non-equidistant setters pass a step of 0.
    return setTime(h, 2, nullptr, nullptr, unit, start, 0, startIndex);
}
int rvxSetEqCalendarAxis(rvxHeader* h, const char* date, const char* time, int unit, double start,
                         double step, int startIndex) {
    return setTime(h, 3, date, time, unit, start, step, startIndex);
}
int rvxSetNeqCalendarAxis(rvxHeader* h, const char* date, const char* time, int unit,
                          double start, int startIndex) {
    return setTime(h, 4, date, time, unit, start, 0, startIndex);
}

// ---- geography ----

int rvxGetGeoInfoType(const rvxHeader* h, int* type) {
    return guard([&] { need(type, "out") = need(h, "header").geo.type; });
}

int rvxGetGeoInfoUTMProj(const rvxHeader* h, const char** projection, double* longitude,
                         double* latitude, double* orientation) {
    return guard([&] {
        const Geography& g = need(h, "header").geo;
        // Geography type 1 is the only type with projection fields; any other type fails with
        // RVX_E_NOT_FOUND.
        if (g.type != 1) fail(RVX_E_NOT_FOUND, "the header holds no projection");
        put(projection, g.projection.c_str()), put(longitude, g.longitude);
        put(latitude, g.latitude), put(orientation, g.orientation);
    });
}

int rvxSetGeoInfoUTMProj(rvxHeader* h, const char* projection, double longitude, double latitude,
                         double orientation) {
    return guard([&] {
        // Setting a projection always makes the geography type 1.
        Geography g{1, text(projection, "projection"), longitude, latitude, orientation};
        need(h, "header").geo = g;
        h->touch();
    });
}

// ---- items ----

int rvxGetNoOfItems(const rvxHeader* h, int* count) {
    return guard([&] { need(count, "out") = static_cast<int>(need(h, "header").items.size()); });
}

// Item numbers are 1-based. A null header or a number outside 1 to the item count returns null
// instead of a status, and leaves the error text alone.
rvxItem* rvxItemD(rvxHeader* h, int number) {
    if (!h || number < 1 || number > static_cast<int>(h->items.size())) return nullptr;
    return h->items[static_cast<std::size_t>(number - 1)].get();
}

int rvxGetItemInfo(const rvxItem* item, int* qtyType, const char** qtyText, const char** name,
                   int* unit, const char** unitTextOut, int* dataType) {
    return guard([&] {
        const ItemInfo& i = need(item, "item").info;
        // String outputs point into the item's own fields and stay valid until the item info
        // changes.
        put(qtyType, i.qtyType), put(qtyText, i.qtyText.c_str()), put(name, i.name.c_str());
        put(unit, i.unit), put(unitTextOut, i.unitText.c_str()), put(dataType, i.dataType);
    });
}

int rvxSetItemInfo(rvxItem* item, int qtyType, const char* name, int unit, int dataType) {
    return guard([&] {
        ItemInfo& i = need(item, "item").info;
        // The data type is checked first, and the name is converted before any field is written,
        // so a rejected call leaves the info unchanged.
        requireDataType(dataType, "item info");
        const QtyItemTypeEntry* type = qtyFindItemType(qtyType);
        i.name = text(name, "item name");
        i.qtyType = qtyType;
        // An unknown quantity type is kept as given, with empty quantity text.
        i.qtyText = type ? type->name : "";
        i.unit = unit;
        i.unitText = unitText(unit);
        i.dataType = dataType;
        changed(*item);
    });
}

int rvxGetItemAxisType(const rvxItem* item, int* kind) {
    return guard([&] { need(kind, "out") = need(item, "item").info.axis.kind; });
}

int rvxGetItemAxisEqD0(const rvxItem* item, int* unit, const char** unitTextOut) {
    return getAxis(item, 0, unit, unitTextOut, nullptr, nullptr, nullptr);
}
int rvxGetItemAxisEqD1(const rvxItem* item, int* unit, const char** t, int* c, float* o, float* s) {
    return getAxis(item, 1, unit, t, c, o, s);
}
int rvxGetItemAxisEqD2(const rvxItem* item, int* unit, const char** t, int* c, float* o, float* s) {
    return getAxis(item, 2, unit, t, c, o, s);
}
int rvxGetItemAxisEqD3(const rvxItem* item, int* unit, const char** t, int* c, float* o, float* s) {
    return getAxis(item, 3, unit, t, c, o, s);
}
int rvxGetItemAxisEqD4(const rvxItem* item, int* unit, const char** t, int* c, float* o, float* s) {
    return getAxis(item, 4, unit, t, c, o, s);
}
// The setters map dimension counts 0 to 4 onto axis kinds 1, 2, 5, 8 and 11.
int rvxSetItemAxisEqD0(rvxItem* item, int unit) {
    return setAxis(item, 1, unit, nullptr, nullptr, nullptr);
}
int rvxSetItemAxisEqD1(rvxItem* item, int unit, const int* c, const float* o, const float* s) {
    return setAxis(item, 2, unit, c, o, s);
}
int rvxSetItemAxisEqD2(rvxItem* item, int unit, const int* c, const float* o, const float* s) {
    return setAxis(item, 5, unit, c, o, s);
}
int rvxSetItemAxisEqD3(rvxItem* item, int unit, const int* c, const float* o, const float* s) {
    return setAxis(item, 8, unit, c, o, s);
}
int rvxSetItemAxisEqD4(rvxItem* item, int unit, const int* c, const float* o, const float* s) {
    return setAxis(item, 11, unit, c, o, s);
}

int rvxGetItemStatsGlobal(const rvxItem* item, double* minimum, double* maximum, double* mean) {
    return guard([&] {
        const rvxItem& it = need(item, "item");
        Statistics s;
        // A static item, marked by a set owner, is measured from its own values. An item of the
        // header is found by its 1-based position and measured through the file.
        if (it.owner) {
            const std::int64_t n = axisElements(it.info.axis);
            // The buffer holds elements times element width bytes and is empty for a negative
            // count; the value count passed on is recomputed from its byte size.
            std::vector<unsigned char> values(n < 0 ? 0 : static_cast<std::size_t>(n) * elementWidth(it.info.dataType));
            staticValues(*it.owner, values.data());
            s.add(it.info, values.data(), values.size() / elementWidth(it.info.dataType));
        } else {
            rvxFile& file = need(need(it.header, "item's header").file, "item's file");
            const auto& items = it.header->items;
            const auto at = std::find_if(items.begin(), items.end(),
                                         [&](const auto& p) { return p.get() == item; });
            s = itemStatistics(file, static_cast<int>(at - items.begin()) + 1);
        }
        if (s.count == 0)
            fail(RVX_E_NOT_FOUND, "item '" + it.info.name + "' has no values besides delete values");
        put(minimum, s.minimum), put(maximum, s.maximum);
        // The mean is the sum over the counted values, with delete values left out; for example,
        // values 1, 2 and 6 with no delete value give a mean of 3.
        put(mean, s.sum / static_cast<double>(s.count));
    });
}

int rvxGetItemElements(const rvxItem* item, int* count) {
    return guard([&] {
        const std::int64_t n = axisElements(need(item, "item").info.axis);
        // A negative element count is reported as an error rather than cast to int.
        if (n < 0) fail(RVX_E_STATE, "item '" + item->info.name + "' has an invalid axis");
        need(count, "out") = static_cast<int>(n);
    });
}

// ---- delete values ----

int rvxGetDeleteValFloat(const rvxItem* i, float* v) { return getDelete(i, v, &DeleteValues::f); }
int rvxGetDeleteValDouble(const rvxItem* i, double* v) { return getDelete(i, v, &DeleteValues::d); }
int rvxGetDeleteValByte(const rvxItem* i, signed char* v) {
    return getDelete(i, v, &DeleteValues::b);
}
int rvxGetDeleteValInt(const rvxItem* i, int* v) { return getDelete(i, v, &DeleteValues::i); }
int rvxGetDeleteValUnsignedInt(const rvxItem* i, unsigned int* v) {
    return getDelete(i, v, &DeleteValues::u);
}
int rvxSetDeleteValFloat(rvxItem* i, float v) { return setDelete(i, v, &DeleteValues::f, 1u); }
int rvxSetDeleteValDouble(rvxItem* i, double v) { return setDelete(i, v, &DeleteValues::d, 2u); }
int rvxSetDeleteValByte(rvxItem* i, signed char v) {
    return setDelete(i, v, &DeleteValues::b, 4u);
}
int rvxSetDeleteValInt(rvxItem* i, int v) { return setDelete(i, v, &DeleteValues::i, 8u); }
int rvxSetDeleteValUnsignedInt(rvxItem* i, unsigned int v) {
    return setDelete(i, v, &DeleteValues::u, 16u);
}

// ---- dynamic values ----

int rvxFindItemDynamic(rvxHeader* h, rvxFile* f, int timestep, int item) {
    return guard([&] {
        requireBound(need(h, "header"), need(f, "file"));
        findDynamic(*f, timestep, item);
    });
}

int rvxReadItemTimeStep(rvxHeader* h, rvxFile* f, double* time, void* buffer) {
    return guard([&] {
        requireBound(need(h, "header"), need(f, "file"));
        readDynamic(*f, time, nonNull(buffer, "buffer"));
    });
}

int rvxWriteItemTimeStep(rvxHeader* h, rvxFile* f, double time, const void* buffer) {
    return guard([&] {
        requireBound(need(h, "header"), need(f, "file"));
        writeDynamic(*f, time, nonNull(buffer, "buffer"));
    });
}

// ---- static items ----

int rvxFindBlockStatic(rvxHeader* h, rvxFile* f) {
    return guard([&] {
        requireBound(need(h, "header"), need(f, "file"));
        // Resets the static cursor to the first item, so the next rvxStaticRead starts from item
        // 1.
        f->nextStatic = 0;
    });
}

int rvxFindItemStatic(rvxHeader* h, rvxFile* f, int number) {
    return guard([&] {
        requireBound(need(h, "header"), need(f, "file"));
        if (number < 1 || number > static_cast<int>(f->statics.size()))
            fail(RVX_E_NOT_FOUND, f->name + ": no static item " + std::to_string(number));
        // Numbers are 1-based, while the cursor holds the 0-based index of the next item to read.
        f->nextStatic = static_cast<std::size_t>(number - 1);
    });
}

int rvxStaticRead(rvxFile* f, rvxStatic** item) {
    return guard([&] {
        // The out pointer is cleared first, so reading past the last static item returns RVX_OK
        // with a null item.
        need(item, "out") = nullptr;
        if (need(f, "file").nextStatic >= f->statics.size()) return;
        auto s = std::make_unique<rvxStatic>();
        // The owner pointer marks the embedded item as a static one; rvxGetItemStatsGlobal uses it
        // to take the item's values directly.
        s->item.owner = s.get();
        readStatic(*f, f->nextStatic, *s);
        // The cursor moves only after readStatic succeeds, so a failed read can be retried at the
        // same position. The caller owns the returned item and frees it with rvxStaticDestroy.
        ++f->nextStatic;
        *item = s.release();
    });
}

// The item is embedded in the static item, so it lives exactly as long as that static item.
rvxItem* rvxItemS(rvxStatic* item) { return item ? &item->item : nullptr; }

int rvxStaticGetData(const rvxStatic* item, void* buffer) {
    return guard([&] { staticValues(need(item, "static item"), nonNull(buffer, "buffer")); });
}

int rvxStaticCreate(rvxStatic** item) {
    return guard([&] {
        auto s = std::make_unique<rvxStatic>();
        s->item.owner = s.get();
        need(item, "out") = s.release();
    });
}

int rvxStaticWrite(rvxHeader* h, rvxFile* f, rvxStatic* item, const void* data) {
    return guard([&] {
        requireBound(need(h, "header"), need(f, "file"));
        writeStatic(*f, need(item, "static item"), nonNull(data, "data"));
    });
}

int rvxStaticDestroy(rvxStatic* item) {
    // Deleting null does nothing, so this always returns RVX_OK.
    delete item;
    return RVX_OK;
}

// ---- custom blocks ----

int rvxGetCustomBlockRef(rvxHeader* h, rvxCustomBlock** first) {
    return guard([&] {
        const auto& blocks = need(h, "header").blocks;
        // Blocks are walked as a list: this returns the first block, and each rvxGetCustomBlock
        // call gives the next one by the block's stored index.
        need(first, "out") = blocks.empty() ? nullptr : blocks.front().get();
    });
}

int rvxGetCustomBlock(const rvxCustomBlock* block, int* dataType, const char** name, int* size,
                      void* data, rvxCustomBlock** next) {
    return guard([&] {
        const rvxCustomBlock& b = need(block, "block");
        put(dataType, b.dataType), put(name, b.name.c_str()), put(size, b.size);
        // data must have room for the block's whole byte content, which is size times its element
        // width; a null data skips the copy.
        if (data && !b.data.empty()) std::memcpy(data, b.data.data(), b.data.size());
        const auto& blocks = b.header->blocks;
        put(next, b.index + 1 < blocks.size() ? blocks[b.index + 1].get() : nullptr);
    });
}

int rvxAddCustomBlock(rvxHeader* h, int dataType, const char* name, int size, const void* data) {
    return guard([&] {
        rvxHeader& header = need(h, "header");
        requireDataType(dataType, "custom block");
        const std::string blockName = text(name, "block name");
        // The size is bounded before it is multiplied by the element width, and the bytes are
        // copied before any block is touched, so a failure leaves the header unchanged.
        if (size < 0 || size > kMaxElements / 8)
            fail(RVX_E_ARGUMENT, "custom block '" + blockName + "': size " + std::to_string(size));
        if (size > 0) nonNull(data, "block data");
        const auto* bytes = static_cast<const unsigned char*>(data);
        // For example, size 3 with an element width of 4 copies 12 bytes.
        std::vector<unsigned char> values(bytes, bytes + static_cast<std::size_t>(size) *
                                                             elementWidth(dataType));
        rvxCustomBlock* block = nullptr;
        // A block with the same name is overwritten in place and keeps its position; only new
        // names count against kMaxBlocks.
        for (auto& b : header.blocks)
            if (b->name == blockName) block = b.get();
        if (!block) {
            if (header.blocks.size() >= static_cast<std::size_t>(kMaxBlocks))
                fail(RVX_E_LIMIT, "the header has the most custom blocks allowed");
            auto b = std::make_unique<rvxCustomBlock>();
            b->header = &header;
            // The index is the block's position in the list, which rvxGetCustomBlock uses to find
            // the block after it.
            b->index = header.blocks.size();
            b->name = blockName;
            block = b.get();
            header.blocks.push_back(std::move(b));
        }
        block->dataType = dataType;
        block->size = size;
        block->data = std::move(values);
        header.touch();
    });
}

} // extern "C"
