/*
 * Reads an rvx file's netCDF header back into an rvxHeader and the rvxFile's variable slots, and
 * fails with an error naming the file and attribute for any count, type or shape that does not
 * fit. Reader wraps each attribute read: an absent attribute leaves the caller's fallback, and a
 * wrong type, length or count fails. loadLayout first reads the global attributes and custom
 * blocks, then the item and static counts, which size the slots. It then walks every variable
 * once, summing the bytes the arrays need and placing each tw_item or tw_static variable in its
 * numbered slot. Last, it compares those bytes, and the end dataEnd derives from the header
 * offsets, with the file's size.
 */
#include "strata/StrataLayout.h"

#include "qty/QtyCodes.h"

#include <algorithm>
#include <cctype>

namespace tw::strata {

namespace {

// Attribute access bound to one file and its netCDF id; each method either returns a value or ends
// in fail, so callers never see a partly read attribute.
struct Reader {
    rvxFile& file;
    int nc;

    // "path: attribute NAME" (of the file) or "path: attribute NAME of variable V".
    std::string attribute(int var, const char* attribute) const {
        if (var == NC_GLOBAL) return about(file, std::string("attribute ") + attribute);
        return about(file, std::string("attribute ") + attribute + " of " + variable(var));
    }
    std::string variable(int var) const {
        // The zeroed buffer keeps the name terminated at NC_MAX_NAME characters, the longest
        // netCDF allows.
        char name[NC_MAX_NAME + 1] = {};
        nc_inq_varname(nc, var, name);
        return "variable " + std::string(name);
    }
    // Type and length of an attribute; false when absent.
    bool find(int var, const char* name, nc_type expected, std::size_t* length) const {
        nc_type type = NC_NAT;
        // Only NC_ENOTATT counts as absent; any other status goes through check, and a present
        // attribute of another type fails instead of being converted.
        const int status = nc_inq_att(nc, var, name, &type, length);
        if (status == NC_ENOTATT) return false;
        check(status, file, std::string("reading attribute ") + name);
        if (type != expected)
            fail(RVX_E_BAD_FILE, attribute(var, name) + " has the wrong type");
        return true;
    }
    std::string text(int var, const char* name) const {
        std::size_t length = 0;
        if (!find(var, name, NC_CHAR, &length)) return {};
        // The length comes from the header, so it is bounded by kMaxText before the string is
        // allocated.
        if (length > kMaxText)
            fail(RVX_E_LIMIT, attribute(var, name) + " is too long");
        // netCDF text carries no terminator, so the string is sized to exactly the stored
        // character count.
        std::string value(length, '\0');
        check(nc_get_att_text(nc, var, name, value.data()), file,
              std::string("reading attribute ") + name);
        return value;
    }
    template <typename T>
    void values(int var, const char* name, nc_type type, T* out, std::size_t count) const {
        std::size_t length = 0;
        if (!find(var, name, type, &length)) return;
        if (length != count)
            fail(RVX_E_BAD_FILE, attribute(var, name) + " has " +
                                     CString::Counted(static_cast<long long>(length), "value").str() +
                                     ", not " + std::to_string(count));
        check(nc_get_att(nc, var, name, out), file, std::string("reading attribute ") + name);
    }
    int integer(int var, const char* name, int fallback) const {
        // The fallback is the read buffer itself: an absent attribute returns it, a present one
        // overwrites it.
        values(var, name, NC_INT, &fallback, 1);
        return fallback;
    }
    double real(int var, const char* name, double fallback) const {
        values(var, name, NC_DOUBLE, &fallback, 1);
        return fallback;
    }
    int counted(const char* name, int limit) const {
        // The -1 fallback makes a missing count fail as "is -1", so every count must be stored and
        // lie in 0 to limit.
        const int n = integer(NC_GLOBAL, name, -1);
        if (n < 0 || n > limit)
            fail(RVX_E_BAD_FILE, about(file, "") + name + " is " + std::to_string(n) +
                                     " (0 to " + std::to_string(limit) + " allowed)");
        return n;
    }

    // True when the variable carries the netCDF attribute _Unsigned = "true".
    bool markedUnsigned(int var) const {
        std::string mark = text(var, "_Unsigned");
        // Lowered first, so "TRUE" and "True" also count as true.
        for (char& c : mark) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return mark == "true";
    }

    // Builds an item's description from its attributes; `what` ("item 3", "static item 2") only
    // names it in messages.
    ItemInfo itemInfo(int var, nc_type type, const std::string& what) const {
        ItemInfo info;
        info.name = text(var, "long_name");
        const bool marked = markedUnsigned(var);
        // The stored netCDF type and the _Unsigned mark together choose the item data type; 0
        // means none fits.
        info.dataType = dataTypeOf(type, marked);
        if (info.dataType == 0) {
            char typeName[NC_MAX_NAME + 1] = "unknown";
            nc_inq_type(nc, type, typeName, nullptr);
            // A byte marked _Unsigned gets its own wording, since netCDF's own name for it would
            // say only "byte".
            const std::string stored = marked && type == NC_BYTE ? "byte marked _Unsigned (unsigned byte)"
                                                                 : "netCDF type " + std::string(typeName);
            fail(RVX_E_BAD_FILE,
                 file.name + ": " + what + " '" + info.name + "' is stored as " + stored +
                     ", which is none of the item data types (byte, short, unsigned short, int, "
                     "unsigned int, float, double)");
        }
        info.qtyType = integer(var, "tw_quantity_type", 999);
        info.qtyText = text(var, "tw_quantity_text");
        info.unit = integer(var, "tw_unit", 999);
        info.unitText = text(var, "tw_unit_text");
        Axis& a = info.axis;
        // A missing kind reads as -1 and is then checked by axisDimensions like any stored kind.
        a.kind = integer(var, "tw_axis_kind", -1);
        if (axisDimensions(a.kind) < 0)
            fail(RVX_E_BAD_FILE, about(file, what + " has axis kind " + std::to_string(a.kind) +
                                                 ", which is not known"));
        a.unit = integer(var, "tw_axis_unit", 0);
        a.unitText = text(var, "tw_axis_unit_text");
        // Each of the three arrays must hold four values when present; absent ones keep ItemInfo's
        // defaults.
        values(var, "tw_axis_counts", NC_INT, a.counts, 4);
        values(var, "tw_axis_origins", NC_FLOAT, a.origins, 4);
        values(var, "tw_axis_spacings", NC_FLOAT, a.spacings, 4);
        DeleteValues& d = info.deleteValues;
        // Only present attributes set their bit in d.set (float 1, double 2, byte 4, int 8, uint
        // 16), the same order writeItemAttributes uses for its 1 << k bits.
        auto deleteValue = [&](const char* name, nc_type t, void* out, unsigned bit) {
            std::size_t length = 0;
            if (find(var, name, t, &length)) {
                values(var, name, t, static_cast<unsigned char*>(out), 1);
                d.set |= bit;
            }
        };
        deleteValue("tw_delete_float", NC_FLOAT, &d.f, 1u);
        deleteValue("tw_delete_double", NC_DOUBLE, &d.d, 2u);
        deleteValue("tw_delete_byte", NC_BYTE, &d.b, 4u);
        deleteValue("tw_delete_int", NC_INT, &d.i, 8u);
        // Stored as int since files became CDF-2; CDF-5 files written earlier have uint.
        nc_type uintType = NC_NAT;
        // The status is ignored: an absent attribute leaves NC_NAT, so it is looked up as NC_INT,
        // not found, and its bit stays clear.
        nc_inq_atttype(nc, var, "tw_delete_uint", &uintType);
        // Any type other than NC_UINT is looked up as NC_INT, so find fails on a stored type that
        // is neither.
        deleteValue("tw_delete_uint", uintType == NC_UINT ? NC_UINT : NC_INT, &d.u, 16u);
        return info;
    }
};

// Multiplies two counts but stops at 2^62, so sums of a few clamped products cannot wrap a 64-bit
// value; e.g. 2^40 times 2^30 gives 2^62. A zero factor returns 0 before the division by b.
std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t cap = std::uint64_t(1) << 62;
    if (a == 0 || b == 0) return 0;
    return a > cap / b ? cap : a * b;
}

// Where the data of the variables ends, from their offsets in the header.
std::uint64_t dataEnd(const rvxFile& file, std::size_t records,
                      const std::vector<std::uint64_t>& begins) {
    // Takes the furthest end of any variable: its begin offset, plus for a record variable
    // (records - 1) record strides, plus its own size per record.
    const int nc = file.nc.get();
    int nvars = 0, unlimited = -1;
    check(nc_inq_nvars(nc, &nvars), file, "reading the header");
    check(nc_inq_unlimdim(nc, &unlimited), file, "reading the header");
    // The offsets from checkClassicHeader are indexed by variable number, so a different count
    // means the two readings of the header disagree.
    if (begins.size() != static_cast<std::size_t>(nvars))
        fail(RVX_E_BAD_FILE, about(file, "netCDF reads the header differently"));
    struct Extent {
        std::uint64_t size;
        bool record;
    };
    std::vector<Extent> extents;
    std::uint64_t recordSize = 0, recordVars = 0;
    for (int var = 0; var < nvars; ++var) {
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        nc_type type = NC_NAT;
        check(nc_inq_var(nc, var, nullptr, &type, &nd, dims, nullptr), file, "reading variables");
        std::size_t width = 0;
        check(nc_inq_type(nc, type, nullptr, &width), file, "reading variables");
        const bool record = nd > 0 && dims[0] == unlimited;
        std::uint64_t size = width;
        for (int d = record ? 1 : 0; d < nd; ++d) {
            std::size_t length = 0;
            check(nc_inq_dimlen(nc, dims[d], &length), file, "reading dimensions");
            size = saturatingProduct(size, length);
        }
        extents.push_back({size, record});
        // A record holds each record variable padded to four bytes; e.g. variables of 6 and 8
        // bytes make a 16-byte record.
        if (record) recordSize += (size + 3) & ~std::uint64_t(3), ++recordVars;
    }
    constexpr std::uint64_t cap = std::uint64_t(1) << 62;
    std::uint64_t end = 0;
    for (std::size_t v = 0; v < extents.size(); ++v) {
        const Extent& e = extents[v];
        // A record variable with no records occupies no bytes, and skipping it keeps records - 1
        // from wrapping below.
        if (e.record && records == 0) continue;
        // With a single record variable the classic format does not pad records, so its stride is
        // its unpadded size. E.g. with the 16-byte record above, the 6-byte variable at offset
        // 1000 and 3 records ends at 1000 + 2 * 16 + 6 = 1038.
        const std::uint64_t stride = recordVars == 1 ? e.size : recordSize;
        const std::uint64_t before = e.record ? saturatingProduct(records - 1, stride) : 0;
        // Each term is bounded by 2^62, so their sum stays below 2^64.
        end = std::max(end, std::min({begins[v], cap}) + std::min(before, cap) + std::min(e.size, cap));
    }
    return end;
}

} // namespace

// The file must already be open through netCDF; `begins` must hold one offset per variable, as
// checkClassicHeader returns them.
void loadLayout(rvxFile& file, rvxHeader& h, std::uint64_t size,
                const std::vector<std::uint64_t>& begins) {
    const int nc = file.nc.get();
    Reader r{file, nc};
    int ndims = 0, nvars = 0, ngatts = 0, unlimited = -1;
    // `unlimited` stays -1 when the file has no record dimension; the time check below rejects
    // that.
    check(nc_inq(nc, &ndims, &nvars, &ngatts, &unlimited), file, "reading the file's contents");
    // An absent tw_format reads as empty and fails like a wrong one.
    if (r.text(NC_GLOBAL, "tw_format") != "rvx")
        fail(RVX_E_BAD_FILE, about(file, "a netCDF file but not an rvx file (its tw_format attribute is not \"rvx\")"));
    const int version = r.integer(NC_GLOBAL, "tw_format_version", 0);
    if (version != 1)
        fail(RVX_E_BAD_FILE, about(file, "rvx layout version " + std::to_string(version) +
                                             "; this library reads version 1"));

    h.title = r.text(NC_GLOBAL, "title");
    h.appTitle = r.text(NC_GLOBAL, "source");
    h.fileType = r.integer(NC_GLOBAL, "tw_file_type", 0);
    h.dataType = r.integer(NC_GLOBAL, "tw_data_type", 0);
    h.statType = r.integer(NC_GLOBAL, "tw_stat_type", 0);
    h.version = r.integer(NC_GLOBAL, "tw_version", 1);

    TimeAxis& t = h.time;
    t.kind = r.integer(NC_GLOBAL, "tw_time_axis_kind", 0);
    // Time axis kinds 0 to 4 are the ones cfTime and cfTimeUnits handle.
    if (t.kind < 0 || t.kind > 4)
        fail(RVX_E_BAD_FILE, about(file, "time axis kind " + std::to_string(t.kind) + ", which is not known"));
    t.unit = r.integer(NC_GLOBAL, "tw_time_unit", qtyUSecond);
    t.start = r.real(NC_GLOBAL, "tw_time_start", 0);
    t.step = r.real(NC_GLOBAL, "tw_time_step", 0);
    t.startIndex = r.integer(NC_GLOBAL, "tw_time_start_index", 0);
    t.startDate = r.text(NC_GLOBAL, "tw_start_date");
    t.startTime = r.text(NC_GLOBAL, "tw_start_time");

    Geography& g = h.geo;
    g.type = r.integer(NC_GLOBAL, "tw_geo_type", 0);
    g.projection = r.text(NC_GLOBAL, "tw_projection");
    g.longitude = r.real(NC_GLOBAL, "tw_longitude", 0);
    g.latitude = r.real(NC_GLOBAL, "tw_latitude", 0);
    g.orientation = r.real(NC_GLOBAL, "tw_orientation", 0);

    const int blocks = r.counted("tw_block_count", kMaxBlocks);
    // Blocks are numbered densely from 0, so a gap fails as "custom block i of n is missing".
    for (int i = 0; i < blocks; ++i) {
        const std::string prefix = "tw_block_" + std::to_string(i);
        auto block = std::make_unique<rvxCustomBlock>();
        std::size_t length = 0;
        nc_type type = NC_NAT;
        if (nc_inq_att(nc, NC_GLOBAL, (prefix + "_data").c_str(), &type, &length) != NC_NOERR ||
            nc_inq_att(nc, NC_GLOBAL, (prefix + "_name").c_str(), nullptr, nullptr) != NC_NOERR)
            fail(RVX_E_BAD_FILE, about(file, "custom block " + std::to_string(i + 1) + " of " +
                                                 std::to_string(blocks) + " is missing"));
        // The block's data type is stored beside it (unsigned blocks are kept in
        // signed types); CDF-5 files written earlier have it in the netCDF type.
        const int given = r.integer(NC_GLOBAL, (prefix + "_type").c_str(), 0);
        // A stored _type is kept only if the block's netCDF type can hold it, else 0 fails below;
        // with no _type (0), the netCDF type alone decides, as unsigned.
        block->dataType = given != 0 ? (holds(type, given) ? given : 0) : dataTypeOf(type, false);
        // The value count is bounded by kMaxElements before the data buffer is sized from it.
        if (block->dataType == 0 || length > static_cast<std::size_t>(kMaxElements))
            fail(RVX_E_BAD_FILE, about(file, "custom block " + std::to_string(i + 1) +
                                                 " has an unknown type or too many values"));
        block->name = r.text(NC_GLOBAL, (prefix + "_name").c_str());
        block->size = static_cast<int>(length);
        // Bytes, not values: the value count times the width of the block's data type.
        block->data.resize(length * elementWidth(block->dataType));
        if (length > 0)
            check(nc_get_att(nc, NC_GLOBAL, (prefix + "_data").c_str(), block->data.data()), file,
                  "reading custom block " + std::to_string(i + 1));
        block->header = &h;
        // The index is the block's position in h.blocks, taken before it is appended.
        block->index = h.blocks.size();
        h.blocks.push_back(std::move(block));
    }

    // Both counts are read before the variables are walked, so the slots can be sized and each
    // variable's number checked against them.
    const int itemCount = r.counted("tw_item_count", kMaxItems);
    const int staticCount = r.counted("tw_static_count", kMaxStatics);

    // An rvx file needs the record dimension and both time variables; netCDF variable ids are
    // stored on the file for later reads and writes.
    if (unlimited < 0 || nc_inq_varid(nc, "time", &file.timeVar) != NC_NOERR ||
        nc_inq_varid(nc, "tw_time", &file.rawTimeVar) != NC_NOERR)
        fail(RVX_E_BAD_FILE, about(file, "no time axis (time, tw_time)"));
    file.recordDim = unlimited;
    std::size_t records = 0;
    check(nc_inq_dimlen(nc, unlimited, &records), file, "reading the number of timesteps");
    // The record count comes from the header, so it is bounded before anything uses it.
    if (records > static_cast<std::size_t>(kMaxElements))
        fail(RVX_E_LIMIT, about(file, std::to_string(records) + " timesteps, more than a file may hold"));

    // Items are replaced, each with a back pointer to the header that now owns it.
    h.items.clear();
    for (int i = 0; i < itemCount; ++i) {
        auto item = std::make_unique<rvxItem>();
        item->header = &h;
        h.items.push_back(std::move(item));
    }
    // -1 marks an item slot no variable has claimed yet; the walk below uses it to find second
    // claims and gaps.
    file.itemVars.assign(static_cast<std::size_t>(itemCount), -1);
    file.statics.assign(static_cast<std::size_t>(staticCount), StaticEntry{});

    // Every variable counts towards the bytes the file must hold.
    std::uint64_t fixedBytes = 0, recordBytes = 0;
    // Every variable, rvx or not, adds its bytes: fixed variables once, record variables once per
    // record.
    for (int var = 0; var < nvars; ++var) {
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        nc_type type = NC_NAT;
        check(nc_inq_var(nc, var, nullptr, &type, &nd, dims, nullptr), file, "reading a variable");
        std::size_t width = 0;
        check(nc_inq_type(nc, type, nullptr, &width), file, "reading a variable's type");
        const bool record = nd > 0 && dims[0] == unlimited;
        std::uint64_t elements = 1;
        for (int d = record ? 1 : 0; d < nd; ++d) {
            std::size_t length = 0;
            check(nc_inq_dimlen(nc, dims[d], &length), file, "reading a dimension");
            // A second unlimited dimension makes the element count 0, which the shape check below
            // rejects for items.
            if (dims[d] == unlimited) elements = 0; // only first is allowed; flagged below if ours
            elements = saturatingProduct(elements, length);
        }
        (record ? recordBytes : fixedBytes) += saturatingProduct(elements, width);
        // The 2^62 ceiling is far above any real file, and it keeps the sums below from
        // overflowing.
        if (recordBytes > (std::uint64_t(1) << 62) || fixedBytes > (std::uint64_t(1) << 62))
            fail(RVX_E_BAD_FILE, about(file, "arrays far larger than any file are declared"));

        std::size_t length = 0;
        const bool isItem = r.find(var, "tw_item", NC_INT, &length);
        // A variable carrying both markers passes both finds and then fails on isItem == isStatic.
        const bool isStatic = r.find(var, "tw_static", NC_INT, &length);
        if (!isItem && !isStatic) continue;
        const int number = r.integer(var, isItem ? "tw_item" : "tw_static", 0);
        const std::string what =
            (isItem ? "item " : "static item ") + std::to_string(number);
        const int limit = isItem ? itemCount : staticCount;
        // Numbers are 1-based and bounded by the count read earlier; e.g. with 3 items, tw_item 4
        // fails.
        if (isItem == isStatic || number < 1 || number > limit)
            fail(RVX_E_BAD_FILE, about(file, r.variable(var)) + " is numbered " + std::to_string(number) +
                                     " of " + std::to_string(limit));
        const bool taken = isItem ? file.itemVars[number - 1] >= 0
                                  : file.statics[number - 1].varid >= 0;
        // Items must be record variables and statics fixed ones; a slot already filled means two
        // variables claim one number.
        if (taken || record != isItem || (isItem && elements == 0))
            fail(RVX_E_BAD_FILE, about(file, r.variable(var)) + " is a second " + what + " or has the wrong shape");
        ItemInfo info = r.itemInfo(var, type, what);
        // The item's axis must describe exactly the values stored per record; a negative result
        // means the axis counts themselves give no valid total.
        const std::int64_t fromAxis = axisElements(info.axis);
        if (fromAxis != static_cast<std::int64_t>(elements)) {
            const std::string holds =
                about(file, what) + " holds " + CString::Counted(static_cast<long long>(elements), "value").str();
            if (fromAxis >= 0)
                fail(RVX_E_BAD_FILE, holds + " but its axis counts give " + std::to_string(fromAxis));
            std::string counts;
            for (int d = 0; d < std::max(axisDimensions(info.axis.kind), 1); ++d)
                counts += (d ? " x " : "") + std::to_string(info.axis.counts[d]);
            fail(RVX_E_BAD_FILE, holds + " but its axis counts " + counts +
                                     " are not positive or hold more than 2^31-1 values");
        }
        if (isItem) {
            file.itemVars[number - 1] = var;
            h.items[number - 1]->info = std::move(info);
        } else {
            file.statics[number - 1].varid = var;
            file.statics[number - 1].info = std::move(info);
        }
    }
    // Each numbered slot must have been claimed by some variable.
    for (int i = 0; i < itemCount; ++i)
        if (file.itemVars[i] < 0)
            fail(RVX_E_BAD_FILE, about(file, "item " + std::to_string(i + 1) + " of " +
                                                 std::to_string(itemCount) + " is missing"));
    for (int i = 0; i < staticCount; ++i)
        if (file.statics[i].varid < 0)
            fail(RVX_E_BAD_FILE, about(file, "static item " + std::to_string(i + 1) + " of " +
                                                 std::to_string(staticCount) + " is missing"));
    // The greater of two estimates: the arrays packed one after another and the furthest end from
    // the header offsets. Both are clamped, so a header that declares more than the file holds
    // fails here before any data is read.
    const std::uint64_t needed =
        std::max(fixedBytes + saturatingProduct(records, recordBytes), dataEnd(file, records, begins));
    if (needed > size)
        fail(RVX_E_BAD_FILE, about(file, "truncated, or its counts contradict its arrays: ") +
                                 "they need " + std::to_string(needed) + " bytes, the file has " +
                                 std::to_string(size));
    // The timestep count is set only after the file size has been checked against it.
    h.timesteps = static_cast<int>(records);

    // The UGRID mesh, when there is one, is found by its role.
    for (int var = 0; var < nvars; ++var) {
        std::size_t length = 0;
        nc_type type = NC_NAT;
        // The first variable with cf_role "mesh_topology" ends the search; the mesh is recorded
        // only if its connectivity variable exists.
        if (nc_inq_att(nc, var, "cf_role", &type, &length) == NC_NOERR && type == NC_CHAR &&
            r.text(var, "cf_role") == "mesh_topology") {
            const std::string conn = r.text(var, "face_node_connectivity");
            if (nc_inq_varid(nc, conn.c_str(), &file.connectivityVar) == NC_NOERR)
                file.meshVar = var;
            break;
        }
    }
    // The header now matches the file, so nothing is pending to write.
    h.changed = false;
}

} // namespace tw::strata
