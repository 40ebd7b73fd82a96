/*
 * Tests CEqCompiler from text to value. SetFunction stores a text, Compile parses it into a tree
 * bound to the compiler's variable objects, and Calculate evaluates that tree, compiling first
 * when none is held. Most tests are driven by tables of cases run one after another on a single
 * compiler whose variables come from Plain or WithUnits. Failures arrive as heap exceptions of
 * three kinds, which Thrown and Failure turn into "parser: ...", "compiler: ..." or "math: ..."
 * text that is compared exactly. Units follow the qty codes given per variable, and callers can
 * add functions of their own, as CClamp does.
 */
#include "EquationTestSupport.h"

#include "equation/CFunction.h"
#include "equation/CValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Vorn;
using Vorn::test::Failure;
using Vorn::test::Thrown;

namespace {

// These are the unit codes handed to SetVariable and compared with QtyUnit, and their names say
// how the tables below read them. kNotSet is the code given to q, whose unit qty cannot combine
// with the others.
constexpr long kMetre = 1000, kFoot = 1004, kSecond = 1400, kSquareMetre = 1100, kMetreSecond = 1600,
               kMetrePerSecond = 2000, kDimensionless = 6000, kNotSet = 999;

// A compiler with the built-in functions and a = 3, b = 3, n = 4 (no units).
CEqCompiler Plain() {
    // true brings in the built-in functions; a compiler made with false knows only the operators.
    CEqCompiler c(true);
    c.SetVariable("a", VornVariant(3.0));
    c.SetVariable("b", VornVariant(3.0));
    // n is an int, so expressions on n alone keep the int type.
    c.SetVariable("n", VornVariant(4));
    return c;
}

struct CValueCase {
    const char* text;
    double value;
};

// Precedence, grouping and the language's quirks as they stand.
const CValueCase kValues[] = {
    {"0", 0},
    {"2+3*4", 14},
    {"(2+3)*4", 20},
    {"2^3^2", 64},  // left to right
    {"-2^2", 4},    // the sign binds tighter than ^
    {"8-3-2", 3},
    {"8/4/2", 1},
    {"7/2", 3.5},
    {"2*-3", -6},
    {"2^-1", 0.5},
    {"+3", 3},
    {"-(2+1)", -3},
    {"1<2==1", 0}, // 1 < (2 == 1): one precedence, grouping to the right
    {"2 > 1 && 0", 1},
    {"a = b", 1},  // = compares
    {"a == b", 1},
    {"a <> b", 0},
    {"a != 4", 1},
    {"3 >= 3", 1},
    {"2 <= 1", 0},
    {"1 && 0", 0},
    {"1 || 0", 1},
    {"0 || 0", 0},
    {"1.5.7", 1.5}, // the longest leading number
    {".", 0},
    {"sin(1", std::sin(1.0)}, // the end of the text closes the list
    {"max(1,5,3)", 5},
    {"min(1,5,3)", 1},
    {"max(3,3)", 3},
    {"if(1,2,3)", 2},
    {"if(0,2,3)", 3},
    {"if(a-3, 1/0, 7)", 7}, // only the selected argument is evaluated
    {"undefined(1)", 0},
    {"undefined(1/0)", 1},
    {"void(2)", 2},
    {"abs(-2)", 2},
    {"acos(1)", 0},
    {"asin(1)", std::asin(1.0)},
    {"atan(1)", std::atan(1.0)},
    {"ceil(1.2)", 2},
    {"cos(0)", 1},
    {"cosh(1)", std::cosh(1.0)},
    {"exp(1)", std::exp(1.0)},
    {"floor(-1.5)", -2},
    {"log(exp(2))", 2},
    {"log10(1000)", 3},
    {"sin(2)", std::sin(2.0)},
    {"sinh(1)", std::sinh(1.0)},
    {"sqrt(16)", 4},
    {"tan(1)", std::tan(1.0)},
    {"tanh(1)", std::tanh(1.0)},
    {"foreach(x in n, x*2)", 8},
    {"convert(2, 1000)", 2}, // no unit to convert from
};

// One compiler runs every case. ASSERT stops at the first throw and names its text. Each result
// must also be defined, which is why 1/0 appears only inside undefined and inside the branch that
// if does not select.
TEST(CEqCompiler, EvaluatesNumbers) {
    CEqCompiler c = Plain();
    for (const CValueCase& v : kValues) {
        c.SetFunction(v.text);
        VornVariant result;
        const std::string failure = Thrown([&] { result = c.Calculate(); });
        ASSERT_EQ(failure, "") << v.text;
        EXPECT_DOUBLE_EQ(static_cast<double>(result), v.value) << v.text;
        EXPECT_FALSE(result.IsUndef()) << v.text;
    }
}

TEST(CEqCompiler, KeepsTheValueTypesRules) {
    CEqCompiler c = Plain();
    EXPECT_EQ(c.Calculate().Type(), VornVariant::TypeDouble); // the default "0" is a real
    c.SetFunction("1/0");
    const VornVariant quotient = c.Calculate();
    EXPECT_TRUE(quotient.IsUndef());
    // The undefined quotient still holds a number, here the 1.0.
    EXPECT_EQ(static_cast<double>(quotient), 1.0);
    c.SetFunction("a < b");
    // Comparisons give ints, 1 or 0.
    EXPECT_EQ(c.Calculate().Type(), VornVariant::TypeInt);
    c.SetFunction("-n"); // int times int -1
    EXPECT_EQ(c.Calculate().Type(), VornVariant::TypeInt);
    EXPECT_EQ(static_cast<int>(c.Calculate()), -4);
    c.SetVariable("t", VornVariant("ab"));
    c.SetFunction("t + 3");
    // With a string on the left, + appends the number's text to it.
    EXPECT_EQ(static_cast<CString>(c.Calculate()), CString("ab3"));
}

// thrown is the text Thrown gives: the exception kind, a colon and the message.
struct CErrorCase {
    const char* text;
    const char* thrown;
};

// The prefix names the exception type that was thrown. Bad structure and unknown function names
// give parser. Undefined variables and missing operands give compiler, and the message names the
// operator or function whose argument slot is empty. Failures during evaluation give math.
const CErrorCase kErrors[] = {
    {"", "parser: Invalid equation."},
    {" \t", "parser: Invalid equation."},
    {"#", "parser: Invalid equation."},
    {"()", "parser: Invalid equation."},
    {"(1+2", "parser: Unmatched parenthesis in equation."},
    {"(1+2]", "parser: Unmatched parenthesis in equation."},
    {"x+1", "compiler: Variable not defined - x"},
    {"A", "compiler: Variable not defined - A"}, // names are case-sensitive
    {"foo(1)", "parser: Function not found - foo"},
    {"SIN(1)", "parser: Function not found - SIN"},
    {"1+", "compiler: Argument not supplied near + operation."},
    {"(1-)", "compiler: Argument not supplied near - operation."},
    {"--a", "compiler: Argument not supplied near - operation."},
    {"1 < < 2", "compiler: Argument not supplied near < operation."},
    {"2 * (3 ==)", "compiler: Argument not supplied near == operation."},
    {"1 ^ *", "compiler: Argument not supplied near ^ operation."},
    // Nothing may be left after the expression, and something must start it.
    {"1 2", "parser: Unexpected '2' in equation."},
    {"a b", "parser: Unexpected 'b' in equation."},
    {"2 x", "parser: Unexpected 'x' in equation."},
    {"1e5", "parser: Unexpected '1e5' in equation."},
    {"]", "parser: Unexpected ']' in equation."},
    {"*", "compiler: Argument not supplied near * operation."},
    {"*2", "compiler: Argument not supplied near * operation."},
    {"!a", "parser: Unexpected '!' in equation."},
    {"a[1]", "parser: Unexpected '[' in equation."},
    {"(1, 2)", "parser: Unexpected ',' in equation."},
    {"1)", "parser: Unexpected ')' in equation."},
    {"a & b", "parser: Unexpected '&' in equation."},
    // Function calls.
    {"sin(1,2)", "parser: Invalid parameter count. Function 'sin' requires 1 parameter(s)."},
    {"if(1,2)", "parser: Invalid parameter count. Function 'if' requires 3 parameter(s)."},
    {"max(1)", "parser: Invalid parameter count. Function 'max' requires a minimum of 2 parameter(s)."},
    {"min(1)", "parser: Invalid parameter count. Function 'min' requires a minimum of 2 parameter(s)."},
    {"sin()", "compiler: Argument not supplied near sin operation."},
    {"max(1,)", "compiler: Argument not supplied near max operation."},
    {"foreach(x, 1)", "parser: Syntax error in foreach expression"},
    {"foreach(", "parser: Syntax error in foreach expression"},
    {"foreach(x in nope, 1)", "compiler: Variable not defined - nope"},
    {"foreach(x in a)", "compiler: Argument not supplied near foreach operation."},
    {"sin", "compiler: Variable not defined - sin"},
    // Evaluation.
    {"log(0)", "math: Floating point exception in log"},
    {"sqrt(-1)", "math: Floating point exception in sqrt"},
    {"acos(2)", "math: Floating point exception in acos"},
    {"exp(1000)", "math: Floating point exception in exp"},
    {"(-8)^0.5", "math: Floating point exception in '^' operator"},
    {"0^-1", "math: Floating point exception in '^' operator"},
};

// All cases run on one compiler. Afterwards it still compiles and evaluates, and a and n still
// hold 3 and 4, giving 7.
TEST(CEqCompiler, ReportsErrorsExactly) {
    CEqCompiler c = Plain();
    for (const CErrorCase& e : kErrors) EXPECT_EQ(Failure(c, e.text), e.thrown) << "text: " << e.text;
    // Still usable, variables unchanged.
    c.SetFunction("a + n");
    EXPECT_EQ(static_cast<double>(c.Calculate()), 7.0);
}

TEST(CEqCompiler, FailedCompileLeavesNoTree) {
    CEqCompiler c = Plain();
    c.SetFunction("x * 2");
    // Compiling fails because x is unknown, and no tree is kept.
    EXPECT_EQ(Thrown([&] { c.Calculate(); }), "compiler: Variable not defined - x");
    c.SetVariable("x", VornVariant(5.0));
    // With x now defined, Calculate compiles the same text again: 5 * 2 = 10.
    EXPECT_EQ(static_cast<double>(c.Calculate()), 10.0); // compiles again
}

// Each text goes past kMaxDepth in its own way and must fail with the same parser error. The texts
// are nested parentheses, closed or not, signs before parentheses, and long chains of one
// operator, which count as deep even though the text holds no brackets.
TEST(CEqCompiler, DeepNestingFailsCleanly) {
    CEqCompiler c = Plain();
    const std::string open(10000, '('), close(10000, ')');
    EXPECT_EQ(Failure(c, (open + "1" + close).c_str()), "parser: Equation nested too deeply.");
    EXPECT_EQ(Failure(c, (open + "1").c_str()), "parser: Equation nested too deeply.");
    std::string signs;
    for (int i = 0; i < 10000; ++i) signs += "-(";
    EXPECT_EQ(Failure(c, (signs + "1").c_str()), "parser: Equation nested too deeply.");
    std::string chain = "1";
    for (int i = 0; i < 100000; ++i) chain += "+1";
    EXPECT_EQ(Failure(c, chain.c_str()), "parser: Equation nested too deeply.");
    std::string compare = "1";
    for (int i = 0; i < 10000; ++i) compare += "<1";
    EXPECT_EQ(Failure(c, compare.c_str()), "parser: Equation nested too deeply.");
    // Just inside the limit, it evaluates.
    const int depth = CEqCompiler::kMaxDepth - 1;
    EXPECT_EQ(Failure(c, (std::string(depth, '(') + "1" + std::string(depth, ')')).c_str()), "");
    // Calculate reuses the text that Failure set and gives 1.
    EXPECT_EQ(static_cast<double>(c.Calculate()), 1.0);
}

// unit is compared with the QtyUnit of the compiled tree's root, and value is compared within
// 1e-12.
struct CUnitCase {
    const char* text;
    long unit;
    double value;
};

// m = 2 metres, f = 10 feet, s = 4 seconds, q = 3 in a unit qty cannot
// combine, k = 5 without unit.
CEqCompiler WithUnits() {
    CEqCompiler c(true);
    c.SetVariable("m", VornVariant(2.0), kMetre);
    c.SetVariable("f", VornVariant(10.0), kFoot);
    c.SetVariable("s", VornVariant(4.0), kSecond);
    c.SetVariable("q", VornVariant(3.0), kNotSet);
    c.SetVariable("k", VornVariant(5.0));
    return c;
}

// Worked conversions: m+f turns f's 10 feet into 10 * 0.3048 = 3.048 metres, giving 5.048, and f+m
// turns m's 2 metres into 2 / 0.3048, about 6.562 feet. m*f multiplies the stored 2 * 10 = 20 and
// scales it by 0.3048 to 6.096 square metres. m^k gives 2^5 = 32, and max(m, f, 1) picks the
// stored 10 and labels it in metres.
const CUnitCase kUnits[] = {
    {"m+f", kMetre, 2 + 3.048},        // equivalent: converted into the left unit
    {"f+m", kFoot, 10 + 2 / 0.3048},
    {"f-m", kFoot, 10 - 2 / 0.3048},
    {"k+m", kMetre, 7},                // the unit of the side that has one
    {"m<f", 0, 1},                     // compared as stored, without conversion
    {"m*s", kMetreSecond, 8},
    {"m*f", kSquareMetre, 20 * 0.3048}, // qty's substitute unit, scaled
    {"m/s", kMetrePerSecond, 0.5},
    {"m/f", kDimensionless, 0.2 / 0.3048},
    {"2*m", kMetre, 4},
    {"m^2", kSquareMetre, 4},
    {"m^k", kMetre, 32},               // no table unit for m^5: the unit stays
    {"sqrt(m*m)", kMetre, 2},
    {"sqrt(m)", kMetre, std::sqrt(2.0)}, // no unit for the root: the unit stays
    {"-m", kMetre, -2},
    {"abs(-f)", kFoot, 10},
    {"max(m, f, 1)", kMetre, 10},      // compared without conversion
    {"if(k, m, f)", kMetre, 2},
    {"void(m)", 0, 2},
    {"m && f", 0, 1},
    {"convert(f, 1000)", kMetre, 3.048},
    {"convert(m, 1004) + f", kFoot, 2 / 0.3048 + 10},
    {"foreach(x in m, x*3)", kMetre, 6},
};

// Each case is evaluated, then its text is set again and compiled so that the unit of the root can
// be read from the tree Compile returns.
TEST(CEqCompiler, UnitsFollowQty) {
    CEqCompiler c = WithUnits();
    for (const CUnitCase& u : kUnits) {
        c.SetFunction(u.text);
        VornVariant result;
        ASSERT_EQ(Thrown([&] { result = c.Calculate(); }), "") << u.text;
        EXPECT_NEAR(static_cast<double>(result), u.value, 1e-12) << u.text;
        c.SetFunction(u.text);
        EXPECT_EQ(c.Compile()->QtyUnit(), u.unit) << u.text;
    }
}

// Operators whose operands have units qty cannot match are refused with a parser error. The
// exceptions are * and / with q, which fail as compiler errors. A product's unit, metre times
// second, is as incompatible with metre as second itself is.
const CErrorCase kUnitErrors[] = {
    {"m+s", "parser: Operands for + operator needs to be compatible qty types."},
    {"m-s", "parser: Operands for - operator needs to be compatible qty types."},
    {"m^s", "parser: Operands for ^ operator needs to be compatible qty types."},
    {"m<s", "parser: Operands for < operator needs to be compatible qty types."},
    {"m>s", "parser: Operands for > operator needs to be compatible qty types."},
    {"m<=s", "parser: Operands for <= operator needs to be compatible qty types."},
    {"m>=s", "parser: Operands for >= operator needs to be compatible qty types."},
    {"m==s", "parser: Operands for = or == operator needs to be compatible qty types."},
    {"m<>s", "parser: Operands for <> or != operator needs to be compatible qty types."},
    {"m&&s", "parser: Operands for && operator needs to be compatible qty types."},
    {"m||s", "parser: Operands for || operator needs to be compatible qty types."},
    {"q+m", "parser: Operands for + operator needs to be compatible qty types."},
    {"q*m", "compiler: Arguments for '*' operator has incompatible qty types."},
    {"m/q", "compiler: Arguments for '/' operator has incompatible qty types."},
    {"max(m, s)", "parser: Arguments to 'max' funtion needs to be compatible qty types."},
    {"min(m, f, s)", "parser: Arguments to 'min' funtion needs to be compatible qty types."},
    {"if(1, m, s)", "parser: Arguments for 'if' function needs to be compatible qty types."},
    {"(m*s) + m", "parser: Operands for + operator needs to be compatible qty types."},
};

TEST(CEqCompiler, RefusesIncompatibleUnits) {
    CEqCompiler c = WithUnits();
    for (const CErrorCase& e : kUnitErrors) EXPECT_EQ(Failure(c, e.text), e.thrown) << "text: " << e.text;
}

// The unit texts are looked up by code; a code qty does not know gives an empty abbreviation.
TEST(CEqCompiler, UnitTextsComeFromQty) {
    CEqCompiler c = WithUnits();
    const CSmartPtr<CEqCompiler::CVariable> m = c.GetVariable("m");
    EXPECT_EQ(m->QtyUnitAbbr(), CString("m"));
    EXPECT_EQ(m->QtyUnitKey(), CString("qtyUMetre"));
    EXPECT_EQ(m->QtyUnitIdent(), CString("metre"));
    EXPECT_EQ(CEqCompiler::CVariable("u", 123456).QtyUnitAbbr(), CString());
}

// Made with false, so only operators are available in this test.
TEST(CEqCompiler, VariablesKeepTheirObjectAndUnit) {
    CEqCompiler c(false);
    c.SetVariable("x", VornVariant(2.0), kMetre);
    c.SetVariable("x", VornVariant(3.0), kSecond); // the unit applies only when created
    EXPECT_EQ(c.GetVariable("x")->QtyUnit(), kMetre);
    // Names are case-sensitive: Y and y are different, and y was never set.
    c.SetVariable("Y", VornVariant(1));
    c.SetVariable("%a", VornVariant(1));
    EXPECT_EQ(c.GetVariable("y"), nullptr);
    EXPECT_EQ(c.VariableCount(), 3);
    const std::vector<CString> names = c.GetVariableList();
    ASSERT_EQ(names.size(), 3u);
    // The list is in byte order of the names: '%' (37) comes before 'Y' (89), and 'Y' comes before
    // 'x' (120).
    EXPECT_EQ(names[0], CString("%a"));
    EXPECT_EQ(names[1], CString("Y"));
    EXPECT_EQ(names[2], CString("x"));

    // Compiled once; new values are seen by the next evaluation.
    c.SetFunction("x * 2");
    const CSmartPtr<CEqCompiler::CValue> tree = c.Compile();
    // x holds 3.0 from the second SetVariable, which replaced the value but not the unit: 3 * 2 =
    // 6.
    EXPECT_EQ(static_cast<double>(c.Calculate()), 6.0);
    c.SetVariable("x", VornVariant(5.0));
    // SetVariable changes the value inside the object the tree holds, so 5 * 2 = 10 comes without
    // compiling again.
    EXPECT_EQ(static_cast<double>(c.Calculate()), 10.0);
    // Redefining makes a new object; the compiled tree keeps the old one.
    c.DefineVariable("x", 0)->SetValue(VornVariant(100.0));
    EXPECT_EQ(static_cast<double>(c.Calculate()), 10.0);
    // SetFunction drops the old tree, so the next Calculate binds the new x: 100 * 2 = 200.
    c.SetFunction("x * 2");
    EXPECT_EQ(static_cast<double>(c.Calculate()), 200.0);
    // Operators only without the built-in functions.
    EXPECT_EQ(Failure(c, "sqrt(x)"), "parser: Function not found - sqrt");
}

TEST(CEqCompiler, CopiesAreIndependent) {
    // The constructor takes the text and the built-in flag together.
    CEqCompiler c("x + 1", true);
    c.SetVariable("x", VornVariant(1.0), kMetre);
    EXPECT_EQ(static_cast<double>(c.Calculate()), 2.0);
    // The copy has variable objects of its own. Setting x to 10 there gives 11 in the copy, while
    // the original keeps 1 and gives 2. The metre unit is copied too.
    CEqCompiler copy(c);
    copy.SetVariable("x", VornVariant(10.0));
    EXPECT_EQ(static_cast<double>(copy.Calculate()), 11.0);
    EXPECT_EQ(static_cast<double>(c.Calculate()), 2.0);
    EXPECT_EQ(copy.GetVariable("x")->QtyUnit(), kMetre);
    EXPECT_EQ(static_cast<double>(CEqCompiler(copy).Calculate()), 11.0);
    CEqCompiler assigned(false);
    // Assignment gives the target the source's text, variables and functions, even though the
    // target was made without built-ins.
    assigned = c;
    EXPECT_EQ(static_cast<double>(assigned.Calculate()), 2.0);
    assigned.SetFunction("sqrt(4)"); // the functions came along
    EXPECT_EQ(static_cast<double>(assigned.Calculate()), 2.0);
}

// clamp(x) or clamp(x, hi): x limited to [0, hi], hi 1 by default.
class CClamp : public CFunctionOf<CClamp> {
public:
    // This is the name the parser matches in the text.
    CString Name() override { return "clamp"; }
    // CheckParms refuses fewer than 1 or more than 2 arguments. The result takes the unit of the
    // first argument, so clamp(x) is in metres.
    void SetParameters(ValueList arguments) override {
        CheckParms(arguments, 1, 2);
        m_arguments = std::move(arguments);
        m_unit = static_cast<std::int32_t>(m_arguments[0]->QtyUnit());
    }
    // The function node is itself the VornVariant that callers read: GetValue stores the clamped
    // number in Value() and returns the node. With x = 7, fmax(7, 0) = 7 and fmin(7, 1) = 1.
    VornVariant& GetValue() override {
        const double x = static_cast<double>(m_arguments[0]->GetValue());
        const double hi = m_arguments.size() > 1 ? static_cast<double>(m_arguments[1]->GetValue()) : 1.0;
        Value() = std::fmin(std::fmax(x, 0.0), hi);
        return *this;
    }
};

TEST(CEqCompiler, TakesFunctionsOfItsCaller) {
    CEqCompiler c(false);
    c.AddFunction(new CClamp);
    c.SetVariable("x", VornVariant(7.0), kMetre);
    c.SetFunction("clamp(x)");
    EXPECT_EQ(static_cast<double>(c.Calculate()), 1.0);
    EXPECT_EQ(c.Compile()->QtyUnit(), kMetre);
    c.SetFunction("clamp(x, 5) * 2");
    // fmin(7, 5) = 5, and 5 * 2 = 10.
    EXPECT_EQ(static_cast<double>(c.Calculate()), 10.0);
    EXPECT_EQ(Failure(c, "clamp(x, 1, 2)"),
              "parser: Invalid parameter count. Function 'clamp' is limited to a maximum of 2 parameter(s).");
    // Empty parentheses fail as a missing argument, as with sin(), and not as a count error.
    EXPECT_EQ(Failure(c, "clamp()"), "compiler: Argument not supplied near clamp operation.");
}

// The text splits into max ( 1 , 2 ) <= 3, which is eight tokens. The two-character <= is a single
// token, the seventh, at index 6.
TEST(CEqCompiler, TokensAreThoseOfTheLastCompile) {
    CEqCompiler c("max(1, 2) <= 3", true);
    c.Compile();
    ASSERT_EQ(c.Tokens().size(), 8u);
    EXPECT_TRUE(*c.Tokens()[6] == "<=");
}

} // namespace
