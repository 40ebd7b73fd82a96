/*
 * Builds and evaluates the operator nodes. Each binary constructor validates its operands through
 * CheckOperands, then fixes the node's unit. + and - take either operand's unit, * and / ask qty
 * to combine both, and ^ asks qty for the left unit raised to the right node's stored value.
 * GetValue evaluates left then right and applies the operation through WithOperand, so computed
 * item data can be reused in place. For *, / and ^ it then multiplies by the scale set when qty
 * gave a substitute unit. Comparisons and logical operators keep unit 0.
 */
#include "equation/COperator.h"

#include "equation/CEqCompilerException.h"
#include "equation/CEqParserException.h"
#include "foundation/CMathException.h"
#include "foundation/MathFunctions.h"
#include "qty/qty.h"

#include <cmath>
#include <utility>

namespace Vorn {

CEqCompiler::COperator::COperator(CSmartPtr<CValue> left, CSmartPtr<CValue> right, const char* symbol,
                                  bool unitsAgree) {
    CheckOperands(symbol, left.get(), right.get(), unitsAgree);
    m_left = std::move(left);
    m_right = std::move(right);
}

void CEqCompiler::COperator::CheckOperands(const char* symbol, CValue* left, CValue* right, bool unitsAgree) {
    // A null operand throws before any unit is read, so QtyUnit below is never called on null.
    if (!left || !right) throw new CEqParserException(CString("Missing expression on ") + symbol + " operator.");
    const long a = left->QtyUnit(), b = right->QtyUnit();
    // Zero on either side means no unit and passes. A unitless 2 beside any unit is allowed, while
    // two non-zero units qty calls non-equivalent throw.
    if (unitsAgree && a != 0 && b != 0 && qtyUnitsEqv(static_cast<int>(a), static_cast<int>(b)) == 0)
        throw new CEqParserException(CString("Operands for ") + symbol + " operator needs to be compatible qty types.");
}

CAdd::CAdd(CSmartPtr<CValue> left, CSmartPtr<CValue> right) : COperatorOf(std::move(left), std::move(right), true) {
    // A unitless left operand lends the right's unit, so 2 + x takes x's unit.
    m_unit = static_cast<std::int32_t>(EitherUnit());
}

VornVariant& CAdd::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    // Units are compared so that the conversion is skipped when they match. Converted also returns
    // the value unchanged when either unit is 0.
    const long from = m_right->QtyUnit(), to = m_left->QtyUnit();
    Value() = WithOperand(*m_left, a, [&](auto&& x) {
        return from == to ? std::forward<decltype(x)>(x) + b : std::forward<decltype(x)>(x) + Converted(b, from, to);
    });
    return *this;
}

CSubtract::CSubtract(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
    : COperatorOf(std::move(left), std::move(right), true) {
    m_unit = static_cast<std::int32_t>(EitherUnit());
}

VornVariant& CSubtract::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    // Same unit handling as addition: the right value is converted into the left's unit only when
    // the two differ.
    const long from = m_right->QtyUnit(), to = m_left->QtyUnit();
    Value() = WithOperand(*m_left, a, [&](auto&& x) {
        return from == to ? std::forward<decltype(x)>(x) - b : std::forward<decltype(x)>(x) - Converted(b, from, to);
    });
    return *this;
}

void CEqCompiler::COperator::CombineUnits(int (*combine)(int, int, int*, int*, double*), const char* refused,
                                          double& scale) {
    const int a = static_cast<int>(m_left->QtyUnit()), b = static_cast<int>(m_right->QtyUnit());
    // With a unitless side, the other side's unit is kept, qty is not asked and the scale stays 1.
    if (a == 0 || b == 0) {
        m_unit = static_cast<std::int32_t>(EitherUnit());
        return;
    }
    int exact = 0, substitute = 0;
    double factor = 1.0;
    // A qty refusal here throws when the node is built, whereas ^ and sqrt keep the left unit
    // instead.
    if (!combine(a, b, &exact, &substitute, &factor)) throw new CEqCompilerException(refused);
    TakeUnit(exact, substitute, factor, scale);
}

CMultiply::CMultiply(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
    : COperatorOf(std::move(left), std::move(right), false) {
    CombineUnits(qtyUnitMultiply, "Arguments for '*' operator has incompatible qty types.", m_scale);
}

VornVariant& CMultiply::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    Value() = WithOperand(*m_left, a, [&](auto&& x) { return std::forward<decltype(x)>(x) * b; });
    // The scale was fixed when the node was built; a substitute with factor 1000 multiplies every
    // product by 1000.
    if (m_scale != 1.0) Value() = std::move(Value()) * VornVariant(m_scale);
    return *this;
}

CDivide::CDivide(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
    : COperatorOf(std::move(left), std::move(right), false) {
    CombineUnits(qtyUnitDivide, "Arguments for '/' operator has incompatible qty types.", m_scale);
}

VornVariant& CDivide::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    Value() = WithOperand(*m_left, a, [&](auto&& x) { return std::forward<decltype(x)>(x) / b; });
    if (m_scale != 1.0) Value() = std::move(Value()) * VornVariant(m_scale);
    return *this;
}

CPower::CPower(CSmartPtr<CValue> left, CSmartPtr<CValue> right) : COperatorOf(std::move(left), std::move(right), true) {
    m_unit = static_cast<std::int32_t>(m_left->QtyUnit());
    if (m_unit == 0) return;
    const double exponent = static_cast<double>(static_cast<const VornVariant&>(*m_right));
    int exact = 0, substitute = 0;
    double factor = 1.0;
    if (!qtyUnitPower(m_unit, exponent, &exact, &substitute, &factor)) return;
    TakeUnit(exact, substitute, factor, m_scale);
}

VornVariant& CPower::GetValue() {
    VornVariant& a = m_left->GetValue();
    // The exponent is re-read at each evaluation, so the value uses the current exponent while the
    // unit and scale stay as built.
    const double exponent = static_cast<double>(m_right->GetValue());
    try {
        Value() = WithOperand(*m_left, a,
                              [&](auto&& x) { return std::forward<decltype(x)>(x).Math2(math::Power, exponent); });
    } catch (CMathException* e) {
        *e = CMathException("Floating point exception in '^' operator");
        throw;
    }
    if (m_scale != 1.0) Value() = std::move(Value()) * VornVariant(m_scale);
    return *this;
}

VornVariant& CLessThan::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    // Values are compared as stored, so operands in equivalent but different units compare their
    // raw numbers.
    Value() = WithOperand(*m_left, a, [&](auto&& x) { return std::forward<decltype(x)>(x) < b; });
    return *this;
}

VornVariant& CGreaterThan::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    Value() = WithOperand(*m_left, a, [&](auto&& x) { return std::forward<decltype(x)>(x) > b; });
    return *this;
}

VornVariant& CLessThanEq::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    Value() = WithOperand(*m_left, a, [&](auto&& x) { return std::forward<decltype(x)>(x) <= b; });
    return *this;
}

VornVariant& CGreaterThanEq::GetValue() {
    VornVariant& a = m_left->GetValue();
    const VornVariant& b = m_right->GetValue();
    Value() = WithOperand(*m_left, a, [&](auto&& x) { return std::forward<decltype(x)>(x) >= b; });
    return *this;
}

VornVariant& CEqual::GetValue() {
    const VornVariant& a = m_left->GetValue();
    // Equality uses the value type's == directly, not WithOperand, so item data is never changed
    // in place here.
    Value() = a == m_right->GetValue();
    return *this;
}

VornVariant& CNotEqual::GetValue() {
    const VornVariant& a = m_left->GetValue();
    Value() = a != m_right->GetValue();
    return *this;
}

VornVariant& CAnd::GetValue() {
    const VornVariant zero(0);
    // Each operand is first reduced to a test against zero, so 5 and -2 both count as true.
    const VornVariant a = m_left->GetValue() != zero;
    Value() = a & (m_right->GetValue() != zero);
    return *this;
}

VornVariant& COr::GetValue() {
    const VornVariant zero(0);
    const VornVariant a = m_left->GetValue() != zero;
    Value() = a || (m_right->GetValue() != zero);
    return *this;
}

CEqCompiler::CSignNeg::CSignNeg(CSmartPtr<CValue> operand)
    : CValue(operand ? operand->QtyUnit() : 0), m_operand(std::move(operand)) {}

VornVariant& CEqCompiler::CSignNeg::GetValue() {
    VornVariant& a = m_operand->GetValue();
    // Because this goes through WithOperand, computed item data is negated in place rather than
    // copied.
    Value() = WithOperand(*m_operand, a, [](auto&& x) { return std::forward<decltype(x)>(x) * VornVariant(-1); });
    return *this;
}

} // namespace Vorn
