// The C entry points of the qty service over its tables and UDUNITS-2.
//
// Codes 0 ("no unit") and 999 ("not set") are in the table but have no
// dimension: they have texts, convert only to themselves, are equivalent only to
// themselves, and take part in no product, quotient or power. Codes missing
// from the table make every function fail.
#include "qty/qty.h"

#include "qty/QtyTables.h"
#include "qty/QtyUnitSystem.h"

namespace {

int Report(const std::optional<qty_detail::UnitResult>& result, int* exact, int* substitute,
           double* factor) {
    if (!result || !exact || !substitute || !factor) return 0;
    *exact = result->exact;
    *substitute = result->substitute;
    *factor = result->factor;
    return 1;
}

int Text(const char* text, const char** out) {
    if (!text || !out) return 0;
    *out = text;
    return 1;
}

} // namespace

extern "C" {

int qtyConvertUnit(int from, double value, int to, double* out) {
    return qty_detail::Convert(from, value, to, out) ? 1 : 0;
}

int qtyGetItemTypeKey(int itemType, const char** out) {
    const QtyItemTypeEntry* entry = qtyFindItemType(itemType);
    return Text(entry ? entry->key : nullptr, out);
}

int qtyGetUnitKey(int unit, const char** out) {
    const QtyUnitEntry* entry = qtyFindUnit(unit);
    return Text(entry ? entry->key : nullptr, out);
}

int qtyGetUnitAbbreviation(int unit, const char** out) {
    const QtyUnitEntry* entry = qtyFindUnit(unit);
    return Text(entry ? entry->abbreviation : nullptr, out);
}

int qtyGetUnitIdent(int unit, const char** out) {
    const QtyUnitEntry* entry = qtyFindUnit(unit);
    return Text(entry ? entry->ident : nullptr, out);
}

int qtyUnitsEqv(int a, int b) {
    return qty_detail::Equivalent(a, b) ? 1 : 0;
}

int qtyUnitFromText(const char* text, int* unit) {
    if (!text || !unit) return 0;
    const std::optional<int> found = qty_detail::FromText(text);
    if (!found) return 0;
    *unit = *found;
    return 1;
}

int qtyUnitMultiply(int a, int b, int* exact, int* substitute, double* factor) {
    return Report(qty_detail::Multiply(a, b), exact, substitute, factor);
}

int qtyUnitDivide(int a, int b, int* exact, int* substitute, double* factor) {
    return Report(qty_detail::Divide(a, b), exact, substitute, factor);
}

int qtyUnitPower(int unit, double power, int* exact, int* substitute, double* factor) {
    return Report(qty_detail::Power(unit, power), exact, substitute, factor);
}

} // extern "C"
