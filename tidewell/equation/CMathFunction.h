// The one-argument math functions of the equation language: each applies a
// standard function to a number, or to every value of item data, through the
// value type's Math. The result is in the argument's unit, except for sqrt.
#pragma once

#include "equation/CFunction.h"
#include "tidewell_export.h"

namespace Vorn {

class TIDEWELL_EXPORT CMathFunction : public CEqCompiler::CFunction {
public:
    CString Name() override { return m_name; }
    void SetParameters(ValueList arguments) override;
    // A failing math operation's exception is raised again naming the function.
    VornVariant& GetValue() override;

protected:
    CMathFunction(const char* name, double (*fn)(double)) : m_name(name), m_fn(fn) {}

private:
    const char* m_name;
    double (*m_fn)(double);
};

template <class T> using CMathFunctionOf = CFunctionOf<T, CMathFunction>;

class TIDEWELL_EXPORT CAbs : public CMathFunctionOf<CAbs> {
public:
    CAbs();
};
class TIDEWELL_EXPORT CAcos : public CMathFunctionOf<CAcos> {
public:
    CAcos();
};
class TIDEWELL_EXPORT CAsin : public CMathFunctionOf<CAsin> {
public:
    CAsin();
};
class TIDEWELL_EXPORT CAtan : public CMathFunctionOf<CAtan> {
public:
    CAtan();
};
class TIDEWELL_EXPORT CCeiling : public CMathFunctionOf<CCeiling> {
public:
    CCeiling();
};
class TIDEWELL_EXPORT CCos : public CMathFunctionOf<CCos> {
public:
    CCos();
};
class TIDEWELL_EXPORT CCosh : public CMathFunctionOf<CCosh> {
public:
    CCosh();
};
class TIDEWELL_EXPORT CExp : public CMathFunctionOf<CExp> {
public:
    CExp();
};
class TIDEWELL_EXPORT CFloor : public CMathFunctionOf<CFloor> {
public:
    CFloor();
};
class TIDEWELL_EXPORT CLog : public CMathFunctionOf<CLog> {
public:
    CLog();
};
class TIDEWELL_EXPORT CLog10 : public CMathFunctionOf<CLog10> {
public:
    CLog10();
};
class TIDEWELL_EXPORT CSin : public CMathFunctionOf<CSin> {
public:
    CSin();
};
class TIDEWELL_EXPORT CSinh : public CMathFunctionOf<CSinh> {
public:
    CSinh();
};
class TIDEWELL_EXPORT CTan : public CMathFunctionOf<CTan> {
public:
    CTan();
};
class TIDEWELL_EXPORT CTanh : public CMathFunctionOf<CTanh> {
public:
    CTanh();
};

// The square root takes the unit qty gives for the power 0.5; when qty
// answers with a substitute unit, the value is scaled into it.
class TIDEWELL_EXPORT CSqrt : public CMathFunctionOf<CSqrt> {
public:
    CSqrt();
    void SetParameters(ValueList arguments) override;
    VornVariant& GetValue() override;
    double Scale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

} // namespace Vorn
