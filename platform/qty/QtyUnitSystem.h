// Internal to the qty service: unit arithmetic on the UDUNITS-2 database.
// Callers outside platform/qty use qty.h or QtyTables.h instead.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "qty/QtyUnitSystem.h is internal to Tidewell; include its public headers only"
#endif

#include <optional>
#include <string_view>

namespace qty_detail {

// The unit of a product, quotient or power: either an exact table unit
// (exact == substitute, factor 1), or exact 0 and values multiplied by factor
// are in the SI unit `substitute` of the result's dimension.
struct UnitResult {
    int exact = 0;
    int substitute = 0;
    double factor = 1.0;
};

bool Convert(int from, double value, int to, double* out);
bool Equivalent(int a, int b);
std::optional<UnitResult> Multiply(int a, int b);
std::optional<UnitResult> Divide(int a, int b);
std::optional<UnitResult> Power(int unit, double power);
std::string_view DatabaseError();
// The table unit a UDUNITS-2 text names (same dimension, scale and offset).
std::optional<int> FromText(std::string_view text);

} // namespace qty_detail
