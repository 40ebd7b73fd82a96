/*
 * Unit handling of the value nodes. Setting a unit also retags any held data object, and the unit
 * texts come from qty lookups. Converted moves a scalar through qtyConvertUnit and a data object
 * through a cloned copy. CNumber stores its literal as a double.
 */
#include "equation/CValue.h"

#include "qty/qty.h"
#include "spatial/AData.h"

#include <memory>

namespace Vorn {

namespace {

CString UnitText(int unit, int (*query)(int, const char**)) {
    const char* text = "";
    // The query's return value is ignored; a null text gives an empty CString.
    query(unit, &text);
    return text ? CString(text) : CString();
}

} // namespace

void CEqCompiler::CValue::QtyUnit(long unit) {
    m_unit = static_cast<std::int32_t>(unit);
    // The unit is passed on only when the node holds a data object.
    if (AData* data = static_cast<AData*>(Value())) data->QTYUnit(static_cast<int>(unit));
}

CString CEqCompiler::CValue::QtyUnitAbbr() const { return UnitText(m_unit, qtyGetUnitAbbreviation); }
CString CEqCompiler::CValue::QtyUnitKey() const { return UnitText(m_unit, qtyGetUnitKey); }
CString CEqCompiler::CValue::QtyUnitIdent() const { return UnitText(m_unit, qtyGetUnitIdent); }

VornVariant CEqCompiler::CValue::Converted(const VornVariant& value, long from, long to) {
    if (from == 0 || to == 0 || from == to || value.IsUndef()) return value;
    if (value.Type() == VornVariant::TypeData) {
        AData* data = static_cast<AData*>(value);
        if (!data) return value;
        // The clone is tagged with `from` before ConvertUnit, so it converts from the operand's
        // unit; unique_ptr frees it if a step throws.
        std::unique_ptr<AData> copy(data->Clone(true));
        copy->QTYUnit(static_cast<int>(from));
        copy->ConvertUnit(to);
        return VornVariant(copy.release());
    }
    double converted = 0.0;
    // A refused scalar conversion returns the value as it was instead of throwing.
    if (!qtyConvertUnit(static_cast<int>(from), static_cast<double>(value), static_cast<int>(to), &converted))
        return value;
    return VornVariant(converted);
}

void CEqCompiler::CValue::ConvertUnit(long unit) {
    // Conversion uses the old m_unit as its source, so it must come before QtyUnit retags the node
    // and its data.
    Value() = Converted(Value(), m_unit, unit);
    QtyUnit(unit);
}

CEqCompiler::CNumber::CNumber(const CString& text) : CNumber(VornVariant(CString::ToDouble(text))) {}

CEqCompiler::CNumber::CNumber(const VornVariant& value) {
    // A data object becomes 0.0, and any other type is forced to double.
    Value() = value.Type() == TypeData ? 0.0 : static_cast<double>(value);
}

} // namespace Vorn
