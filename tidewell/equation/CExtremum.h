// "max" and "min": the greatest or least of two or more numbers, compared
// with the value type's ">" or "<" without unit conversion; the first of
// equal extremes is kept. Item data is refused.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CExtremum : public CEqCompiler::CFunction {
public:
    CString Name() override { return m_name; }
    // At least two arguments, each with a unit equivalent to the first's
    // (where both have one); the result is in the first's unit.
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;

protected:
    CExtremum(const char* name, bool greatest) : m_name(name), m_greatest(greatest) {}

private:
    const char* m_name;
    bool m_greatest;
};

class TIDEWELL_EXPORT CMax : public CFunctionOf<CMax, CExtremum> {
public:
    CMax() : CFunctionOf("max", true) {}
};

class TIDEWELL_EXPORT CMin : public CFunctionOf<CMin, CExtremum> {
public:
    CMin() : CFunctionOf("min", false) {}
};

} // namespace Vorn
