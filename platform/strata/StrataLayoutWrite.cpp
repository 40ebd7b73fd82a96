/*
 * Writes the rvx netCDF layout that loadLayout reads back: dimensions, variables and attributes,
 * the CF time and grid coordinates, the coordinate reference system and, through the mesh helpers,
 * the UGRID mesh. defineNewFile fills a file in define mode in a fixed order (format, time
 * dimension, all other dimensions, variables, attributes), then leaves define mode with spare
 * header room and writes grid coordinates, pending static values and connectivity. defineStatic
 * and rewriteAttributes reenter define mode on an existing file, change attributes through the
 * Writer, and leave it again. dimensionFor and variableName share one rule: a name already taken
 * gets the first free "_2", "_3" suffix.
 */
#include "strata/StrataLayout.h"
#include "strata/StrataLayoutWrite.h"

#include "qty/QtyCodes.h"
#include "qty/QtyTables.h"
#include "qty/qty.h"
#include "strata/StrataGeography.h"
#include "strata/StrataMesh.h"
#include "strata/StrataUgrid.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tw::strata {

namespace {

// Indexed by axis dimension: the base of each grid dimension's name and of its coordinate
// variable.
constexpr const char* kAxisNames[4] = {"x", "y", "z", "w"};
constexpr const char* kCrsLongName = "coordinate reference system";
// Passed to nc__enddef as spare header space, so later rewrites of attributes can grow the header
// in place.
constexpr std::size_t kHeaderReserve = 1 << 14; // room for attribute changes without moving data

// ---- attribute writing ----

std::string udunitsOf(int unit) {
    // Empty when the unit is unknown; callers then remove any "units" attribute instead of writing
    // an empty one.
    const QtyUnitEntry* entry = qtyFindUnit(unit);
    return entry ? entry->udunits : "";
}

// Seconds in one of `unit`; when the conversion fails or gives no positive value, 1 is used, so
// times pass unscaled.
double secondsPerUnit(int unit) {
    double seconds = 0;
    return qtyConvertUnit(unit, 1.0, qtyUSecond, &seconds) && seconds > 0 ? seconds : 1.0;
}

// Consumes at most `most` digits and succeeds with at least `least`; a longer run is left for the
// next check, so "12345" read as a four-digit year fails where '-' is expected.
bool digits(std::string_view s, std::size_t& at, std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (at < s.size() && n < most && std::isdigit(static_cast<unsigned char>(s[at]))) ++at, ++n;
    return n >= least;
}

// "YYYY-MM-DD" and "HH:MM:SS[.fff]", as CF time units accept them.
bool cfDateTime(const std::string& date, const std::string& time) {
    std::size_t at = 0;
    const bool dateOk = digits(date, at, 4, 4) && at < date.size() && date[at++] == '-' &&
                        digits(date, at, 1, 2) && at < date.size() && date[at++] == '-' &&
                        digits(date, at, 1, 2) && at == date.size();
    at = 0;
    bool timeOk = digits(time, at, 1, 2) && at < time.size() && time[at++] == ':' &&
                  digits(time, at, 1, 2) && at < time.size() && time[at++] == ':' &&
                  digits(time, at, 1, 2);
    if (timeOk && at < time.size() && time[at] == '.') timeOk = digits(time, ++at, 1, 9);
    // `at == time.size()` rejects anything after the seconds or their fraction.
    return dateOk && timeOk && at == time.size();
}

// CF time units: a date only where the file gives one (a calendar axis);
// relative axes count seconds from their start, and an undefined axis has
// no unit at all, so that no reader shows a date the file does not hold.
std::string cfTimeUnits(const rvxHeader& h) {
    // Only kinds 3 and 4 carry a date; a calendar axis whose date or time fails the pattern falls
    // back to plain "seconds", and kind 0 or an unknown kind gets no unit.
    const bool calendar = h.time.kind == 3 || h.time.kind == 4;
    if (calendar && cfDateTime(h.time.startDate, h.time.startTime))
        return "seconds since " + h.time.startDate + " " + h.time.startTime;
    return h.time.kind >= 1 && h.time.kind <= 4 ? "seconds" : "";
}

// Writes every global attribute loadLayout reads, from the header and the file's current slots, so
// rewriting them after edits keeps the two in step.
void writeGlobalAttributes(Writer& w) {
    const rvxHeader& h = *w.file.header;
    // The UGRID convention is named only when the file holds a mesh.
    w.text(NC_GLOBAL, "Conventions", w.file.meshVar >= 0 ? "CF-1.8 UGRID-1.0" : "CF-1.8");
    w.text(NC_GLOBAL, "title", h.title);
    w.text(NC_GLOBAL, "source", h.appTitle);
    w.text(NC_GLOBAL, "tw_format", "rvx");
    w.integer(NC_GLOBAL, "tw_format_version", 1);
    w.integer(NC_GLOBAL, "tw_file_type", h.fileType);
    w.integer(NC_GLOBAL, "tw_data_type", h.dataType);
    w.integer(NC_GLOBAL, "tw_stat_type", h.statType);
    w.integer(NC_GLOBAL, "tw_version", h.version);
    w.integer(NC_GLOBAL, "tw_item_count", static_cast<int>(h.items.size()));
    w.integer(NC_GLOBAL, "tw_static_count", static_cast<int>(w.file.statics.size()));

    w.integer(NC_GLOBAL, "tw_time_axis_kind", h.time.kind);
    w.integer(NC_GLOBAL, "tw_time_unit", h.time.unit);
    w.real(NC_GLOBAL, "tw_time_start", h.time.start);
    w.real(NC_GLOBAL, "tw_time_step", h.time.step);
    w.integer(NC_GLOBAL, "tw_time_start_index", h.time.startIndex);
    w.text(NC_GLOBAL, "tw_start_date", h.time.startDate);
    w.text(NC_GLOBAL, "tw_start_time", h.time.startTime);

    w.integer(NC_GLOBAL, "tw_geo_type", h.geo.type);
    w.text(NC_GLOBAL, "tw_projection", h.geo.projection);
    w.real(NC_GLOBAL, "tw_longitude", h.geo.longitude);
    w.real(NC_GLOBAL, "tw_latitude", h.geo.latitude);
    w.real(NC_GLOBAL, "tw_orientation", h.geo.orientation);

    // Blocks may have been replaced or added: drop the old ones first.
    int attributes = 0;
    // Names are collected first and removed afterwards, since deleting an attribute renumbers the
    // ones after it.
    check(nc_inq_natts(w.nc, &attributes), w.file, "counting attributes");
    std::vector<std::string> old;
    for (int a = 0; a < attributes; ++a) {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_attname(w.nc, NC_GLOBAL, a, name), w.file, "reading attribute names");
        if (std::strncmp(name, "tw_block_", 9) == 0) old.emplace_back(name);
    }
    for (const std::string& name : old) w.remove(NC_GLOBAL, name.c_str());
    w.integer(NC_GLOBAL, "tw_block_count", static_cast<int>(h.blocks.size()));
    // Blocks are rewritten densely from 0, each with its data type beside it in _type, which
    // loadLayout prefers to the stored netCDF type.
    for (std::size_t i = 0; i < h.blocks.size(); ++i) {
        const rvxCustomBlock& b = *h.blocks[i];
        const std::string prefix = "tw_block_" + std::to_string(i);
        w.text(NC_GLOBAL, (prefix + "_name").c_str(), b.name);
        w.typed(NC_GLOBAL, (prefix + "_data").c_str(), ncType(b.dataType),
                static_cast<std::size_t>(b.size), b.data.data());
        w.integer(NC_GLOBAL, (prefix + "_type").c_str(), b.dataType);
    }
}

void writeTimeAttributes(Writer& w) {
    // The CF units decide the rest: no unit gives a long_name saying so, and only a unit with "
    // since " gets a calendar.
    const std::string units = cfTimeUnits(*w.file.header);
    w.text(w.file.timeVar, "standard_name", "time");
    w.text(w.file.timeVar, "axis", "T");
    if (units.empty()) {
        w.remove(w.file.timeVar, "units");
        w.text(w.file.timeVar, "long_name", "timestep (the file has no time axis)");
    } else {
        w.text(w.file.timeVar, "units", units);
        w.remove(w.file.timeVar, "long_name");
    }
    if (units.find(" since ") != std::string::npos)
        w.text(w.file.timeVar, "calendar", "standard");
    else
        w.remove(w.file.timeVar, "calendar");
    // The times as given are an auxiliary coordinate of the time axis, so
    // that CDO does not take them for a data field.
    char raw[NC_MAX_NAME + 1] = {};
    // The raw time variable is named by its actual netCDF name, which the coordinates attribute
    // must match.
    check(nc_inq_varname(w.nc, w.file.rawTimeVar, raw), w.file, "naming tw_time");
    w.text(w.file.timeVar, "coordinates", raw);
    w.text(w.file.rawTimeVar, "long_name", "time of each timestep as the application gave it");
}

// Writes _FillValue in the variable's stored type from the item's delete values, and _Unsigned
// only where the stored type is itself unsigned.
void writeFillValue(Writer& w, int var, const ItemInfo& info) {
    // A CDF-5 file written earlier keeps its unsigned variable types when edited.
    nc_type type = NC_NAT;
    check(nc_inq_vartype(w.nc, var, &type), w.file, "reading a variable's type");
    // _Unsigned is set only when an unsigned item is stored in its own unsigned netCDF type;
    // otherwise any old mark is removed.
    if (isUnsigned(info.dataType) && type == ncType(info.dataType))
        w.text(var, "_Unsigned", "true");
    else
        w.remove(var, "_Unsigned");
    const DeleteValues& d = info.deleteValues;
    switch (info.dataType) {
    case Float: w.typed(var, "_FillValue", NC_FLOAT, 1, &d.f); break;
    case Double: w.typed(var, "_FillValue", NC_DOUBLE, 1, &d.d); break;
    case Byte: w.typed(var, "_FillValue", NC_BYTE, 1, &d.b); break;
    case Int: w.typed(var, "_FillValue", NC_INT, 1, &d.i); break;
    // The stored type, NC_UINT or a signed int, decides how the uint delete value is written.
    case UInt: w.typed(var, "_FillValue", type, 1, &d.u); break;
    case Short: {
        // Shorts take the int delete value; one outside the short range becomes 32767, e.g. 40000
        // gives 32767.
        const short s = d.i >= -32768 && d.i <= 32767 ? static_cast<short>(d.i) : short(32767);
        w.typed(var, "_FillValue", NC_SHORT, 1, &s);
        break;
    }
    case UShort: {
        // Unsigned shorts take the uint delete value, capped at 65535.
        const unsigned short s =
            d.u <= 65535u ? static_cast<unsigned short>(d.u) : static_cast<unsigned short>(65535);
        w.typed(var, "_FillValue", type, 1, &s);
        break;
    }
    }
}

// `marker` is "tw_item" or "tw_static", and `number` the 1-based slot loadLayout puts the variable
// back into.
void writeItemAttributes(Writer& w, int var, const ItemInfo& info, const char* marker,
                         int number) {
    w.text(var, "long_name", info.name);
    const std::string units = udunitsOf(info.unit);
    if (units.empty())
        w.remove(var, "units");
    else
        w.text(var, "units", units);
    writeFillValue(w, var, info);
    w.integer(var, marker, number);
    w.integer(var, "tw_quantity_type", info.qtyType);
    w.text(var, "tw_quantity_text", info.qtyText);
    w.integer(var, "tw_unit", info.unit);
    w.text(var, "tw_unit_text", info.unitText);
    const Axis& a = info.axis;
    w.integer(var, "tw_axis_kind", a.kind);
    w.integer(var, "tw_axis_unit", a.unit);
    w.text(var, "tw_axis_unit_text", a.unitText);
    w.typed(var, "tw_axis_counts", NC_INT, 4, a.counts);
    w.typed(var, "tw_axis_origins", NC_FLOAT, 4, a.origins);
    w.typed(var, "tw_axis_spacings", NC_FLOAT, 4, a.spacings);

    const DeleteValues& d = info.deleteValues;
    // Same order as the bits loadLayout sets (float, double, byte, int, uint); ncType(k + 1) takes
    // each slot's type from the data type code in that order.
    const void* values[5] = {&d.f, &d.d, &d.b, &d.i, &d.u};
    static constexpr const char* names[5] = {"tw_delete_float", "tw_delete_double",
                                             "tw_delete_byte", "tw_delete_int", "tw_delete_uint"};
    for (int k = 0; k < 5; ++k) {
        if (d.set & (1u << k))
            w.typed(var, names[k], ncType(k + 1), 1, values[k]);
        else
            w.remove(var, names[k]);
    }
}

// ---- defining ----

std::int64_t requireElements(const rvxFile& file, const ItemInfo& info, const std::string& what) {
    // An axis that gives no values fails as a caller error before any dimension is defined.
    const std::int64_t n = axisElements(info.axis);
    if (n < 1)
        fail(RVX_E_ARGUMENT, about(file, what + " '" + info.name + "': its axis (kind " +
                                             std::to_string(info.axis.kind) + ") gives no values"));
    return n;
}

// Dimensions of the values of one timestep or static, slowest first.
std::vector<int> spatialDimensions(rvxFile& file, const ItemInfo& info, const std::string& base) {
    std::vector<int> dims;
    const int used = axisDimensions(info.axis.kind);
    for (int d = used - 1; d >= 0; --d)
        if (d == 0 || info.axis.counts[d] > 1)
            dims.push_back(dimensionFor(file, base + kAxisNames[d], info.axis.counts[d]));
    return dims;
}

// Static items 1 to 5 lie on the mesh nodes, 6 to 8 on its faces.
std::vector<int> staticDimensions(rvxFile& file, const StaticEntry& entry, int number) {
    // Statics on an axis of kind 2 go on the mesh dimension whose length matches; any other falls
    // back to its own dimensions prefixed "staticN_".
    const std::optional<MeshCounts> mesh = meshCounts(*file.header);
    const std::int64_t n = requireElements(file, entry.info, "static item");
    if (mesh && entry.info.axis.kind == 2) {
        if (number <= 5 && n == mesh->nodes) return {dimensionFor(file, "mesh2d_nNodes", n)};
        if (number >= 6 && number <= 8 && n == mesh->faces)
            return {dimensionFor(file, "mesh2d_nFaces", n)};
    }
    return spatialDimensions(file, entry.info, "static" + std::to_string(number) + "_");
}

std::vector<int> itemDimensions(rvxFile& file, const ItemInfo& info) {
    const rvxHeader& h = *file.header;
    const std::optional<MeshCounts> mesh = meshCounts(h);
    const std::int64_t n = requireElements(file, info, "item");
    // Header data type 2001 puts kind-2 items on the mesh faces and 2002 on its nodes, each only
    // when the lengths match.
    if (mesh && info.axis.kind == 2) {
        if (h.dataType == 2001 && n == mesh->faces) return {dimensionFor(file, "mesh2d_nFaces", n)};
        if (h.dataType == 2002 && n == mesh->nodes) return {dimensionFor(file, "mesh2d_nNodes", n)};
    }
    return spatialDimensions(file, info, "");
}

int defineVariable(rvxFile& file, const ItemInfo& info, const std::string& fallback,
                   const std::vector<int>& dims) {
    int var = -1;
    // variableName turns the item's name into a free netCDF name, with `fallback` when nothing
    // usable is left.
    const std::string name = variableName(file, info.name, fallback);
    check(nc_def_var(file.nc.get(), name.c_str(), ncType(info.dataType),
                     static_cast<int>(dims.size()), dims.data(), &var),
          file, "defining variable " + name);
    return var;
}

// Values per record of a record variable, or of the whole of a fixed one: the product of its
// dimension lengths, skipping the record dimension.
std::size_t variableElements(const rvxFile& file, int var, bool record) {
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    check(nc_inq_varndims(file.nc.get(), var, &ndims), file, "reading a variable");
    check(nc_inq_vardimid(file.nc.get(), var, dims), file, "reading a variable");
    std::size_t n = 1;
    for (int d = record ? 1 : 0; d < ndims; ++d) {
        std::size_t length = 0;
        check(nc_inq_dimlen(file.nc.get(), dims[d], &length), file, "reading a dimension");
        n *= length;
    }
    return n;
}

void writeStaticValues(rvxFile& file, StaticEntry& entry, int number) {
    // The file must be in data mode; `pending` must hold all the variable's values in its stored
    // type.
    check(nc_put_var(file.nc.get(), entry.varid, entry.pending.data()), file,
          "writing static item " + std::to_string(number));
    // Swapping with an empty vector releases the pending bytes once they are written.
    std::vector<unsigned char>().swap(entry.pending);
}

// A CF coordinate variable for each grid dimension of the items ("x", "y",
// "z", "w", or those with a suffix): cell centres from the header's origin
// (longitude, latitude) plus the axis origin and spacing. The orientation is
// not applied. Defined in define mode; the values are written by the caller.
struct GridCoordinate {
    int var;
    std::vector<double> values;
};

// Called in define mode, after the items' dimensions exist and before their variables, with
// itemDims in the order itemDimensions gave them.
std::vector<GridCoordinate> defineGridCoordinates(rvxFile& file,
                                                  const std::vector<std::vector<int>>& itemDims) {
    static constexpr const char* kCfAxes[4] = {"X", "Y", "Z", ""};
    const rvxHeader& h = *file.header;
    const int nc = file.nc.get();
    std::vector<GridCoordinate> made;
    for (std::size_t i = 0; i < h.items.size(); ++i) {
        const Axis& a = h.items[i]->info.axis;
        std::size_t next = 0;
        // Walks the axis dimensions in the same order and with the same count-1 skip as
        // spatialDimensions, so `next` stays paired with itemDims.
        for (int d = axisDimensions(a.kind) - 1; d >= 0; --d) {
            if (d != 0 && a.counts[d] <= 1) continue;
            if (next >= itemDims[i].size()) break;
            const int dim = itemDims[i][next++];
            char name[NC_MAX_NAME + 1] = {};
            check(nc_inq_dimname(nc, dim, name), file, "reading a dimension");
            const std::string dimName(name), axisName(kAxisNames[d]);
            int existing = -1;
            // Only dimensions named like an axis ("x", "x_2") get one, so mesh and static
            // dimensions are skipped, and a dimension shared by items gets one coordinate.
            if ((dimName != axisName && dimName.rfind(axisName + "_", 0) != 0) ||
                nc_inq_varid(nc, name, &existing) == NC_NOERR)
                continue;
            GridCoordinate c{-1, std::vector<double>(static_cast<std::size_t>(a.counts[d]))};
            check(nc_def_var(nc, name, NC_DOUBLE, 1, &dim, &c.var), file,
                  "defining coordinate " + dimName);
            // E.g. longitude 10, origin 0.5, spacing 1 and count 3 give 10.5, 11.5, 12.5.
            const double base = d == 0 ? h.geo.longitude : d == 1 ? h.geo.latitude : 0.0;
            for (std::size_t n = 0; n < c.values.size(); ++n)
                c.values[n] = base + static_cast<double>(a.origins[d]) +
                              static_cast<double>(n) * static_cast<double>(a.spacings[d]);
            Writer w{file, nc};
            if (*kCfAxes[d]) w.text(c.var, "axis", kCfAxes[d]);
            w.text(c.var, "long_name", axisName + " coordinate of the cell centres");
            const std::string units = udunitsOf(a.unit);
            if (!units.empty()) w.text(c.var, "units", units);
            made.push_back(std::move(c));
        }
    }
    return made;
}

// Empty when the attribute is absent, not text, longer than kMaxText or unreadable.
std::string textAttribute(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type != NC_CHAR || length > kMaxText)
        return {};
    std::string value(length, '\0');
    return nc_get_att_text(nc, var, name, value.data()) == NC_NOERR ? value : std::string();
}

// The grid mapping variable: the scalar variable named for the CRS; -1 when none.
int findCrsVariable(const rvxFile& file) {
    const int nc = file.nc.get();
    int nvars = 0;
    check(nc_inq_nvars(nc, &nvars), file, "reading the variables");
    // The first scalar variable with the CRS long_name counts, whatever its name.
    for (int var = 0; var < nvars; ++var) {
        int ndims = -1;
        if (nc_inq_varndims(nc, var, &ndims) == NC_NOERR && ndims == 0 &&
            textAttribute(nc, var, "long_name") == kCrsLongName)
            return var;
    }
    return -1;
}

// 64-bit offset files hold at most 4 GiB less 4 bytes per variable (per record
// of a record variable); a new file with a larger item, or a grid coordinate
// (doubles) beyond that, is made CDF-5 instead.
void chooseFormat(rvxFile& file) {
    // A float item of 2^30 values needs 4 GiB, over this limit, so its file becomes CDF-5; a grid
    // coordinate counts 8 bytes per cell along each axis.
    constexpr std::uint64_t limit = 0xFFFFFFFCull;
    auto large = [&](const ItemInfo& info) {
        const auto n = static_cast<std::uint64_t>(std::max<std::int64_t>(axisElements(info.axis), 0));
        bool over = n * elementWidth(info.dataType) > limit;
        for (int d = 0; d < axisDimensions(info.axis.kind); ++d)
            over = over || static_cast<std::uint64_t>(std::max(info.axis.counts[d], 0)) * sizeof(double) > limit;
        return over;
    };
    bool beyond = false;
    for (const auto& item : file.header->items) beyond = beyond || large(item->info);
    for (const StaticEntry& entry : file.statics) beyond = beyond || large(entry.info);
    if (!beyond) return;
    // The already-created file is closed and made again at the same temporary path in the CDF-5
    // format, before any dimension is defined in it.
    check(file.nc.close(), file, "closing");
    int id = -1;
    check(nc_create(file.work.TempPath().GetString(), NC_CLOBBER | NC_64BIT_DATA, &id), file, "creating");
    file.nc = NcId(id);
}

} // namespace

// Reuses an existing dimension named `base` or `base_k` of the same length, never the record
// dimension, or defines the first free name; e.g. with "x" of 10 present, x of 20 becomes "x_2".
int dimensionFor(rvxFile& file, const std::string& base, std::int64_t size) {
    const int nc = file.nc.get();
    for (int k = 1;; ++k) {
        const std::string name = k == 1 ? base : base + "_" + std::to_string(k);
        int dim = -1;
        if (nc_inq_dimid(nc, name.c_str(), &dim) == NC_NOERR) {
            std::size_t length = 0;
            check(nc_inq_dimlen(nc, dim, &length), file, "reading dimension " + name);
            if (dim != file.recordDim && length == static_cast<std::size_t>(size)) return dim;
            continue;
        }
        check(nc_def_dim(nc, name.c_str(), static_cast<std::size_t>(size), &dim), file,
              "defining dimension " + name);
        return dim;
    }
}

// Keeps the first 48 characters, with each non-alphanumeric one turned into '_', so "Water level
// (m)" gives "Water_level__m_". An empty or all-underscore result takes `fallback`.
std::string variableName(const rvxFile& file, const std::string& wanted, const std::string& fallback) {
    std::string base;
    for (char c : wanted.substr(0, 48))
        base += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (base.find_first_not_of('_') == std::string::npos) base = fallback;
    // A leading digit gets "v_" in front.
    if (std::isdigit(static_cast<unsigned char>(base[0]))) base = "v_" + base;
    const int nc = file.nc.get();
    for (int k = 1;; ++k) {
        const std::string name = k == 1 ? base : base + "_" + std::to_string(k);
        int id = 0;
        // A name must be free among both variables and dimensions, which is why defineNewFile
        // defines its dimensions first.
        if (nc_inq_varid(nc, name.c_str(), &id) != NC_NOERR &&
            nc_inq_dimid(nc, name.c_str(), &id) != NC_NOERR)
            return name;
    }
}

// Defines the CRS variable when the projection has a CRS and none exists, rewrites it, and sets
// grid_mapping, standard names and units on the variables that use it; needs define mode.
void writeGeography(Writer& w) {
    rvxFile& file = w.file;
    const rvxHeader& h = *file.header;
    const CfCoordinates cf = cfCoordinates(h.geo.projection);
    const bool rotated = h.geo.orientation != 0;
    int crs = findCrsVariable(file);
    if (cf.crs && crs < 0) {
        const std::string name = variableName(file, "crs", "crs");
        check(nc_def_var(w.nc, name.c_str(), NC_INT, 0, nullptr, &crs), file, "defining the CRS");
    }
    char crsName[NC_MAX_NAME + 1] = {};
    if (crs >= 0) {
        // The projection may have changed: nothing of the former CRS stays.
        int attributes = 0;
        check(nc_inq_varnatts(w.nc, crs, &attributes), file, "reading the CRS");
        std::vector<std::string> old;
        for (int a = 0; a < attributes; ++a) {
            char name[NC_MAX_NAME + 1] = {};
            check(nc_inq_attname(w.nc, crs, a, name), file, "reading the CRS");
            old.emplace_back(name);
        }
        // Every attribute of the old CRS is removed, so parameters of a former projection do not
        // mix with the new ones.
        for (const std::string& name : old) w.remove(crs, name.c_str());
        w.text(crs, "long_name", kCrsLongName);
        if (cf.crs) {
            if (!cf.crs->gridMappingName.empty())
                w.text(crs, "grid_mapping_name", cf.crs->gridMappingName);
            for (const auto& [name, value] : cf.crs->parameters) w.real(crs, name.c_str(), value);
            w.text(crs, "crs_wkt", cf.crs->wkt);
            if (!cf.crs->epsg.empty()) w.text(crs, "epsg_code", cf.crs->epsg);
        }
        check(nc_inq_varname(w.nc, crs, crsName), file, "naming the CRS");
    }

    // A rotated grid does not line up with the CRS axes, so no variable points at the CRS then.
    const bool attach = cf.crs && !rotated;
    auto map = [&](int var) {
        if (attach)
            w.text(var, "grid_mapping", crsName);
        else
            w.remove(var, "grid_mapping");
    };
    for (int var : file.itemVars) map(var);
    for (std::size_t i = 0; i < file.statics.size(); ++i)
        if (file.meshVar < 0 || (i != 1 && i != 2)) map(file.statics[i].varid);

    if (file.meshVar >= 0) {
        w.text(file.statics[1].varid, "standard_name", cf.xStandardName);
        w.text(file.statics[1].varid, "units", cf.xUnits);
        w.text(file.statics[2].varid, "standard_name", cf.yStandardName);
        w.text(file.statics[2].varid, "units", cf.yUnits);
    }
    int nvars = 0;
    check(nc_inq_nvars(w.nc, &nvars), file, "reading the variables");
    for (int var = 0; var < nvars; ++var) {
        // The time variable's "T" axis is skipped; only variables marked X, Y or Z are touched.
        const std::string axis = var == file.timeVar ? "" : textAttribute(w.nc, var, "axis");
        if (axis == "Z") w.text(var, "positive", "up");
        if (axis != "X" && axis != "Y") continue;
        const bool x = axis == "X";
        if (rotated)
            w.remove(var, "standard_name");
        else
            w.text(var, "standard_name", x ? cf.xStandardName : cf.yStandardName);
        // Degrees for a geographic CRS, else the unit of the grid's axes.
        const std::string gridUnits = h.items.empty() ? "" : udunitsOf(h.items[0]->info.axis.unit);
        if (cf.crs && cf.crs->geographic)
            w.text(var, "units", x ? cf.xUnits : cf.yUnits);
        else if (!gridUnits.empty())
            w.text(var, "units", gridUnits);
        else
            w.remove(var, "units");
    }
}

void enddef(rvxFile& file) {
    // Keeps kHeaderReserve spare bytes at the header's end, and four-byte alignment for the fixed
    // and record data.
    check(nc__enddef(file.nc.get(), kHeaderReserve, 4, 0, 4), file, "finishing the definitions");
}

void redef(rvxFile& file) { check(nc_redef(file.nc.get()), file, "changing the definitions"); }

double cfTime(const rvxHeader& h, int timestep, double rawTime) {
    // Kinds 1 and 3 derive the time from start and step; e.g. start 0, step 60, startIndex 0 and
    // timestep 2 give 120 units, times seconds per unit. Kinds 2 and 4 scale the raw time, and any
    // other kind keeps it unscaled.
    const double seconds = secondsPerUnit(h.time.unit);
    switch (h.time.kind) {
    case 1:
    case 3: return (h.time.start + (h.time.startIndex + timestep) * h.time.step) * seconds;
    case 2:
    case 4: return rawTime * seconds;
    default: return rawTime;
    }
}

void defineNewFile(rvxFile& file) {
    rvxHeader& h = *file.header;
    // The format is chosen first, since a file remade as CDF-5 loses anything already defined.
    chooseFormat(file);
    const int nc = file.nc.get();
    // The record dimension comes first, so dimensionFor can leave it out when reusing dimensions.
    check(nc_def_dim(nc, "time", NC_UNLIMITED, &file.recordDim), file, "defining time");

    // Dimensions first, so that no variable takes the name of a later dimension.
    std::vector<std::vector<int>> itemDims, staticDims;
    for (const auto& item : h.items) itemDims.push_back(itemDimensions(file, item->info));
    for (std::size_t i = 0; i < file.statics.size(); ++i)
        staticDims.push_back(staticDimensions(file, file.statics[i], static_cast<int>(i) + 1));
    const std::optional<MeshCounts> mesh = meshCounts(h);
    // A mesh needs both the counts from the header and a topology built from the statics.
    const std::optional<MeshTopology> topology = mesh ? topologyOf(file, *mesh) : std::nullopt;
    if (topology) dimensionFor(file, "mesh2d_nMax_face_nodes", topology->maxNodes);
    const std::vector<GridCoordinate> coordinates = defineGridCoordinates(file, itemDims);

    check(nc_def_var(nc, "time", NC_DOUBLE, 1, &file.recordDim, &file.timeVar), file,
          "defining time");
    check(nc_def_var(nc, "tw_time", NC_DOUBLE, 1, &file.recordDim, &file.rawTimeVar), file, "defining time");
    Writer w{file, nc};
    file.itemVars.clear();
    for (std::size_t i = 0; i < h.items.size(); ++i) {
        std::vector<int> dims{file.recordDim};
        dims.insert(dims.end(), itemDims[i].begin(), itemDims[i].end());
        const int number = static_cast<int>(i) + 1;
        const int var = defineVariable(file, h.items[i]->info, "item_" + std::to_string(number), dims);
        file.itemVars.push_back(var);
        writeItemAttributes(w, var, h.items[i]->info, "tw_item", number);
    }
    for (std::size_t i = 0; i < file.statics.size(); ++i) {
        StaticEntry& entry = file.statics[i];
        const int number = static_cast<int>(i) + 1;
        entry.varid = defineVariable(file, entry.info, "static_" + std::to_string(number), staticDims[i]);
        writeItemAttributes(w, entry.varid, entry.info, "tw_static", number);
    }
    if (topology) defineMesh(file, *mesh, *topology);
    writeGlobalAttributes(w);
    writeTimeAttributes(w);
    writeGeography(w);
    // Fill mode stays on for the item variables, which are written timestep by timestep.
    check(nc_set_fill(nc, NC_FILL, nullptr), file, "setting the fill mode");
    // Variables written in full below are not filled first.
    std::vector<int> written;
    for (const GridCoordinate& c : coordinates) written.push_back(c.var);
    for (const StaticEntry& entry : file.statics)
        if (!entry.pending.empty()) written.push_back(entry.varid);
    if (topology) written.push_back(file.connectivityVar);
    // Turning fill off for variables written in full right after enddef spares writing them twice.
    for (int var : written) check(nc_def_var_fill(nc, var, 1, nullptr), file, "setting the fill mode");
    // Ends define mode, so the header now matches the file and no change is pending.
    enddef(file);
    file.defined = true;
    h.changed = false;
    file.staticsChanged = false;

    // Values go after enddef, in data mode; writeStaticValues empties each pending buffer it
    // writes.
    for (const GridCoordinate& c : coordinates)
        check(nc_put_var_double(nc, c.var, c.values.data()), file, "writing grid coordinates");
    for (std::size_t i = 0; i < file.statics.size(); ++i)
        writeStaticValues(file, file.statics[i], static_cast<int>(i) + 1);
    if (topology) putConnectivity(file, *topology);
}

void defineStatic(rvxFile& file, StaticEntry& entry, int number) {
    // The file must be in data mode: it reenters define mode, defines the variable and leaves
    // again before writing its values.
    redef(file);
    const std::vector<int> dims = staticDimensions(file, entry, number);
    entry.varid = defineVariable(file, entry.info, "static_" + std::to_string(number), dims);
    Writer w{file, file.nc.get()};
    writeItemAttributes(w, entry.varid, entry.info, "tw_static", number);
    // The count must match the new slot, or loadLayout would find a static numbered beyond it.
    w.integer(NC_GLOBAL, "tw_static_count", static_cast<int>(file.statics.size()));
    writeGeography(w);
    enddef(file);
    writeStaticValues(file, entry, number);
}

void rewriteAttributes(rvxFile& file) {
    const rvxHeader& h = *file.header;
    // Data types and value counts are checked before redef, so a forbidden change fails before any
    // attribute is touched.
    auto requireShape = [&](int var, const ItemInfo& info, bool record, const std::string& what) {
        nc_type type = NC_NAT;
        check(nc_inq_vartype(file.nc.get(), var, &type), file, "reading " + what);
        const std::int64_t n = axisElements(info.axis);
        if (!holds(type, info.dataType) ||
            n != static_cast<std::int64_t>(variableElements(file, var, record)))
            fail(RVX_E_STATE, about(file, what + " '" + info.name +
                                              "': data type and value count cannot change in an existing file"));
    };
    for (std::size_t i = 0; i < h.items.size(); ++i)
        requireShape(file.itemVars[i], h.items[i]->info, true, "item " + std::to_string(i + 1));
    for (std::size_t i = 0; i < file.statics.size(); ++i)
        requireShape(file.statics[i].varid, file.statics[i].info, false,
                     "static item " + std::to_string(i + 1));

    redef(file);
    Writer w{file, file.nc.get()};
    writeGlobalAttributes(w);
    writeTimeAttributes(w);
    for (std::size_t i = 0; i < h.items.size(); ++i)
        writeItemAttributes(w, file.itemVars[i], h.items[i]->info, "tw_item",
                            static_cast<int>(i) + 1);
    for (std::size_t i = 0; i < file.statics.size(); ++i)
        writeItemAttributes(w, file.statics[i].varid, file.statics[i].info, "tw_static",
                            static_cast<int>(i) + 1);
    writeGeography(w);
    enddef(file);

    // The time axis may have changed: the CF times follow it.
    std::vector<double> raw(static_cast<std::size_t>(h.timesteps)), cf(raw.size());
    if (!raw.empty()) {
        check(nc_get_var_double(file.nc.get(), file.rawTimeVar, raw.data()), file, "reading times");
        for (std::size_t t = 0; t < raw.size(); ++t) cf[t] = cfTime(h, static_cast<int>(t), raw[t]);
        // The whole time variable is written at once, from index 0 over all h.timesteps values.
        const std::size_t start = 0, count = cf.size();
        check(nc_put_vara_double(file.nc.get(), file.timeVar, &start, &count, cf.data()), file,
              "writing times");
    }
}

} // namespace tw::strata
