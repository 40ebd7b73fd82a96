// CFunction: the base of the function-call nodes of a compiled equation. The
// compiler keeps one prototype per function name and builds call nodes with
// Create, which checks the arguments and fixes the result unit.
#pragma once

#include "equation/CValue.h"
#include "tidewell_export.h"

#include <utility>

namespace Vorn {

class TIDEWELL_EXPORT CEqCompiler::CFunction : public CValue {
public:
    using ValueList = CEqCompiler::ValueList;

    ~CFunction() override = default;

    // The name as written in equations.
    virtual CString Name() = 0;
    // Checks the argument count (and units), stores the arguments and derives
    // the result unit.
    virtual void SetParameters(ValueList arguments) = 0;
    // A new node of the same class on which SetParameters has been called.
    virtual CSmartPtr<CValue> Create(ValueList arguments) = 0;

    const ValueList& Arguments() const { return m_arguments; }

protected:
    CFunction() = default;

    // A count other than n throws a CEqParserException.
    void CheckParms(const ValueList& arguments, int n);
    // A count below min or above max throws a CEqParserException; -1 is no
    // bound.
    void CheckParms(const ValueList& arguments, int min, int max);

    ValueList m_arguments;
};

// Create for function class T, derived from Base.
template <class T, class Base = CEqCompiler::CFunction> class CFunctionOf : public Base {
public:
    using Base::Base;

    CSmartPtr<CEqCompiler::CValue> Create(CEqCompiler::ValueList arguments) override {
        CSmartPtr<CEqCompiler::CValue> node = new T();
        static_cast<T&>(*node).SetParameters(std::move(arguments));
        return node;
    }
};

} // namespace Vorn
