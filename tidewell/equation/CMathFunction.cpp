#include "equation/CMathFunction.h"

#include "foundation/CMathException.h"
#include "qty/qty.h"

#include <cmath>

namespace Vorn {

void CMathFunction::SetParameters(ValueList arguments) {
    CheckParms(arguments, 1);
    m_arguments = std::move(arguments);
    m_unit = static_cast<std::int32_t>(m_arguments[0]->QtyUnit());
}

VornVariant& CMathFunction::GetValue() {
    const VornVariant& x = m_arguments[0]->GetValue();
    try {
        Value() = x.Math(m_fn);
    } catch (CMathException* e) {
        *e = CMathException(CString::Formatted("Floating point exception in %s", m_name));
        throw;
    }
    return *this;
}

// The standard functions are overloaded; each is taken for double here.
CAbs::CAbs() : CFunctionOf("abs", [](double x) { return std::fabs(x); }) {}
CAcos::CAcos() : CFunctionOf("acos", [](double x) { return std::acos(x); }) {}
CAsin::CAsin() : CFunctionOf("asin", [](double x) { return std::asin(x); }) {}
CAtan::CAtan() : CFunctionOf("atan", [](double x) { return std::atan(x); }) {}
CCeiling::CCeiling() : CFunctionOf("ceil", [](double x) { return std::ceil(x); }) {}
CCos::CCos() : CFunctionOf("cos", [](double x) { return std::cos(x); }) {}
CCosh::CCosh() : CFunctionOf("cosh", [](double x) { return std::cosh(x); }) {}
CExp::CExp() : CFunctionOf("exp", [](double x) { return std::exp(x); }) {}
CFloor::CFloor() : CFunctionOf("floor", [](double x) { return std::floor(x); }) {}
CLog::CLog() : CFunctionOf("log", [](double x) { return std::log(x); }) {}
CLog10::CLog10() : CFunctionOf("log10", [](double x) { return std::log10(x); }) {}
CSin::CSin() : CFunctionOf("sin", [](double x) { return std::sin(x); }) {}
CSinh::CSinh() : CFunctionOf("sinh", [](double x) { return std::sinh(x); }) {}
CTan::CTan() : CFunctionOf("tan", [](double x) { return std::tan(x); }) {}
CTanh::CTanh() : CFunctionOf("tanh", [](double x) { return std::tanh(x); }) {}
CSqrt::CSqrt() : CFunctionOf("sqrt", [](double x) { return std::sqrt(x); }) {}

void CSqrt::SetParameters(ValueList arguments) {
    CMathFunction::SetParameters(std::move(arguments));
    if (m_unit == 0) return;
    int exact = 0, substitute = 0;
    double factor = 1.0;
    if (!qtyUnitPower(m_unit, 0.5, &exact, &substitute, &factor)) return;
    TakeUnit(exact, substitute, factor, m_scale);
}

VornVariant& CSqrt::GetValue() {
    CMathFunction::GetValue();
    if (m_scale != 1.0) Value() = Value() * VornVariant(m_scale);
    return *this;
}

} // namespace Vorn
