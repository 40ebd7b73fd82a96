/*
 * Implements foreach. SetParameters takes the loop variable, the collection variable and the
 * expression that the compiler built. GetValue either evaluates the expression once on a plain
 * value or rewrites each value of the collection's data object.
 */
#include "equation/CForeach.h"

#include "equation/CEqParserException.h"
#include "spatial/AData.h"

namespace Vorn {

void CForeach::SetParameters(ValueList arguments) {
    CheckParms(arguments, 3);
    if (!dynamic_cast<CEqCompiler::CVariable*>(arguments[0].get()) ||
        !dynamic_cast<CEqCompiler::CVariable*>(arguments[1].get()))
        throw new CEqParserException("Syntax error in foreach expression");
    m_arguments = std::move(arguments);
    m_unit = static_cast<std::int32_t>(m_arguments[2]->QtyUnit());
}

VornVariant& CForeach::GetValue() {
    auto& loop = static_cast<CEqCompiler::CVariable&>(*m_arguments[0]);
    CValue& expression = *m_arguments[2];
    const VornVariant& stored = m_arguments[1]->GetValue();
    AData* data = static_cast<AData*>(stored);
    // A null data pointer is treated as a plain value.
    if (!data) {
        loop.SetValue(stored);
        Value() = expression.GetValue();
        return *this;
    }
    // The node returns the collection's own data object, so evaluating again reruns the expression
    // on the results. Values 1 and 2 under x*2 become 2 and 4, and then 4 and 8.
    Value() = data;
    QtyUnit(m_unit);
    const CSmartPtr<AValueIterator> values = data->GetValueIterator(false);
    for (values->reset(); values->next();) {
        loop.SetValue(values->value());
        const VornVariant& result = expression.GetValue();
        // A data object stored among its own values would never be freed.
        if (result.Type() == VornVariant::TypeData)
            throw new CEqParserException("Function 'foreach' does not accept item data in its expression.");
        values->value(result);
    }
    return *this;
}

} // namespace Vorn
