/*
 * Argument-count checks that function nodes run in SetParameters before they store their
 * arguments. A wrong count throws a CEqParserException naming the function, so no call node is
 * built.
 */
#include "equation/CFunction.h"

#include "equation/CEqParserException.h"

namespace Vorn {

void CEqCompiler::CFunction::CheckParms(const ValueList& arguments, int n) {
    // The size is cast to int to compare with the signed count; for example, two arguments with n
    // = 3 throw.
    if (static_cast<int>(arguments.size()) != n)
        throw new CEqParserException(CString::Formatted(
            "Invalid parameter count. Function '%s' requires %d parameter(s).", Name().GetString(), n));
}

void CEqCompiler::CFunction::CheckParms(const ValueList& arguments, int min, int max) {
    const int count = static_cast<int>(arguments.size());
    // Each bound applies only when it is not -1, so min 1 with max -1 accepts one or more
    // arguments.
    if (min != -1 && count < min)
        throw new CEqParserException(CString::Formatted(
            "Invalid parameter count. Function '%s' requires a minimum of %d parameter(s).", Name().GetString(), min));
    if (max != -1 && count > max)
        throw new CEqParserException(
            CString::Formatted("Invalid parameter count. Function '%s' is limited to a maximum of %d parameter(s).",
                               Name().GetString(), max));
}

} // namespace Vorn
