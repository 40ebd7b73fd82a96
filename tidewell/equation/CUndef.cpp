/*
 * The one-argument undefined test: it evaluates the argument each time and stores int 1 or 0.
 */
#include "equation/CUndef.h"

namespace Vorn {

void CUndef::SetParameters(ValueList arguments) {
    CheckParms(arguments, 1);
    m_arguments = std::move(arguments);
}

VornVariant& CUndef::GetValue() {
    Value() = m_arguments[0]->GetValue().IsUndef() ? 1 : 0;
    return *this;
}

} // namespace Vorn
