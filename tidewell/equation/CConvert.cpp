/*
 * Implements convert: each evaluation reads the target unit code from the second argument's text,
 * then copies the first argument's value and its unit before converting.
 */
#include "equation/CConvert.h"

namespace Vorn {

long CConvert::UnitCode(const VornVariant& value) { return CString::ToInt(static_cast<CString>(value)); }

void CConvert::SetParameters(ValueList arguments) {
    CheckParms(arguments, 2);
    m_arguments = std::move(arguments);
    m_unit = static_cast<std::int32_t>(UnitCode(*m_arguments[1]));
}

VornVariant& CConvert::GetValue() {
    const long unit = UnitCode(m_arguments[1]->GetValue());
    Value() = m_arguments[0]->GetValue();
    // The source unit must be in place before ConvertUnit runs.
    m_unit = static_cast<std::int32_t>(m_arguments[0]->QtyUnit());
    ConvertUnit(unit);
    return *this;
}

} // namespace Vorn
