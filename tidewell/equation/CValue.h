// The value nodes of a compiled equation: CValue, the base of every node,
// holding the node's current value (its VornVariant part) and a qty unit
// code; CNumber, a literal; CVariable, a named value the caller sets.
#pragma once

#include "equation/CEqCompiler.h"
#include "tidewell_export.h"

#include <cstdint>
#include <utility>

namespace Vorn {

class TIDEWELL_EXPORT CEqCompiler::CValue : public VornVariant, public CSmartPtrAble {
public:
    CValue() = default;
    explicit CValue(long unit) : m_unit(static_cast<std::int32_t>(unit)) {}
    ~CValue() override = default;

    // Evaluates the node and returns its value (which it keeps).
    virtual VornVariant& GetValue() = 0;

    long QtyUnit() const { return m_unit; }
    // Also the unit of the data object the node holds, if any.
    void QtyUnit(long unit);
    // The unit's texts from qty; empty for an unknown code.
    CString QtyUnitAbbr() const;
    CString QtyUnitKey() const;
    CString QtyUnitIdent() const;

    // `value` from unit `from` to unit `to`; unchanged when either is 0, when
    // they are equal, when it is undefined or when qty refuses. A data object
    // is converted in a copy, since the one given may be a variable's.
    static VornVariant Converted(const VornVariant& value, long from, long to);

protected:
    // f applied to `value`, what operand `node` gave: as an rvalue when it is
    // item data the node computes afresh at every evaluation, so that the
    // operation may change that object in place rather than copy a whole
    // item (the node is then empty until its next evaluation); else as it is.
    template <class F> static VornVariant WithOperand(CValue& node, VornVariant& value, F f) {
        if (value.Type() == TypeData && node.Computed() && &value == &node.Value()) return f(std::move(value));
        return f(std::as_const(value));
    }
    // Whether GetValue computes the value afresh; numbers and variables keep
    // theirs.
    virtual bool Computed() const { return true; }

    VornVariant& Value() { return *this; }
    const VornVariant& Value() const { return *this; }
    // Converts the value from the node's unit to `unit`, which becomes the
    // node's unit.
    void ConvertUnit(long unit);
    // The unit of a product, quotient or power from qty's answer: the exact
    // unit when qty names one (scale 1), else the substitute, scaled by factor.
    void TakeUnit(int exact, int substitute, double factor, double& scale) {
        m_unit = exact != 0 ? exact : substitute;
        scale = exact != 0 ? 1.0 : factor;
    }

    std::int32_t m_unit = 0;

private:
    friend class CEqCompiler;

    // Levels of the tree below and including this node, set when compiled.
    int m_height = 1;
};

class TIDEWELL_EXPORT CEqCompiler::CNumber : public CValue {
public:
    // The longest leading part of `text` that reads as a decimal number, 0
    // when there is none.
    explicit CNumber(const CString& text);
    // Numbers by value, text read as a number, anything else 0.
    explicit CNumber(const VornVariant& value);

    VornVariant& GetValue() override { return *this; }

private:
    bool Computed() const override { return false; }
};

class TIDEWELL_EXPORT CEqCompiler::CVariable : public CValue {
public:
    CVariable(const CString& name, long unit) : CValue(unit), m_name(name) {}

    const CString& Name() const { return m_name; }
    // A copy of `value` (a data object shared); the unit stays.
    void SetValue(const VornVariant& value) { Value() = value; }
    VornVariant& GetValue() override { return *this; }

private:
    bool Computed() const override { return false; }

    CString m_name;
};

} // namespace Vorn
