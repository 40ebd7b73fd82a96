// The operator nodes of a compiled equation. COperator, the base of the
// binary operators, holds both operands; the compiler keeps one prototype of
// each operator and builds nodes through Matches and Create, which check the
// operands' units and fix the node's unit. CSignNeg is the unary minus.
//
// Only + and - convert units (the right operand into the left's); the others
// use the values as they are.
#pragma once

#include "equation/CValue.h"
#include "tidewell_export.h"

#include <utility>

namespace Vorn {

class TIDEWELL_EXPORT CEqCompiler::COperator : public CValue {
public:
    ~COperator() override = default;

    // Whether this operator is written with `token`.
    virtual bool Matches(const CEqParser::CEqToken& token) = 0;
    // A new node of the same class over the operands.
    virtual CSmartPtr<CValue> Create(CSmartPtr<CValue> left, CSmartPtr<CValue> right) = 0;

    CValue* Left() const { return m_left.get(); }
    CValue* Right() const { return m_right.get(); }

protected:
    COperator() = default;
    // Binds the operands after CheckOperands.
    COperator(CSmartPtr<CValue> left, CSmartPtr<CValue> right, const char* symbol, bool unitsAgree);

    // A null operand, or (when `unitsAgree`) two non-zero units that qty does
    // not hold equivalent, throw a CEqParserException naming `symbol`.
    static void CheckOperands(const char* symbol, CValue* left, CValue* right, bool unitsAgree);
    // The unit of a product or quotient through `combine` (qtyUnitMultiply or
    // qtyUnitDivide) when both operands have one, else EitherUnit; a refusal
    // throws a CEqCompilerException with the text `refused`.
    void CombineUnits(int (*combine)(int, int, int*, int*, double*), const char* refused, double& scale);
    // The left unit, or the right one when the left is 0.
    long EitherUnit() const { return m_left->QtyUnit() != 0 ? m_left->QtyUnit() : m_right->QtyUnit(); }

    CSmartPtr<CValue> m_left;
    CSmartPtr<CValue> m_right;
};

// The operator classes: Matches and Create for class T, which names how it is
// written (kText, and kOtherText or null) and its message symbol (kSymbol).
template <class T> class COperatorOf : public CEqCompiler::COperator {
public:
    bool Matches(const CEqParser::CEqToken& token) override {
        return token == T::kText || (T::kOtherText && token == T::kOtherText);
    }
    CSmartPtr<CEqCompiler::CValue> Create(CSmartPtr<CEqCompiler::CValue> left,
                                          CSmartPtr<CEqCompiler::CValue> right) override {
        return new T(std::move(left), std::move(right));
    }

protected:
    COperatorOf() = default;
    COperatorOf(CSmartPtr<CEqCompiler::CValue> left, CSmartPtr<CEqCompiler::CValue> right, bool unitsAgree)
        : COperator(std::move(left), std::move(right), T::kSymbol, unitsAgree) {}
};

// "+" and "-": the right value is converted into the left unit first.
class TIDEWELL_EXPORT CAdd : public COperatorOf<CAdd> {
public:
    static constexpr const char *kText = "+", *kOtherText = nullptr, *kSymbol = "+";
    CAdd() = default;
    CAdd(CSmartPtr<CValue> left, CSmartPtr<CValue> right);
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT CSubtract : public COperatorOf<CSubtract> {
public:
    static constexpr const char *kText = "-", *kOtherText = nullptr, *kSymbol = "-";
    CSubtract() = default;
    CSubtract(CSmartPtr<CValue> left, CSmartPtr<CValue> right);
    VornVariant& GetValue() override;
};

// "*", "/" and "^" take the unit qty gives for the product, quotient or
// power; when qty answers with a substitute unit, the value is scaled into it.
class TIDEWELL_EXPORT CMultiply : public COperatorOf<CMultiply> {
public:
    static constexpr const char *kText = "*", *kOtherText = nullptr, *kSymbol = "*";
    CMultiply() = default;
    CMultiply(CSmartPtr<CValue> left, CSmartPtr<CValue> right);
    VornVariant& GetValue() override;
    double Scale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

class TIDEWELL_EXPORT CDivide : public COperatorOf<CDivide> {
public:
    static constexpr const char *kText = "/", *kOtherText = nullptr, *kSymbol = "/";
    CDivide() = default;
    CDivide(CSmartPtr<CValue> left, CSmartPtr<CValue> right);
    VornVariant& GetValue() override;
    double Scale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

// The exponent for the unit is the one the right operand holds when the node
// is built; when qty has no unit for the power, the left unit stays.
class TIDEWELL_EXPORT CPower : public COperatorOf<CPower> {
public:
    static constexpr const char *kText = "^", *kOtherText = nullptr, *kSymbol = "^";
    CPower() = default;
    CPower(CSmartPtr<CValue> left, CSmartPtr<CValue> right);
    VornVariant& GetValue() override;
    double Scale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

// Comparisons and logical operators: int 0 or 1 (or item data), no unit; the
// operands' units must agree, their values are compared as they are.
class TIDEWELL_EXPORT CLessThan : public COperatorOf<CLessThan> {
public:
    static constexpr const char *kText = "<", *kOtherText = nullptr, *kSymbol = "<";
    CLessThan() = default;
    CLessThan(CSmartPtr<CValue> left, CSmartPtr<CValue> right) : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT CGreaterThan : public COperatorOf<CGreaterThan> {
public:
    static constexpr const char *kText = ">", *kOtherText = nullptr, *kSymbol = ">";
    CGreaterThan() = default;
    CGreaterThan(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
        : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT CLessThanEq : public COperatorOf<CLessThanEq> {
public:
    static constexpr const char *kText = "<=", *kOtherText = nullptr, *kSymbol = "<=";
    CLessThanEq() = default;
    CLessThanEq(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
        : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT CGreaterThanEq : public COperatorOf<CGreaterThanEq> {
public:
    static constexpr const char *kText = ">=", *kOtherText = nullptr, *kSymbol = ">=";
    CGreaterThanEq() = default;
    CGreaterThanEq(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
        : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT CEqual : public COperatorOf<CEqual> {
public:
    static constexpr const char *kText = "=", *kOtherText = "==", *kSymbol = "= or ==";
    CEqual() = default;
    CEqual(CSmartPtr<CValue> left, CSmartPtr<CValue> right) : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT CNotEqual : public COperatorOf<CNotEqual> {
public:
    static constexpr const char *kText = "!=", *kOtherText = "<>", *kSymbol = "<> or !=";
    CNotEqual() = default;
    CNotEqual(CSmartPtr<CValue> left, CSmartPtr<CValue> right)
        : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

// Each operand tested against zero with the value type's !=, the two results
// combined with its logical and / or.
class TIDEWELL_EXPORT CAnd : public COperatorOf<CAnd> {
public:
    static constexpr const char *kText = "&&", *kOtherText = nullptr, *kSymbol = "&&";
    CAnd() = default;
    CAnd(CSmartPtr<CValue> left, CSmartPtr<CValue> right) : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

class TIDEWELL_EXPORT COr : public COperatorOf<COr> {
public:
    static constexpr const char *kText = "||", *kOtherText = nullptr, *kSymbol = "||";
    COr() = default;
    COr(CSmartPtr<CValue> left, CSmartPtr<CValue> right) : COperatorOf(std::move(left), std::move(right), true) {}
    VornVariant& GetValue() override;
};

// Unary minus: the operand times int -1, in the operand's unit.
class TIDEWELL_EXPORT CEqCompiler::CSignNeg : public CValue {
public:
    explicit CSignNeg(CSmartPtr<CValue> operand);
    VornVariant& GetValue() override;
    CValue* Operand() const { return m_operand.get(); }

private:
    CSmartPtr<CValue> m_operand;
};

} // namespace Vorn
