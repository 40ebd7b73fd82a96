/*
 * Turns a projection text into a PROJ definition and a kind (local, CRS or unknown), converts
 * points between two projections and describes a CRS as a CF grid mapping. The constructor derives
 * the definition and, for a CRS, asks the process-wide ProjCache whether PROJ accepts it; a
 * rejected one becomes Unknown. ConvertFrom and DescribeForCf lock the cache's mutex and reuse
 * CRSs and transformations that are made once per definition or pair of definitions. The ProjCache
 * singleton is the only state shared between projections, and it lives until process exit.
 */
#include "vuzude/CVuZudeography.h"

#include <proj.h>

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* ctx) const { proj_context_destroy(ctx); }
};
struct PjDeleter {
    void operator()(PJ* pj) const { proj_destroy(pj); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// A transformation between two CRSs, or why PROJ could not make one.
struct Transformation {
    // Null when PROJ could not make the operation; `error` then holds LastError's text, and it is
    // empty when `pj` is set.
    PjPtr pj;
    std::string error;
};

// The process's PROJ context with the CRSs and transformations made so far.
// PROJ objects are not thread-safe: every member is used under Mutex().
class ProjCache {
public:
    // A function-local static: built on first use, with initialization that C++ makes thread-safe,
    // and destroyed at exit.
    static ProjCache& Instance() {
        static ProjCache cache;
        return cache;
    }
    std::mutex& Mutex() { return m_mutex; }
    PJ_CONTEXT* Context() const { return m_ctx.get(); }

    // The CRS for a definition, null when PROJ does not know it as a CRS.
    PJ* Crs(const std::string& definition) {
        auto it = m_crs.find(definition);
        // A rejected definition is stored as a null entry too, so the same unknown text is not
        // handed to PROJ again.
        if (it == m_crs.end()) it = m_crs.emplace(definition, MakeCrs(definition)).first;
        return it->second.get();
    }

    const Transformation& Between(const std::string& from, const std::string& to) {
        // operator[] adds an empty row for a new source definition. A failed transformation is
        // cached with its error, so later calls fail with the same message without asking PROJ
        // again.
        auto& row = m_ops[from];
        auto it = row.find(to);
        if (it == row.end()) it = row.emplace(to, MakeTransformation(from, to)).first;
        return it->second;
    }

    std::string LastError() const {
        // Reads the context's error state, so it must be called right after the failing PROJ call,
        // before another call can change it.
        const int err = proj_context_errno(Context());
        const char* text = proj_context_errno_string(Context(), err);
        return text ? std::string(text) + " (PROJ error " + std::to_string(err) + ")"
                    : "PROJ error " + std::to_string(err);
    }

private:
    // PROJ's own logging is turned off; failures reach callers only through LastError and the
    // thrown messages.
    ProjCache() : m_ctx(proj_context_create()) { proj_log_level(Context(), PJ_LOG_NONE); }

    PjPtr MakeCrs(const std::string& definition) {
        PjPtr crs(proj_create(Context(), definition.c_str()));
        if (!crs || !proj_is_crs(crs.get())) return nullptr;
        // A bare word makes PROJ search its database by approximate name
        // ("FOO" finds "Amersfoort"); only an exact name counts as known.
        if (definition.find_first_of("[{:=+") == std::string::npos) {
            const char* name = proj_get_name(crs.get());
            if (!name || definition != name) return nullptr;
        }
        return crs;
    }

    Transformation MakeTransformation(const std::string& from, const std::string& to) {
        // ConvertFrom calls Between only when both kinds are Crs, which the constructor keeps only
        // after Crs() gave a non-null object, so both lookups hit cached entries.
        PjPtr op(proj_create_crs_to_crs_from_pj(Context(), Crs(from), Crs(to), nullptr, nullptr));
        if (!op) return {nullptr, LastError()};
        // x = easting or longitude, y = northing or latitude, whatever the CRS's axis order.
        PjPtr normalized(proj_normalize_for_visualization(Context(), op.get()));
        if (!normalized) return {nullptr, LastError()};
        return {std::move(normalized), std::string()};
    }

    std::mutex m_mutex;
    std::unique_ptr<PJ_CONTEXT, ContextDeleter> m_ctx; // before the maps: destroyed after them
    std::map<std::string, PjPtr, std::less<>> m_crs;
    std::map<std::string, std::map<std::string, Transformation, std::less<>>, std::less<>> m_ops;
};

// Local is "NON-UTM", Crs a definition still to be checked or accepted by PROJ, Unknown one PROJ
// rejected.
enum class Kind { Local, Crs, Unknown };

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // An all-blank text trims to empty.
    if (first == std::string_view::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The definition handed to PROJ for a projection text; empty for "NON-UTM".
std::string Definition(const std::string& text, Kind& kind) {
    // The uppercase copy serves only to match the short names; other texts go to PROJ in their
    // original case (see the second Trim below).
    std::string upper = Trim(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    kind = Kind::Crs;
    if (upper == "NON-UTM") {
        kind = Kind::Local;
        return std::string();
    }
    if (upper == "LONG/LAT") return "EPSG:4326";
    // Trace: "utm-32s" becomes "UTM-32S", the rest is "32S", south is set, the rest becomes "32",
    // giving "EPSG:32732"; "UTM-5" gives "EPSG:32605". "UTM-61", "UTM-S" or "UTM-3X" fall through
    // and go to PROJ unchanged.
    if (upper.rfind("UTM-", 0) == 0) {
        std::string_view rest = std::string_view(upper).substr(4);
        bool south = false;
        if (!rest.empty() && (rest.back() == 'S' || rest.back() == 'N')) {
            south = rest.back() == 'S';
            rest.remove_suffix(1);
        }
        // With at most two characters, checking the first and last characters covers every digit.
        if (!rest.empty() && rest.size() <= 2 && std::isdigit(static_cast<unsigned char>(rest[0])) &&
            std::isdigit(static_cast<unsigned char>(rest.back()))) {
            const int zone = std::stoi(std::string(rest));
            if (zone >= 1 && zone <= 60) return "EPSG:32" + std::string(south ? "7" : "6") +
                                                 (zone < 10 ? "0" : "") + std::to_string(zone);
        }
    }
    std::string definition = Trim(text);
    // A PROJ string describes a CRS only when it says so. (WKT may quote a PROJ
    // string inside, so only texts that start as one count.)
    const bool projString = definition.rfind("+", 0) == 0 || definition.rfind("proj=", 0) == 0;
    // E.g. "+proj=utm +zone=32 +datum=WGS84" becomes "+proj=utm +zone=32 +datum=WGS84 +type=crs";
    // a string already containing "type=crs" is left as it is.
    if (projString && definition.find("type=crs") == std::string::npos) definition += " +type=crs";
    return definition;
}

} // namespace

struct CVuZudeography::Impl {
    std::string name;
    std::string definition;
    Kind kind = Kind::Unknown;
    double originX = 0.0;
    double originY = 0.0;
    double orientation = 0.0;
};

CVuZudeography::CVuZudeography(const char* projection, double originX, double originY,
                               double orientation)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->name = projection ? projection : "";
    m_impl->definition = Definition(m_impl->name, m_impl->kind);
    m_impl->originX = originX;
    m_impl->originY = originY;
    m_impl->orientation = orientation;
    if (m_impl->kind == Kind::Crs) {
        ProjCache& cache = ProjCache::Instance();
        std::lock_guard lock(cache.Mutex());
        // The mutex is taken only for CRS kinds. A rejected definition makes the projection
        // Unknown, so ConvertFrom later throws for it and DescribeForCf returns false.
        if (!cache.Crs(m_impl->definition)) m_impl->kind = Kind::Unknown;
    }
}

CVuZudeography::~CVuZudeography() = default;

const char* CVuZudeography::GetProjectionName() const { return m_impl->name.c_str(); }
bool CVuZudeography::IsKnown() const { return m_impl->kind != Kind::Unknown; }
double CVuZudeography::OriginX() const { return m_impl->originX; }
double CVuZudeography::OriginY() const { return m_impl->originY; }
double CVuZudeography::Orientation() const { return m_impl->orientation; }

void CVuZudeography::ConvertFrom(const CVuZudeography& from, double& x, double& y) const {
    const Impl& src = *from.m_impl;
    const Impl& dst = *m_impl;
    // The names are compared first and exactly, so two projections with the same text convert
    // nothing, even unknown ones; "utm-32" and "UTM-32" differ here but share a definition below.
    if (src.name == dst.name) return;
    // Throws, so every failure leaves x and y untouched; they are assigned only after a finite
    // result.
    auto fail = [&](const std::string& reason) {
        throw CString::Formatted("Cannot convert coordinates from projection \"%s\" to \"%s\": %s",
                                 src.name.c_str(), dst.name.c_str(), reason.c_str());
    };
    // Unknown is tested before Local, so an unknown text is reported as unknown even when the
    // other side is local.
    for (const Impl* p : {&src, &dst})
        if (p->kind == Kind::Unknown) fail("\"" + p->name + "\" is not a projection PROJ knows");
    if (src.kind == Kind::Local && dst.kind == Kind::Local) return;
    if (src.kind == Kind::Local || dst.kind == Kind::Local)
        fail("local coordinates (NON-UTM) are not converted to or from a map projection");
    // E.g. "LONG/LAT" and "EPSG:4326" both give the definition "EPSG:4326" and are returned
    // without touching PROJ.
    if (src.definition == dst.definition) return;

    ProjCache& cache = ProjCache::Instance();
    std::lock_guard lock(cache.Mutex());
    const Transformation& op = cache.Between(src.definition, dst.definition);
    if (!op.pj) fail(op.error);
    // Clears the transformation's error so the code read after a failed proj_trans belongs to this
    // call.
    proj_errno_reset(op.pj.get());
    const PJ_COORD out = proj_trans(op.pj.get(), PJ_FWD, proj_coord(x, y, 0.0, 0.0));
    // proj_trans reports failure through non-finite (HUGE_VAL) coordinates.
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
        const int err = proj_errno(op.pj.get());
        const char* text = proj_context_errno_string(cache.Context(), err);
        fail(CString::Formatted("point (%.17g, %.17g): %s (PROJ error %d)", x, y,
                                text ? text : "conversion failed", err)
                 .str());
    }
    x = out.xy.x;
    y = out.xy.y;
}

namespace {

// The horizontal CRS of a compound or bound CRS; the CRS itself otherwise.
PjPtr HorizontalCrs(PJ_CONTEXT* ctx, const PJ* crs) {
    // Recurses: the first sub-CRS of a compound CRS, or the source of a bound CRS, may itself be
    // compound or bound.
    switch (proj_get_type(crs)) {
    case PJ_TYPE_COMPOUND_CRS: {
        PjPtr first(proj_crs_get_sub_crs(ctx, crs, 0));
        return first ? HorizontalCrs(ctx, first.get()) : nullptr;
    }
    case PJ_TYPE_BOUND_CRS: {
        PjPtr source(proj_get_source_crs(ctx, crs));
        return source ? HorizontalCrs(ctx, source.get()) : nullptr;
    }
    // A clone, so the returned pointer owns its object and freeing it leaves the cached CRS alone.
    default: return PjPtr(proj_clone(ctx, crs));
    }
}

// "EPSG:<code>" of the CRS, or of the one CRS PROJ identifies it as: equal, or
// of an equivalent definition under another name (PROJ's confidence 70), and
// more certainly than any other.
std::string EpsgCode(PJ_CONTEXT* ctx, const PJ* crs) {
    const char* auth = proj_get_id_auth_name(crs, 0);
    const char* code = proj_get_id_code(crs, 0);
    // A CRS that already carries an EPSG identifier is taken as is, without searching.
    if (auth && code && std::string(auth) == "EPSG") return std::string("EPSG:") + code;
    int* confidence = nullptr;
    PJ_OBJ_LIST* found = proj_identify(ctx, crs, "EPSG", nullptr, &confidence);
    std::string result;
    const int count = found ? proj_list_get_count(found) : 0;
    // Trace: confidences [70, 50] give the first match; [90, 90] are ambiguous and [25] too weak,
    // both leaving the result empty.
    if (confidence && count > 0 && confidence[0] >= 70 && (count == 1 || confidence[1] < confidence[0])) {
        PjPtr match(proj_list_get(ctx, found, 0));
        const char* matchCode = match ? proj_get_id_code(match.get(), 0) : nullptr;
        if (matchCode) result = std::string("EPSG:") + matchCode;
    }
    proj_int_list_destroy(confidence);
    proj_list_destroy(found);
    return result;
}

// Transverse Mercator (EPSG method 9807): EPSG parameter codes to CF attribute names.
struct CfParameter {
    const char* epsg;
    const char* cf;
};
constexpr CfParameter kTransverseMercator[] = {
    {"8801", "latitude_of_projection_origin"}, {"8802", "longitude_of_central_meridian"},
    {"8805", "scale_factor_at_central_meridian"}, {"8806", "false_easting"},
    {"8807", "false_northing"}};

} // namespace

bool CVuZudeography::DescribeForCf(CfDescription& out) const {
    if (m_impl->kind != Kind::Crs) return false;
    ProjCache& cache = ProjCache::Instance();
    std::lock_guard lock(cache.Mutex());
    PJ_CONTEXT* ctx = cache.Context();
    // WKT and EPSG code are taken from the full CRS as given; type, unit and parameters come from
    // its horizontal part.
    const PJ* given = cache.Crs(m_impl->definition);
    if (!given) return false;
    PjPtr crs = HorizontalCrs(ctx, given);
    if (!crs) return false;

    CfDescription d;
    const char* wkt = proj_as_wkt(ctx, given, PJ_WKT1_GDAL, nullptr);
    // WKT1 as GDAL writes it cannot express every CRS; WKT2 (2019) is the fallback.
    if (!wkt) wkt = proj_as_wkt(ctx, given, PJ_WKT2_2019, nullptr);
    d.wkt = wkt ? wkt : "";
    d.epsg = EpsgCode(ctx, given);

    const PJ_TYPE type = proj_get_type(crs.get());
    d.geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    if (type == PJ_TYPE_PROJECTED_CRS) {
        PjPtr cs(proj_crs_get_coordinate_system(ctx, crs.get()));
        double factor = 0;
        // The first axis's unit factor converts to metres, e.g. 0.3048 for a CRS in feet; without
        // one, metresPerUnit stays 1.
        if (cs && proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr,
                                        nullptr, nullptr) &&
            factor > 0)
            d.metresPerUnit = factor;
    }

    auto add = [&](const char* name, double value) { d.parameters.emplace_back(name, value); };
    if (d.geographic) {
        d.gridMappingName = "latitude_longitude";
    } else if (type == PJ_TYPE_PROJECTED_CRS) {
        PjPtr op(proj_crs_get_coordoperation(ctx, crs.get()));
        const char* methodCode = nullptr;
        if (op && proj_coordoperation_get_method_info(ctx, op.get(), nullptr, nullptr, &methodCode) &&
            methodCode && std::string(methodCode) == "9807") {
            d.gridMappingName = "transverse_mercator";
            const int count = proj_coordoperation_get_param_count(ctx, op.get());
            for (const CfParameter& p : kTransverseMercator)
                for (int i = 0; i < count; ++i) {
                    const char* code = nullptr;
                    const char* category = nullptr;
                    double value = 0, factor = 1;
                    if (!proj_coordoperation_get_param(ctx, op.get(), i, nullptr, nullptr, &code, &value,
                                                       nullptr, &factor, nullptr, nullptr, nullptr,
                                                       &category) ||
                        !code || std::string(code) != p.epsg)
                        continue;
                    const std::string kind = category ? category : "";
                    // Angles in degrees, lengths in the CRS's own unit.
                    if (kind == "angular") value = value * factor * 180.0 / M_PI;
                    else if (kind == "linear") value = value * factor / d.metresPerUnit;
                    else value *= factor;
                    add(p.cf, value);
                }
        }
    }
    // Ellipsoid and prime meridian are written only when a grid mapping name was found.
    if (!d.gridMappingName.empty()) {
        PjPtr ellipsoid(proj_get_ellipsoid(ctx, crs.get()));
        double a = 0, b = 0, inverseFlattening = 0;
        int computed = 0;
        if (ellipsoid &&
            proj_ellipsoid_get_parameters(ctx, ellipsoid.get(), &a, &b, &computed, &inverseFlattening)) {
            add("semi_major_axis", a);
            // A sphere has an inverse flattening of 0, so its semi-minor axis is written instead.
            if (inverseFlattening > 0) add("inverse_flattening", inverseFlattening);
            else add("semi_minor_axis", b);
        }
        PjPtr meridian(proj_get_prime_meridian(ctx, crs.get()));
        double longitude = 0, factor = 0;
        if (meridian &&
            proj_prime_meridian_get_parameters(ctx, meridian.get(), &longitude, &factor, nullptr))
            add("longitude_of_prime_meridian", longitude * factor * 180.0 / M_PI);
    }
    // Built in a local copy, so every false return leaves `out` as it was.
    out = std::move(d);
    return true;
}
