// "void(x)": x's value without a unit; item data is shared and takes unit 0
// as well.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CVoid : public CFunctionOf<CVoid> {
public:
    CString Name() override { return "void"; }
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;
};

} // namespace Vorn
