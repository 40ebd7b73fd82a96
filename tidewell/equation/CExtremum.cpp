/*
 * Implements max and min. SetParameters checks the argument count and units once, and GetValue
 * evaluates every argument in order and keeps the best one.
 */
#include "equation/CExtremum.h"

#include "equation/CEqParserException.h"
#include "qty/qty.h"

namespace Vorn {

void CExtremum::SetParameters(ValueList arguments) {
    CheckParms(arguments, 2, -1);
    const int first = static_cast<int>(arguments[0]->QtyUnit());
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const int unit = static_cast<int>(arguments[i]->QtyUnit());
        // Arguments with unit code 0 are not checked; any other pair of units must be reported
        // equivalent by qtyUnitsEqv.
        if (first != 0 && unit != 0 && qtyUnitsEqv(first, unit) == 0)
            throw new CEqParserException(
                CString::Formatted("Arguments to '%s' funtion needs to be compatible qty types.", m_name));
    }
    m_arguments = std::move(arguments);
    m_unit = first;
}

VornVariant& CExtremum::GetValue() {
    VornVariant best;
    for (std::size_t i = 0; i < m_arguments.size(); ++i) {
        const VornVariant& value = m_arguments[i]->GetValue();
        if (value.Type() == VornVariant::TypeData)
            throw new CEqParserException(
                CString::Formatted("Function '%s' does not accept item data variables.", m_name));
        // The first value seeds best, and the comparison is strict, so max(3, 5, 5) keeps the
        // second argument's 5.
        if (i == 0 || static_cast<bool>(m_greatest ? value > best : value < best)) best = value;
    }
    Value() = best;
    return *this;
}

} // namespace Vorn
