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
    PjPtr pj;
    std::string error;
};

// The process's PROJ context with the CRSs and transformations made so far.
// PROJ objects are not thread-safe: every member is used under Mutex().
class ProjCache {
public:
    static ProjCache& Instance() {
        static ProjCache cache;
        return cache;
    }
    std::mutex& Mutex() { return m_mutex; }
    PJ_CONTEXT* Context() const { return m_ctx.get(); }

    // The CRS for a definition, null when PROJ does not know it as a CRS.
    PJ* Crs(const std::string& definition) {
        auto it = m_crs.find(definition);
        if (it == m_crs.end()) it = m_crs.emplace(definition, MakeCrs(definition)).first;
        return it->second.get();
    }

    const Transformation& Between(const std::string& from, const std::string& to) {
        auto& row = m_ops[from];
        auto it = row.find(to);
        if (it == row.end()) it = row.emplace(to, MakeTransformation(from, to)).first;
        return it->second;
    }

    std::string LastError() const {
        const int err = proj_context_errno(Context());
        const char* text = proj_context_errno_string(Context(), err);
        return text ? std::string(text) + " (PROJ error " + std::to_string(err) + ")"
                    : "PROJ error " + std::to_string(err);
    }

private:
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

enum class Kind { Local, Crs, Unknown };

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The definition handed to PROJ for a projection text; empty for "NON-UTM".
std::string Definition(const std::string& text, Kind& kind) {
    std::string upper = Trim(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    kind = Kind::Crs;
    if (upper == "NON-UTM") {
        kind = Kind::Local;
        return std::string();
    }
    if (upper == "LONG/LAT") return "EPSG:4326";
    if (upper.rfind("UTM-", 0) == 0) {
        std::string_view rest = std::string_view(upper).substr(4);
        bool south = false;
        if (!rest.empty() && (rest.back() == 'S' || rest.back() == 'N')) {
            south = rest.back() == 'S';
            rest.remove_suffix(1);
        }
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
    if (src.name == dst.name) return;
    auto fail = [&](const std::string& reason) {
        throw CString::Formatted("Cannot convert coordinates from projection \"%s\" to \"%s\": %s",
                                 src.name.c_str(), dst.name.c_str(), reason.c_str());
    };
    for (const Impl* p : {&src, &dst})
        if (p->kind == Kind::Unknown) fail("\"" + p->name + "\" is not a projection PROJ knows");
    if (src.kind == Kind::Local && dst.kind == Kind::Local) return;
    if (src.kind == Kind::Local || dst.kind == Kind::Local)
        fail("local coordinates (NON-UTM) are not converted to or from a map projection");
    if (src.definition == dst.definition) return;

    ProjCache& cache = ProjCache::Instance();
    std::lock_guard lock(cache.Mutex());
    const Transformation& op = cache.Between(src.definition, dst.definition);
    if (!op.pj) fail(op.error);
    proj_errno_reset(op.pj.get());
    const PJ_COORD out = proj_trans(op.pj.get(), PJ_FWD, proj_coord(x, y, 0.0, 0.0));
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
