/*
 * The one-argument void node: GetValue copies the argument's value, then clears the unit.
 */
#include "equation/CVoid.h"

namespace Vorn {

void CVoid::SetParameters(ValueList arguments) {
    CheckParms(arguments, 1);
    m_arguments = std::move(arguments);
}

VornVariant& CVoid::GetValue() {
    Value() = m_arguments[0]->GetValue();
    // QtyUnit(0) retags the shared data object as well as the node.
    QtyUnit(0);
    return *this;
}

} // namespace Vorn
