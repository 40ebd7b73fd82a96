/*
 * Tests VornVariant, a tagged value that holds an int, long, float, double, text, nothing, or a
 * counted data object, plus an undefined mark kept apart from the tag and value. Table-driven
 * cases run each binary operator through Apply and check the result's tag, mark and value with
 * ExpectVariant, and they also check that the operands are left unchanged. Further tests cover
 * conversions, number text under a comma locale, construction and assignment, text ownership, Math
 * and Math2 with their exceptions, and unit conversion. The last part uses RecordingData, an AData
 * that logs every call it receives, to show how variants hand work to data objects, swap operands
 * and count references.
 */
#include "foundation/CMathException.h"
#include "foundation/VornVariant.h"
#include "model/CSpatialDef.h"
#include "qty/qty.h"
#include "spatial/AData.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Vorn;

namespace {

// The tag numbers Type() is expected to return for each kind of content.
enum Tag { Empty = 1, Int = 2, Long = 3, Float = 4, Double = 5, String = 6, Data = 7 };

// Takes its argument by value, so the caller gets a marked copy and its own variant is not
// changed. SetUndef keeps the tag and value.
VornVariant Undef(VornVariant v) {
    v.SetUndef();
    return v;
}

// Used to show that NaN is true, never equal to itself, and converts to INT_MIN as an int.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Plain functions for Math and Math2 (the standard ones are overloaded).
double Sqrt(double x) { return std::sqrt(x); }
double Log(double x) { return std::log(x); }
double Exp(double x) { return std::exp(x); }
double Cos(double x) { return std::cos(x); }
double Pow(double x, double p) { return std::pow(x, p); }

// Reads any variant through its CString conversion. An empty variant gives the empty text and a
// data object gives AData, as the later tests show.
std::string Text(const VornVariant& v) { return static_cast<CString>(v).str(); }

// Checks tag, mark and value; numbers compare exactly through double, texts
// by their characters.
void ExpectVariant(const VornVariant& r, int tag, const VornVariant& value, bool undef) {
    EXPECT_EQ(r.Type(), tag);
    EXPECT_EQ(r.IsUndef(), undef);
    if (tag == String) {
        EXPECT_EQ(Text(r), Text(value));
    } else if (tag != Empty && tag != Data) {
        EXPECT_EQ(static_cast<double>(r), static_cast<double>(value));
    }
}

// Maps an operator's text to the real VornVariant operator so that a table row can name it. Only &
// and || stand for the logical operators. An unknown name fails the test and returns an empty
// variant.
VornVariant Apply(const VornVariant& a, const std::string& op, const VornVariant& b) {
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") return a / b;
    // Comparisons give a variant, not a bool: Int 1 or 0, or Empty in the empty > int row.
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    if (op == ">=") return a >= b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "&") return a & b;
    if (op == "||") return a || b;
    ADD_FAILURE() << "unknown operator " << op;
    return VornVariant();
}

struct OperatorCase {
    const char* what;
    VornVariant a;
    const char* op;
    VornVariant b;
    int tag;
    VornVariant value;
    bool undef;
};

} // namespace

TEST(VornVariant, OperatorTable) {
    // Rows read as label, left operand, operator, right operand, then the expected tag, value and
    // mark. For example, 7 + 2.9 converts 2.9 to the left's type, 2, giving Int 9. Likewise 0.1f
    // == 0.1 compares in float and is equal, while 0.1 == 0.1f compares in double and is not. Plus
    // and minus treat an undefined operand as absent, while multiplication and division return the
    // left operand marked.
    const OperatorCase cases[] = {
        // The result keeps the left operand's type; the right one is converted.
        {"int + double truncates", 7, "+", 2.9, Int, 9, false},
        {"double + int", 2.9, "+", 7, Double, 9.9, false},
        {"long keeps its tag", 5L, "+", 1.5, Long, 6, false},
        {"float adds in float", 0.1f, "+", 0.2, Float, 0.1f + 0.2f, false},
        {"int + text parses", 3, "+", "4", Int, 7, false},
        {"int - text parses as atoi", 7, "-", "2.5", Int, 5, false},
        {"double * text", 1.5, "*", "2", Double, 3.0, false},
        {"int * double truncates", 7, "*", 2.9, Int, 14, false},
        {"int + empty", 7, "+", VornVariant(), Int, 7, false},
        {"int overflow wraps", INT_MAX, "+", 1, Int, INT_MIN, false},
        {"text + int appends", "ab", "+", 3, String, "ab3", false},
        {"text + double appends %g", "x", "+", 0.5, String, "x0.5", false},
        {"text - int is empty", "ab", "-", 1, Empty, VornVariant(), false},
        {"text * int is empty", "ab", "*", 2, Empty, VornVariant(), false},
        {"empty + int is empty", VornVariant(), "+", 3, Empty, VornVariant(), false},

        // Undefined operands.
        {"undef + int gives b", Undef(5), "+", 3, Int, 3, false},
        {"int + undef gives a", 5, "+", Undef(3), Int, 5, false},
        {"undef + undef keeps a", Undef(5), "+", Undef(3.5), Int, 5, true},
        {"int - undef gives a", 5, "-", Undef(3), Int, 5, false},
        {"undef - int negates b", Undef(5), "-", 3, Int, -3, false},
        {"undef - double negates b", Undef(2), "-", 1.5, Double, -1.5, false},
        {"undef * int marks a", Undef(5), "*", 3, Int, 5, true},
        {"int * undef marks a", 5, "*", Undef(3.0), Int, 5, true},
        {"int / undef marks a", 6, "/", Undef(2), Int, 6, true},

        // Division: integer truncation, and zero divisors give a marked copy.
        {"int / 0", 7, "/", 0, Int, 7, true},
        {"double / 0", 1.0, "/", 0.0, Double, 1.0, true},
        {"float / 0", 2.0f, "/", 0, Float, 2.0f, true},
        {"int / 0.5 divides by 0", 7, "/", 0.5, Int, 7, true},
        {"int / text 0", 7, "/", "zero", Int, 7, true},
        {"int / empty", 7, "/", VornVariant(), Int, 7, true},
        {"int / int truncates toward zero", -7, "/", 2, Int, -3, false},
        {"long / int keeps long", 9L, "/", 2, Long, 4, false},
        {"INT_MIN / -1 wraps", INT_MIN, "/", -1, Int, INT_MIN, false},
        {"double / int", 1.0, "/", 4, Double, 0.25, false},
        {"float / double in float", 1.0f, "/", 3.0, Float, 1.0f / 3.0f, false},
        {"text / int marks a", "8", "/", 2, String, "8", true},
        {"empty / int marks a", VornVariant(), "/", 2, Empty, VornVariant(), true},

        // Comparisons: undefined and empty operands, the right one first.
        {"int < undef", 1, "<", Undef(0), Int, 1, false},
        {"undef < int", Undef(0), "<", 1, Int, 0, false},
        {"undef < undef", Undef(0), "<", Undef(0), Int, 1, false},
        {"undef <= int", Undef(0), "<=", 1, Int, 0, false},
        {"int >= empty", 1, ">=", VornVariant(), Int, 1, false},
        {"empty >= int", VornVariant(), ">=", -1, Int, 0, false},
        {"int > undef", 1, ">", Undef(5), Int, 1, false},
        {"undef > int", Undef(5), ">", 1, Int, 0, false},
        {"int > empty compares with 0", 1, ">", VornVariant(), Int, 1, false},
        {"negative int > empty", -1, ">", VornVariant(), Int, 0, false},
        {"empty > int is empty", VornVariant(), ">", -1, Empty, VornVariant(), false},
        {"undef == undef", Undef(1), "==", Undef(1), Int, 0, false},
        {"undef != undef", Undef(1), "!=", Undef(1), Int, 1, false},
        {"empty == empty", VornVariant(), "==", VornVariant(), Int, 0, false},
        {"int != empty", 0, "!=", VornVariant(), Int, 1, false},
        {"int != undef with equal value", 1, "!=", Undef(1), Int, 1, false},

        // Typed comparisons in the left operand's type.
        {"int < double truncates b", 2, "<", 2.5, Int, 0, false},
        {"double >= int", 2.5, ">=", 2, Int, 1, false},
        {"double <= double", 2.5, "<=", 2.5, Int, 1, false},
        {"float == double in float", 0.1f, "==", 0.1, Int, 1, false},
        {"double == float in double", 0.1, "==", 0.1f, Int, 0, false},
        {"int == text parsed", 3, "==", "3.7", Int, 1, false},
        {"text == int by text", "3", "==", 3, Int, 1, false},
        {"text == double by %g", "0.5", "==", 0.5, Int, 1, false},
        {"texts by byte order", "10", "<", "9", Int, 1, false},
        {"texts case-sensitive", "B", "<", "a", Int, 1, false},
        {"texts equal", "abc", "==", "abc", Int, 1, false},
        {"texts differ", "abc", "!=", "abd", Int, 1, false},
        {"NaN never equal", kNaN, "==", kNaN, Int, 0, false},

        // Logical operators.
        {"and", 1, "&", 0.5, Int, 1, false},
        {"and false", 1, "&", 0, Int, 0, false},
        {"and NaN is true", 1, "&", kNaN, Int, 1, false},
        {"and text not empty", "0", "&", 1, Int, 1, false},
        {"and empty text", "", "&", 1, Int, 0, false},
        {"and undef", Undef(1), "&", 1, Int, 0, false},
        {"and empty", 1, "&", VornVariant(), Int, 0, false},
        {"or", 0, "||", 2, Int, 1, false},
        {"or false", 0, "||", 0.0, Int, 0, false},
        {"or both undef", Undef(1), "||", Undef(1), Int, 0, false},
        {"or both empty", VornVariant(), "||", VornVariant(), Int, 0, false},
        {"or reads an undefined value", Undef(1), "||", VornVariant(), Int, 1, false},
        {"or with one empty", VornVariant(), "||", 3, Int, 1, false},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Text works for every tag, including empty and undefined operands, so it can record both
        // operands before the call for comparison afterwards.
        const std::string aBefore = Text(c.a);
        const std::string bBefore = Text(c.b);
        ExpectVariant(Apply(c.a, c.op, c.b), c.tag, c.value, c.undef);
        // Operands are left unchanged.
        EXPECT_EQ(Text(c.a), aBefore);
        EXPECT_EQ(Text(c.b), bBefore);
    }
}

TEST(VornVariant, Conversions) {
    struct Row {
        const char* what;
        VornVariant v;
        int asInt;
        double asDouble;
        bool asBool;
        const char* asText;
    };
    // Worked rows: 1e20 does not fit an int and converts to INT_MIN. The text " 12.5abc" parses
    // its leading number as 12 or 12.5 but keeps its full text. A non-empty text is true even when
    // it is "0" or cannot be parsed, while an empty text or an empty variant is false.
    const Row rows[] = {
        {"int", -3, -3, -3.0, true, "-3"},
        {"long", 7L, 7, 7.0, true, "7"},
        {"float", 0.5f, 0, 0.5, true, "0.5"},
        {"double truncates", 2.9, 2, 2.9, true, "2.9"},
        {"negative double truncates toward zero", -2.9, -2, -2.9, true, "-2.9"},
        {"double out of int range", 1e20, INT_MIN, 1e20, true, "1e+20"},
        {"zero", 0.0, 0, 0.0, false, "0"},
        {"text with leading blanks", " 12.5abc", 12, 12.5, true, " 12.5abc"},
        {"unparsable text", "abc", 0, 0.0, true, "abc"},
        {"text zero is true", "0", 0, 0.0, true, "0"},
        {"empty text", "", 0, 0.0, false, ""},
        {"empty", VornVariant(), 0, 0.0, false, ""},
        {"undefined reads the stored value", Undef(4), 4, 4.0, true, "4"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(static_cast<int>(r.v), r.asInt);
        EXPECT_EQ(static_cast<double>(r.v), r.asDouble);
        // The float conversion is compared with the expected double narrowed to float, since a
        // value such as 2.9 has no exact float.
        EXPECT_EQ(static_cast<float>(r.v), static_cast<float>(r.asDouble));
        EXPECT_EQ(static_cast<bool>(r.v), r.asBool);
        EXPECT_EQ(Text(r.v), r.asText);
        // No row holds a data object, so the AData conversion gives null for each of them.
        EXPECT_EQ(static_cast<AData*>(r.v), nullptr);
    }
    EXPECT_TRUE(static_cast<bool>(VornVariant(kNaN)));
    // NaN converts to INT_MIN, the same as the out-of-range 1e20 row.
    EXPECT_EQ(static_cast<int>(VornVariant(kNaN)), INT_MIN);
}

// A process locale with a decimal comma changes neither parsing nor text.
TEST(VornVariant, NumberTextIgnoresLocale) {
    // Several names are tried because systems install locales under different names. With none
    // present, the test skips rather than running its checks under the C locale.
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    bool chosen = false;
    for (const char* l : locales)
        if (std::setlocale(LC_ALL, l)) {
            chosen = true;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // All three results are taken while the comma locale is active: parsing, number to text, and
    // text plus number.
    const double parsed = static_cast<double>(VornVariant("2.5"));
    const std::string text = Text(VornVariant(0.25));
    const std::string sum = Text(VornVariant("v=") + 1.5);
    // Restored before the checks, so every later test in the process runs under C.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(parsed, 2.5);
    EXPECT_EQ(text, "0.25");
    EXPECT_EQ(sum, "v=1.5");
}

TEST(VornVariant, ConstructionAndState) {
    EXPECT_EQ(VornVariant().Type(), Empty);
    EXPECT_FALSE(VornVariant().IsUndef());
    // A bool becomes Int 1 or 0.
    ExpectVariant(VornVariant(true), Int, 1, false);
    ExpectVariant(VornVariant(false), Int, 0, false);
    // long is 32 bits wide: wider values keep their low 32 bits.
    ExpectVariant(VornVariant((1L << 32) + 5), Long, 5, false);
    // A null text pointer gives a String with empty text, not an Empty variant.
    ExpectVariant(VornVariant(static_cast<const char*>(nullptr)), String, "", false);
    ExpectVariant(VornVariant(CString("abc")), String, "abc", false);

    VornVariant v = 3.5;
    v.SetUndef();
    ExpectVariant(v, Double, 3.5, true); // the mark keeps tag and value

    VornVariant copy;
    copy = v; // a variant brings its mark
    ExpectVariant(copy, Double, 3.5, true);
    copy = 2; // a plain value clears it
    ExpectVariant(copy, Int, 2, false);

    VornVariant typed = "text";
    // AssignType takes the tag and the undefined mark of its argument but not its value. So "text"
    // becomes Double 0.0, marked, and the next call gives an unmarked String with no text.
    typed.AssignType(v);
    ExpectVariant(typed, Double, 0.0, true);
    typed.AssignType(VornVariant("x"));
    ExpectVariant(typed, String, "", false); // a text type with no text
    VornVariant fromTyped = typed;
    ExpectVariant(fromTyped, String, "", false);

    typed = "abc";
    // Assign and plain assignment from the variant itself both keep the text intact.
    typed.Assign(typed);
    ExpectVariant(typed, String, "abc", false);
    typed = typed;
    ExpectVariant(typed, String, "abc", false);
    // SetEmpty clears the undefined mark along with the tag and value.
    typed.SetUndef();
    typed.SetEmpty();
    ExpectVariant(typed, Empty, VornVariant(), false);

    // Empty() returns one shared object, so every call gives the same address.
    EXPECT_EQ(&VornVariant::Empty(), &VornVariant::Empty());
    EXPECT_TRUE(VornVariant::Empty().IsEmpty());
    EXPECT_FALSE(VornVariant::Empty().IsUndef());
}

// Texts are owned per variant: copies are independent and each is freed once
// (the sanitizer build checks the frees).
TEST(VornVariant, TextsAreCopied) {
    VornVariant a = "first";
    VornVariant b = a;
    VornVariant c;
    c = a;
    // Changing a only after b and c were made from it shows that they hold their own copies of the
    // text.
    a = "changed";
    EXPECT_EQ(Text(b), "first");
    EXPECT_EQ(Text(c), "first");
    VornVariant moved = std::move(b);
    EXPECT_EQ(Text(moved), "first");
    c = 1.0; // replacing a text frees it
    // Five copies of a plus one pushed variant give indexes 0 to 5. The vector's growth copies or
    // moves them again, which would free a shared text twice.
    std::vector<VornVariant> many(5, a);
    many.push_back(VornVariant("last"));
    EXPECT_EQ(Text(many[4]), "changed");
    EXPECT_EQ(Text(many[5]), "last");
}

TEST(VornVariant, MathFunctions) {
    // Math gives a Double for any input kind: int 9 gives 3.0, and the text "3" squared gives 9.0.
    ExpectVariant(VornVariant(9).Math(Sqrt), Double, 3.0, false);
    ExpectVariant(VornVariant("3").Math2(Pow, 2.0), Double, 9.0, false);
    ExpectVariant(VornVariant().Math(Cos), Double, 1.0, false); // empty reads as 0

    // An undefined value passes through without calling f.
    VornVariant undef = Undef(0);
    // Tag, value and mark all stay as Int 0, undefined. So Log(0), which throws in the rows below,
    // is never reached.
    ExpectVariant(undef.Math(Log), Int, 0, true);
    ExpectVariant(undef.Math2(Pow, -1.0), Int, 0, true);

    // Each function here gives an infinite or not-a-number result. The test expects Math to throw
    // a pointer to a CMathException, which the catch must delete.
    const struct {
        const char* what;
        VornVariant v;
        double (*f)(double);
    } failures[] = {
        {"log of 0", 0, Log},
        {"sqrt of a negative", -1.0, Sqrt},
        {"exp overflow", 1000.0, Exp},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        try {
            c.v.Math(c.f);
            ADD_FAILURE() << "no exception";
        } catch (CMathException* e) {
            EXPECT_EQ(e->Message(), CString("Floating point exception"));
            delete e;
        }
    }
    try {
        // pow(0, -1) is infinite, so Math2 is expected to throw the same way.
        VornVariant(0.0).Math2(Pow, -1.0);
        ADD_FAILURE() << "no exception";
    } catch (CMathException* e) {
        delete e;
    }
}

TEST(VornVariant, ConvertUnit) {
    VornVariant minutes = 3;
    minutes.ConvertUnit(1401, 1400); // minute -> second
    // The int 3 is stored back as Double 180.0, since a converted value is kept as a double.
    ExpectVariant(minutes, Double, 180.0, false);

    VornVariant metres = 1.0f;
    metres.ConvertUnit(1000, 1004); // metre -> foot
    EXPECT_EQ(metres.Type(), Double);
    EXPECT_NEAR(static_cast<double>(metres), 1.0 / 0.3048, 1e-9);

    // Text is parsed as a number before the conversion, and the result is a Double.
    VornVariant text = "120";
    text.ConvertUnit(1400, 1401);
    ExpectVariant(text, Double, 2.0, false);

    // Cases that leave the variant as it was: same unit (the int would
    // otherwise become a double), no unit, undefined, refused conversion.
    const struct {
        const char* what;
        VornVariant v;
        long from, to;
    } unchanged[] = {
        {"same unit", 3, 1000, 1000},
        {"from no unit", 3, 0, 1000},
        {"to no unit", 3, 1000, 0},
        {"undefined", Undef(3), 1401, 1400},
        {"incompatible units", 3, 1000, 1400},
    };
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.what);
        VornVariant v = c.v;
        v.ConvertUnit(c.from, c.to);
        // Every row starts as Int 3 and must stay Int 3 with its own mark, so any conversion would
        // show up as a Double tag.
        ExpectVariant(v, Int, 3, c.v.IsUndef());
    }
    double out = 0.0;
    // Checks through qtyConvertUnit itself that the pair in the incompatible row is refused, so
    // that row tests a refusal.
    EXPECT_EQ(qtyConvertUnit(1000, 3.0, 1400, &out), 0) << "the refusal case needs a refused pair";
}

// ---------------------------------------------------------------------------
// Data objects: a test-only data object that records every operation it is
// asked for, and answers with a new object (or with none, when told to).

namespace {

// Log entries are the operator name, a space and the right operand's text, for example "+ 3", or
// "Math " when there is no operand. alive counts instances across all copies, so a test can check
// that every result was released.
class RecordingData : public AData {
public:
    RecordingData(std::vector<std::string>* log, bool answers = true)
        : AData(Nodes, 1000, VornVariant(-1.0), 1, Time(), CSmartPtr<CSpatialDef>()), m_log(log),
          m_answers(answers) {
        ++alive;
    }
    RecordingData(const RecordingData& o) : AData(o), m_log(o.m_log), m_answers(o.m_answers) {
        ++alive;
    }
    ~RecordingData() override { --alive; }

    static inline int alive = 0;

    AData* Clone(bool) override { return new RecordingData(*this); }
    int NumNodes() const override { return 0; }
    int NumElements() const override { return 0; }
    int NumLayers() const override { return 0; }
    int NumDim() const override { return 2; }

    AData* operator+(const VornVariant& r) override { return Record("+", r); }
    AData* operator-(const VornVariant& r) override { return Record("-", r); }
    AData* operator*(const VornVariant& r) override { return Record("*", r); }
    AData* operator/(const VornVariant& r) override { return Record("/", r); }
    AData* operator>(const VornVariant& r) override { return Record(">", r); }
    AData* operator>=(const VornVariant& r) override { return Record(">=", r); }
    AData* operator<(const VornVariant& r) override { return Record("<", r); }
    AData* operator<=(const VornVariant& r) override { return Record("<=", r); }
    AData* operator==(const VornVariant& r) override { return Record("==", r); }
    AData* operator!=(const VornVariant& r) override { return Record("!=", r); }
    AData* operator||(const VornVariant& r) override { return Record("||", r); }
    AData* operator&(const VornVariant& r) override { return Record("&", r); }
    AData* IfElse(VornVariant&, VornVariant&) override { return Record("IfElse", VornVariant()); }
    AData* Math(double (*)(double)) override { return Record("Math", VornVariant()); }
    AData* Math2(double (*)(double, double), double arg) override { return Record("Math2", arg); }

private:
    // A function-local static gives every instance the same time object, built on first use.
    static CQzDateTime& Time() {
        static CQzDateTime t(45000.0);
        return t;
    }
    AData* Record(const char* op, const VornVariant& rhs) {
        m_log->push_back(std::string(op) + " " + Text(rhs));
        // The answer is a new copy that shares this object's log and answers flag, or null when
        // answers is false.
        return m_answers ? new RecordingData(*this) : nullptr;
    }

    // Not owned: the vector lives in the test and must outlive every instance.
    std::vector<std::string>* m_log;
    bool m_answers;
};

} // namespace

TEST(VornVariantData, DelegatesAndSwapsOperands) {
    std::vector<std::string> log;
    {
        RecordingData* data = new RecordingData(&log);
        // d holds the only reference to data, so data dies when d leaves this scope.
        const VornVariant d(data);
        // Each row runs through Apply with d on one side. The log must hold exactly the listed
        // object calls, in order, and the result must be a new data object.
        const struct {
            VornVariant a;
            const char* op;
            VornVariant b;
            std::vector<std::string> expected;
        } cases[] = {
            // The object is always the left operand of its own operator.
            {d, "+", 3, {"+ 3"}},
            {3, "+", d, {"+ 3"}},
            {d, "-", 2.5, {"- 2.5"}},
            {3, "-", d, {"* -1", "+ 3"}}, // (b * -1) + a
            {d, "*", "x", {"* x"}},
            {2, "*", d, {"* 2"}},
            {d, "/", 4, {"/ 4"}},
            {6, "/", d, {}}, // 6 divided by each value, by no operator of the object
            {d, "/", 0, {"/ 0"}},             // the object decides about zero
            // Comparisons: exchanged operands replace the operator.
            {d, "<", 1, {"< 1"}},
            {1, "<", d, {">= 1"}},
            {1, ">", d, {"<= 1"}},
            {1, "<=", d, {"> 1"}},
            {1, ">=", d, {"< 1"}},
            {1, "==", d, {"== 1"}},
            {1, "!=", d, {"!= 1"}},
            {d, ">", VornVariant(), {"> "}}, // an empty right operand goes on
            {d, "&", 1, {"& 1"}},
            {1, "&", d, {"& 1"}},
            {d, "||", 0, {"|| 0"}},
            {0, "||", d, {"|| 0"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(Text(c.a)) + " " + c.op + " " + Text(c.b));
            // Cleared for each row so that every row sees only its own calls.
            log.clear();
            const VornVariant r = Apply(c.a, c.op, c.b);
            EXPECT_EQ(r.Type(), Data);
            EXPECT_FALSE(r.IsUndef());
            AData* result = static_cast<AData*>(r);
            ASSERT_NE(result, nullptr);
            // The result is always a new object, never data itself.
            EXPECT_NE(result, data);
            EXPECT_EQ(result->RefCount(), 1); // held by r alone
            EXPECT_EQ(log, c.expected);
        }

        log.clear();
        // Math and Math2 are passed on too, and Math2 logs its extra argument in the right
        // operand's place.
        ExpectVariant(d.Math(Sqrt), Data, VornVariant(), false);
        ExpectVariant(d.Math2(Pow, 3.0), Data, VornVariant(), false);
        EXPECT_EQ(log, (std::vector<std::string>{"Math ", "Math2 3"}));

        // Undefined and empty operands are settled before any delegation.
        log.clear();
        // As with numbers, an undefined or empty operand in a comparison or & gives an Int without
        // calling the object. An undefined right side makes < true, and an undefined left side
        // makes it false.
        ExpectVariant(d < Undef(1), Int, 1, false);
        ExpectVariant(Undef(1) < d, Int, 0, false);
        ExpectVariant(d == VornVariant(), Int, 0, false);
        ExpectVariant(d & Undef(1), Int, 0, false);
        // With an undefined operand, + gives an unmarked Data result and * gives a marked one,
        // matching the number rows earlier.
        ExpectVariant(d + Undef(1), Data, VornVariant(), false);
        ExpectVariant(d * Undef(1), Data, VornVariant(), true);
        ExpectVariant(Undef(d).Math(Sqrt), Data, VornVariant(), true);
        EXPECT_TRUE(log.empty());
        // A data object reads as the text AData and as true.
        EXPECT_EQ(Text(d), "AData");
        EXPECT_TRUE(static_cast<bool>(d));
    }
    EXPECT_EQ(RecordingData::alive, 0) << "results and operands are all released";
}

TEST(VornVariantData, MissingObjectGivesUndefinedData) {
    std::vector<std::string> log;
    {
        const VornVariant silent(new RecordingData(&log, /*answers=*/false));
        // A null answer from the object becomes a Data result marked undefined. Its AData
        // conversion is null.
        ExpectVariant(silent + 1, Data, VornVariant(), true);
        ExpectVariant(silent < 1, Data, VornVariant(), true);
        ExpectVariant(silent.Math(Sqrt), Data, VornVariant(), true);
        EXPECT_EQ(static_cast<AData*>(silent + 1), nullptr);

        // Constructed from null: undefined. Assigned null: not undefined, and
        // operators give an undefined data object.
        ExpectVariant(VornVariant(static_cast<AData*>(nullptr)), Data, VornVariant(), true);
        VornVariant none = 1;
        none = static_cast<AData*>(nullptr);
        ExpectVariant(none, Data, VornVariant(), false);
        EXPECT_FALSE(static_cast<bool>(none));
        ExpectVariant(none + 1, Data, VornVariant(), true);
        // With the null object on the right, 1 + none also gives undefined data rather than Int 1.
        ExpectVariant(VornVariant(1) + none, Data, VornVariant(), true);
        ExpectVariant(none / 2, Data, VornVariant(), true);
        ExpectVariant(none >= 2, Data, VornVariant(), true);
    }
    EXPECT_EQ(RecordingData::alive, 0);
}

TEST(VornVariantData, CountsReferences) {
    std::vector<std::string> log;
    RecordingData* data = new RecordingData(&log);
    {
        // Storing the raw pointer in a variant takes the first reference.
        VornVariant a(data);
        EXPECT_EQ(data->RefCount(), 1);
        {
            VornVariant b = a;
            VornVariant c;
            c = a;
            EXPECT_EQ(data->RefCount(), 3);
            c = 2.0; // replacing releases
            EXPECT_EQ(data->RefCount(), 2);
            // SetEmpty also releases the object.
            b.SetEmpty();
            EXPECT_EQ(data->RefCount(), 1);
            c = a;
            c.AssignType(a); // tag kept, object released
            EXPECT_EQ(c.Type(), Data);
            EXPECT_EQ(static_cast<AData*>(c), nullptr);
            EXPECT_EQ(data->RefCount(), 1);
        }
        // Reassigning the object a variant already holds alone keeps it alive.
        a = data;
        EXPECT_EQ(data->RefCount(), 1);
        a = a;
        EXPECT_EQ(data->RefCount(), 1);
        // The temporary copy adds a reference that is dropped again when the temporary dies,
        // leaving 1.
        a = VornVariant(a);
        EXPECT_EQ(data->RefCount(), 1);
        EXPECT_EQ(RecordingData::alive, 1);
    }
    EXPECT_EQ(RecordingData::alive, 0);
}

TEST(VornVariantData, ConvertUnitConvertsTheObject) {
    std::vector<std::string> log;
    RecordingData* data = new RecordingData(&log);
    VornVariant v(data);
    // With a data object, ConvertUnit changes the object in place. v keeps the same pointer, and
    // the object's QTYUnit becomes the target unit.
    v.ConvertUnit(1000, 1004);
    EXPECT_EQ(data->QTYUnit(), 1004);
    EXPECT_EQ(static_cast<AData*>(v), data);
    // Converting to the unit the object already has leaves that unit as it is.
    v.ConvertUnit(1004, 1004);
    EXPECT_EQ(data->QTYUnit(), 1004);
}
