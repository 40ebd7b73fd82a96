/*
 * The one-argument math nodes. Each subclass constructor supplies a name and a double function.
 * SetParameters takes the single argument and keeps its unit, and GetValue hands the argument's
 * value to the value type's Math with that function. The square root also maps its unit through
 * qty's power 0.5 and multiplies every result by the scale qty gave for a substitute unit.
 */
#include "equation/CMathFunction.h"

#include "foundation/CMathException.h"
#include "foundation/MathFunctions.h"
#include "qty/qty.h"

#include <cmath>
#include <utility>

namespace Vorn {

void CMathFunction::SetParameters(ValueList arguments) {
    CheckParms(arguments, 1);
    m_arguments = std::move(arguments);
    m_unit = static_cast<std::int32_t>(m_arguments[0]->QtyUnit());
}

VornVariant& CMathFunction::GetValue() {
    VornVariant& x = m_arguments[0]->GetValue();
    try {
        // WithOperand may pass a freshly computed data object as an rvalue, so Math can work on it
        // in place.
        Value() = WithOperand(*m_arguments[0], x, [&](auto&& v) { return std::forward<decltype(v)>(v).Math(m_fn); });
    } catch (CMathException* e) {
        *e = CMathException(CString::Formatted("Floating point exception in %s", m_name));
        throw;
    }
    return *this;
}

// The standard functions are overloaded; each is taken for double here. Those
// of foundation/MathFunctions.h run as vector loops over item data.
CAbs::CAbs() : CFunctionOf("abs", math::Abs) {}
CAcos::CAcos() : CFunctionOf("acos", [](double x) { return std::acos(x); }) {}
CAsin::CAsin() : CFunctionOf("asin", [](double x) { return std::asin(x); }) {}
CAtan::CAtan() : CFunctionOf("atan", [](double x) { return std::atan(x); }) {}
CCeiling::CCeiling() : CFunctionOf("ceil", math::Ceil) {}
CCos::CCos() : CFunctionOf("cos", [](double x) { return std::cos(x); }) {}
CCosh::CCosh() : CFunctionOf("cosh", [](double x) { return std::cosh(x); }) {}
CExp::CExp() : CFunctionOf("exp", [](double x) { return std::exp(x); }) {}
CFloor::CFloor() : CFunctionOf("floor", math::Floor) {}
CLog::CLog() : CFunctionOf("log", [](double x) { return std::log(x); }) {}
CLog10::CLog10() : CFunctionOf("log10", [](double x) { return std::log10(x); }) {}
CSin::CSin() : CFunctionOf("sin", [](double x) { return std::sin(x); }) {}
CSinh::CSinh() : CFunctionOf("sinh", [](double x) { return std::sinh(x); }) {}
CTan::CTan() : CFunctionOf("tan", [](double x) { return std::tan(x); }) {}
CTanh::CTanh() : CFunctionOf("tanh", [](double x) { return std::tanh(x); }) {}
CSqrt::CSqrt() : CFunctionOf("sqrt", math::Sqrt) {}

void CSqrt::SetParameters(ValueList arguments) {
    CMathFunction::SetParameters(std::move(arguments));
    // A unitless argument keeps unit 0 and scale 1, and qty is not asked.
    if (m_unit == 0) return;
    int exact = 0, substitute = 0;
    double factor = 1.0;
    // When qty has no unit for the half power, the argument's unit and scale 1 stay.
    if (!qtyUnitPower(m_unit, 0.5, &exact, &substitute, &factor)) return;
    TakeUnit(exact, substitute, factor, m_scale);
}

VornVariant& CSqrt::GetValue() {
    CMathFunction::GetValue();
    // Scale 1 skips the multiply; a substitute with factor 2 would double each root.
    if (m_scale != 1.0) Value() = std::move(Value()) * VornVariant(m_scale);
    return *this;
}

} // namespace Vorn
