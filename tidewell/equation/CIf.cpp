/*
 * The three-argument if node. SetParameters fixes its unit once, and GetValue picks the result at
 * each evaluation, either per value or by a single branch.
 */
#include "equation/CIf.h"

#include "equation/CEqParserException.h"
#include "qty/qty.h"
#include "spatial/AData.h"

namespace Vorn {

void CIf::SetParameters(ValueList arguments) {
    CheckParms(arguments, 3);
    const int a = static_cast<int>(arguments[1]->QtyUnit()), b = static_cast<int>(arguments[2]->QtyUnit());
    // A zero unit on either branch skips the qty check, so a unitless number may stand opposite
    // any unit.
    if (a != 0 && b != 0 && qtyUnitsEqv(a, b) == 0)
        throw new CEqParserException("Arguments for 'if' function needs to be compatible qty types.");
    m_arguments = std::move(arguments);
    m_unit = a;
}

VornVariant& CIf::GetValue() {
    const VornVariant& condition = m_arguments[0]->GetValue();
    if (AData* data = static_cast<AData*>(condition)) {
        const CSmartPtr<AData> held = data; // the condition's node may let go of it
        VornVariant whenTrue = m_arguments[1]->GetValue();
        VornVariant whenFalse = m_arguments[2]->GetValue();
        Value() = held->IfElse(whenTrue, whenFalse);
        return *this;
    }
    // The chosen branch's value is taken as it is, with no conversion into a's unit.
    Value() = m_arguments[static_cast<bool>(condition) ? 1 : 2]->GetValue();
    return *this;
}

} // namespace Vorn
