// "undefined(x)": int 1 when x's value carries the undefined mark, else 0.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CUndef : public CFunctionOf<CUndef> {
public:
    CString Name() override { return "undefined"; }
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;
};

} // namespace Vorn
