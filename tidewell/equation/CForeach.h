// "foreach(x in v, expression)": the expression for every value of the item
// data that the variable v holds, the loop variable x taking each value in
// turn; the results replace v's values in place, and the node's value is v's
// data object itself, in the expression's unit. When v holds a plain value,
// x takes it and the expression is evaluated once.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CForeach : public CFunctionOf<CForeach> {
public:
    CString Name() override { return "foreach"; }
    // The loop variable, the collection variable and the expression, as the
    // compiler reads them from the header; the result is in the expression's
    // unit.
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;
};

} // namespace Vorn
