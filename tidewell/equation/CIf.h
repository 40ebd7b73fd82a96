// "if(condition, a, b)": a where the condition is non-zero, else b. A scalar
// condition evaluates only the argument it selects; item data as condition
// selects value by value (the data object's IfElse) and gives item data.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CIf : public CFunctionOf<CIf> {
public:
    CString Name() override { return "if"; }
    // Three arguments; a and b in equivalent units where both have one. The
    // result is in a's unit.
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;
};

} // namespace Vorn
