// "convert(value, unit)": the value converted from its unit to the unit
// code that the second argument holds (read as an integer), which becomes
// the result's unit; item data is converted value by value, in a copy.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CConvert : public CFunctionOf<CConvert> {
public:
    CString Name() override { return "convert"; }
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;

private:
    // The unit code the argument holds, through its text form.
    static long UnitCode(const VornVariant& value);
};

} // namespace Vorn
