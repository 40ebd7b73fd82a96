#include "qty/QtyUnitSystem.h"

#include "qty/QtyTables.h"

#include <udunits2.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qty_detail {
namespace {

struct SystemFree {
    void operator()(ut_system* s) const { ut_free_system(s); }
};
struct UnitFree {
    void operator()(ut_unit* u) const { ut_free(u); }
};
struct ConverterFree {
    void operator()(cv_converter* c) const { cv_free(c); }
};
using SystemPtr = std::unique_ptr<ut_system, SystemFree>;
using UnitPtr = std::unique_ptr<ut_unit, UnitFree>;
using ConverterPtr = std::unique_ptr<cv_converter, ConverterFree>;

// Two scales or offsets closer than this count as the same.
constexpr double kTolerance = 1e-12;

// The UDUNITS-2 database and the table's parsed units, read on first use and
// released at process exit. UDUNITS keeps its status in a global, so every
// call into it holds the lock; converters are immutable once made and are
// used without it.
class UnitSystem {
public:
    static UnitSystem& Instance() {
        static UnitSystem instance;
        return instance;
    }
    UnitSystem(const UnitSystem&) = delete;
    UnitSystem& operator=(const UnitSystem&) = delete;

    // The table unit's parsed UDUNITS unit; null for units without a symbol,
    // unknown codes, or when the database could not be read.
    ut_unit* Unit(int code) const {
        auto it = m_units.find(code);
        return it == m_units.end() ? nullptr : it->second.get();
    }

    // Cached converter from one table unit to another; null when there is none.
    const cv_converter* Converter(int from, int to) {
        ut_unit* a = Unit(from);
        ut_unit* b = Unit(to);
        if (!a || !b) return nullptr;
        const std::uint64_t key = (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to);
        std::lock_guard lock(m_mutex);
        auto [it, inserted] = m_converters.try_emplace(key);
        if (inserted && SameDimension(a, b)) it->second.reset(ut_get_converter(a, b));
        return it->second.get();
    }

    // True when a and b have the same dimension. UDUNITS also converts between
    // reciprocal units (seconds and hertz), which qty does not, so the quotient
    // must be dimensionless too. The caller holds the lock.
    bool SameDimension(const ut_unit* a, const ut_unit* b) const {
        if (!ut_are_convertible(a, b)) return false;
        UnitPtr quotient(ut_divide(a, b));
        return quotient && ut_are_convertible(quotient.get(), m_one);
    }

    std::mutex& Mutex() { return m_mutex; }
    const std::string& Error() const { return m_error; }
    // Null when the database could not be read.
    ut_system* System() const { return m_system.get(); }

private:
    UnitSystem() {
        // UDUNITS prints its diagnostics to stderr by default; we report through
        // return values and DatabaseError() instead.
        ut_set_error_message_handler(ut_ignore);
        m_system.reset(ut_read_xml(nullptr));
        if (!m_system) {
            const ut_status status = ut_get_status();
            ut_status pathSource;
            const char* path = ut_get_path_xml(nullptr, &pathSource);
            m_error = "cannot read the UDUNITS-2 unit database " + std::string(path ? path : "") +
                      " (ut_status " + std::to_string(int(status)) + ")";
            return;
        }
        m_one = ut_get_dimensionless_unit_one(m_system.get());
        for (const QtyUnitEntry& entry : qtyUnitTable()) {
            if (entry.udunits[0] == '\0') continue;
            UnitPtr unit(ut_parse(m_system.get(), entry.udunits, UT_ASCII));
            if (unit) m_units.emplace(entry.code, std::move(unit));
        }
    }

    // Declared first so that it is released after the units that belong to it.
    SystemPtr m_system;
    ut_unit* m_one = nullptr; // owned by m_system
    std::unordered_map<int, UnitPtr> m_units;
    std::unordered_map<std::uint64_t, ConverterPtr> m_converters;
    std::mutex m_mutex;
    std::string m_error;
};

// Scale and offset of a linear converter: to = scale * from + offset.
struct Linear {
    double scale;
    double offset;
};

Linear LinearOf(const cv_converter* c) {
    const double offset = cv_convert_double(c, 0.0);
    return {cv_convert_double(c, 1.0) - offset, offset};
}

// Finds the table unit for a computed UDUNITS unit. The caller holds the lock.
std::optional<UnitResult> Resolve(UnitSystem& system, ut_unit* result) {
    if (!result) return std::nullopt;
    const auto table = qtyUnitTable();
    // An exact unit: same dimension and same scale. Table order puts the SI
    // unit first where two units share a scale.
    for (const QtyUnitEntry& entry : table) {
        ut_unit* candidate = system.Unit(entry.code);
        if (!candidate || !system.SameDimension(result, candidate)) continue;
        ConverterPtr converter(ut_get_converter(result, candidate));
        if (!converter) continue;
        const Linear l = LinearOf(converter.get());
        if (std::fabs(l.scale - 1.0) <= kTolerance && std::fabs(l.offset) <= kTolerance)
            return UnitResult{entry.code, entry.code, 1.0};
    }
    // Otherwise the SI unit of the dimension and the factor into it.
    for (const QtyUnitEntry& entry : table) {
        if (qtyFamilySIUnit(entry.code) != entry.code) continue;
        ut_unit* si = system.Unit(entry.code);
        if (!si || !system.SameDimension(result, si)) continue;
        ConverterPtr converter(ut_get_converter(result, si));
        if (!converter) return std::nullopt;
        const Linear l = LinearOf(converter.get());
        // A factor alone cannot express a shifted scale.
        if (std::fabs(l.offset) > kTolerance * std::fabs(l.scale)) return std::nullopt;
        return UnitResult{0, entry.code, l.scale};
    }
    return std::nullopt;
}

template <class Operation> std::optional<UnitResult> Combine(Operation operation) {
    UnitSystem& system = UnitSystem::Instance();
    std::lock_guard lock(system.Mutex());
    UnitPtr result(operation(system));
    return Resolve(system, result.get());
}

} // namespace

bool Convert(int from, double value, int to, double* out) {
    if (!out || !qtyFindUnit(from) || !qtyFindUnit(to)) return false;
    if (from == to) {
        *out = value;
        return true;
    }
    const cv_converter* converter = UnitSystem::Instance().Converter(from, to);
    if (!converter) return false;
    *out = cv_convert_double(converter, value);
    return true;
}

bool Equivalent(int a, int b) {
    if (!qtyFindUnit(a) || !qtyFindUnit(b)) return false;
    if (a == b) return true;
    UnitSystem& system = UnitSystem::Instance();
    ut_unit* ua = system.Unit(a);
    ut_unit* ub = system.Unit(b);
    if (!ua || !ub) return false;
    std::lock_guard lock(system.Mutex());
    return system.SameDimension(ua, ub);
}

std::optional<UnitResult> Multiply(int a, int b) {
    return Combine([a, b](UnitSystem& system) -> ut_unit* {
        ut_unit* ua = system.Unit(a);
        ut_unit* ub = system.Unit(b);
        return ua && ub ? ut_multiply(ua, ub) : nullptr;
    });
}

std::optional<UnitResult> Divide(int a, int b) {
    return Combine([a, b](UnitSystem& system) -> ut_unit* {
        ut_unit* ua = system.Unit(a);
        ut_unit* ub = system.Unit(b);
        return ua && ub ? ut_divide(ua, ub) : nullptr;
    });
}

std::optional<UnitResult> Power(int unit, double power) {
    // UDUNITS raises to integer powers and takes integer roots, so the exponent
    // must be a fraction n/d; small denominators cover square and cube roots.
    constexpr int kMaxDenominator = 12;
    constexpr int kMaxPower = 255; // the range ut_raise accepts
    if (!std::isfinite(power)) return std::nullopt;
    int numerator = 0;
    int denominator = 0;
    for (int d = 1; d <= kMaxDenominator; ++d) {
        const double n = power * d;
        if (std::fabs(n) > kMaxPower) break;
        if (std::fabs(n - std::round(n)) <= 1e-9) {
            numerator = int(std::lround(n));
            denominator = d;
            break;
        }
    }
    if (denominator == 0) return std::nullopt;
    return Combine([unit, numerator, denominator](UnitSystem& system) -> ut_unit* {
        ut_unit* u = system.Unit(unit);
        if (!u) return nullptr;
        UnitPtr raised(ut_raise(u, numerator));
        if (!raised || denominator == 1) return raised.release();
        return ut_root(raised.get(), denominator);
    });
}

std::string_view DatabaseError() {
    return UnitSystem::Instance().Error();
}

std::optional<int> FromText(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    const std::string trimmed(text.substr(first, text.find_last_not_of(" \t") - first + 1));
    UnitSystem& system = UnitSystem::Instance();
    if (!system.System()) return std::nullopt;
    std::lock_guard lock(system.Mutex());
    UnitPtr unit(ut_parse(system.System(), trimmed.c_str(), UT_UTF8));
    const std::optional<UnitResult> found = Resolve(system, unit.get());
    if (!found || found->exact == 0) return std::nullopt;
    return found->exact;
}

} // namespace qty_detail

std::string_view qtyUnitDatabaseError() {
    return qty_detail::DatabaseError();
}
