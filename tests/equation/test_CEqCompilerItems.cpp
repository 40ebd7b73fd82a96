// Equations over whole items: variables holding data objects, computed in
// one evaluation through the data objects' operators, checked against the
// same equation evaluated value by value on numbers.
#include "EquationTestSupport.h"

#include "equation/CValue.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"
#include "support/TestMeshes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vorn;
using Vorn::test::Failure;
using Vorn::test::Thrown;

namespace {

constexpr long kMetre = 1000, kFoot = 1004, kSecond = 1400;
// kUndef marks undefined values. It is passed to CFEMData as its undefined value and to
// SetElementValues, so elements given kUndef read back as undefined.
constexpr float kUndef = -999.0f;

class ItemEquations : public ::testing::Test {
protected:
    // Element data on the four triangles of the test mesh; kUndef marks an
    // undefined value.
    CSmartPtr<CFEMData> Item(const std::vector<float>& values, long unit) {
        // Element data on m_def's mesh, with the given unit code.
        CSmartPtr<CFEMData> data =
            new CFEMData(EDataCarrier::Elements, static_cast<int>(unit), 0, VornVariant(kUndef), 1, CQzDateTime(45000.0),
                         m_def);
        // A refused set of values fails the test that asked for it.
        EXPECT_TRUE(data->SetElementValues(values, kUndef));
        return data;
    }

    // Declared before m_def, so it is initialised first, and CreateFEMDef takes it.
    CString m_projection = "NON-UTM";
    CSmartPtr<CSpatialDef> m_def = CSpatialDef::CreateFEMDef(m_projection, 1000, test::FlatMesh(), nullptr);
};

// u, v in metres, w without a unit, k = 2 a number.
TEST_F(ItemEquations, MatchTheSameEquationValueByValue) {
    // u is undefined at element 2, so the results there are checked only for being undefined in
    // the same way as the per-element numbers.
    const CSmartPtr<CFEMData> u = Item({3.0f, -1.5f, kUndef, 7.25f}, kMetre);
    const CSmartPtr<CFEMData> v = Item({4.0f, 2.0f, 1.0f, 0.0f}, kMetre);
    const CSmartPtr<CFEMData> w = Item({1.0f, 0.0f, 0.5f, -2.0f}, 0);
    const char* const equations[] = {
        "u * 2 + v",    "sqrt(u^2 + v^2)", "u - v",   "u / v",        "v / u",       "-u",
        "abs(u) * k",   "k * u",           "k - u",   "k / (v + 1)",  "u > v",       "u <= 1",
        "u == v",       "u != v",          "u && w",  "u || w",       "v >= 2",      "exp(w)",
        "floor(u) + w", "u * w",           "u ^ 3",   "undefined(u)", "if(k, u, v)", "(u + v) * (u - v) / 4",
    };
    // Each equation is evaluated twice: once on whole items and once per element on plain numbers.
    // Both must agree value by value and in unit.
    for (const char* text : equations) {
        CEqCompiler items(text, true);
        // The variables hold pointers to the data objects, and the result is a data object as
        // well.
        items.SetVariable("u", VornVariant(u.get()), kMetre);
        items.SetVariable("v", VornVariant(v.get()), kMetre);
        items.SetVariable("w", VornVariant(w.get()));
        items.SetVariable("k", VornVariant(2.0));
        VornVariant result;
        ASSERT_EQ(Thrown([&] { result = items.Calculate(); }), "") << text;
        AData* data = static_cast<AData*>(result);
        // undefined asks about the variable, not about its elements, so it gives the int 0 instead
        // of item data.
        if (std::string(text) == "undefined(u)") {
            EXPECT_EQ(static_cast<int>(result), 0); // the variable itself is defined
            continue;
        }
        ASSERT_NE(data, nullptr) << text;
        // The result must be element data like its operands.
        const CFEMData& fem = dynamic_cast<CFEMData&>(*data);

        CEqCompiler numbers(text, true);
        // u and v are created empty with kMetre first, because a unit applies only when a variable
        // is created. The per-element SetVariable calls below pass values without a unit.
        numbers.SetVariable("u", VornVariant(), kMetre);
        numbers.SetVariable("v", VornVariant(), kMetre);
        numbers.SetVariable("k", VornVariant(2.0));
        for (int i = 0; i < 4; ++i) {
            numbers.SetVariable("u", u->ElementValue(i));
            numbers.SetVariable("v", v->ElementValue(i));
            numbers.SetVariable("w", w->ElementValue(i));
            // This is recomputed for each element, since the variables' values change each time
            // round.
            const VornVariant expected = numbers.Calculate();
            const VornVariant got = fem.ElementValue(i);
            EXPECT_EQ(got.IsUndef(), expected.IsUndef()) << text << " at element " << i;
            // Undefined results keep the number of whichever operand the
            // value type keeps, which for item data may be the other one.
            if (!got.IsUndef()) {
                EXPECT_EQ(static_cast<double>(got), static_cast<double>(expected)) << text << " at element " << i;
            }
        }
        // The item tree and the number tree must give the same result unit.
        EXPECT_EQ(items.Compile()->QtyUnit(), numbers.Compile()->QtyUnit()) << text;
    }
    // The variables' own objects are untouched.
    EXPECT_EQ(static_cast<double>(u->ElementValue(0)), 3.0);
    EXPECT_TRUE(u->ElementValue(2).IsUndef());
    EXPECT_EQ(u->QTYUnit(), kMetre);
}

// feet's 10 and 20 become 3.048 and 6.096 metres, which are added to 1 and 2.
TEST_F(ItemEquations, ConvertEquivalentUnitsInACopy) {
    const CSmartPtr<CFEMData> depth = Item({1.0f, 2.0f, 3.0f, 4.0f}, kMetre);
    const CSmartPtr<CFEMData> feet = Item({10.0f, 20.0f, kUndef, 0.0f}, kFoot);
    CEqCompiler c("depth + feet", true);
    c.SetVariable("depth", VornVariant(depth.get()), kMetre);
    c.SetVariable("feet", VornVariant(feet.get()), kFoot);
    const VornVariant sum = c.Calculate();
    const CFEMData& s = dynamic_cast<CFEMData&>(*static_cast<AData*>(sum));
    EXPECT_NEAR(static_cast<double>(s.ElementValue(0)), 1.0 + 3.048, 1e-6);
    EXPECT_NEAR(static_cast<double>(s.ElementValue(1)), 2.0 + 6.096, 1e-6);
    EXPECT_EQ(static_cast<double>(s.ElementValue(2)), 3.0); // an undefined right value leaves the left one
    EXPECT_EQ(c.Compile()->QtyUnit(), kMetre);
    // The variable's object keeps its values and unit.
    EXPECT_EQ(static_cast<double>(feet->ElementValue(0)), 10.0);
    // feet still holds its values, in feet.
    EXPECT_EQ(feet->QTYUnit(), kFoot);

    // convert returns another object, in metres: element 1 is 20 * 0.3048 = 6.096, while feet
    // keeps 20.
    c.SetFunction("convert(feet, 1000)");
    const VornVariant converted = c.Calculate();
    const AData* metres = static_cast<AData*>(converted);
    ASSERT_NE(metres, nullptr);
    EXPECT_NE(metres, feet.get());
    EXPECT_EQ(metres->QTYUnit(), kMetre);
    EXPECT_NEAR(static_cast<double>(dynamic_cast<const CFEMData&>(*metres).ElementValue(1)), 6.096, 1e-6);
    EXPECT_EQ(static_cast<double>(feet->ElementValue(1)), 20.0);

    // time shares depth's object but is declared in seconds. The variable's unit, not the
    // object's, is what makes the sum refused.
    c.SetVariable("time", VornVariant(depth.get()), kSecond);
    EXPECT_EQ(Failure(c, "depth + time"), "parser: Operands for + operator needs to be compatible qty types.");
}

// foreach writes the expression's value back into each element of d and returns d itself.
// Undefined elements stay undefined.
TEST_F(ItemEquations, ForeachReplacesTheCollectionsValues) {
    const CSmartPtr<CFEMData> d = Item({1.0f, -2.0f, kUndef, 4.5f}, kMetre);
    CEqCompiler c("foreach(x in d, x*2)", true);
    c.SetVariable("d", VornVariant(d.get()), kMetre);
    const VornVariant result = c.Calculate();
    EXPECT_EQ(static_cast<AData*>(result), d.get()); // the collection's own object
    EXPECT_EQ(static_cast<double>(d->ElementValue(0)), 2.0);
    EXPECT_EQ(static_cast<double>(d->ElementValue(1)), -4.0);
    EXPECT_TRUE(d->ElementValue(2).IsUndef());
    EXPECT_EQ(static_cast<double>(d->ElementValue(3)), 9.0);
    // Each evaluation doubles the values again: element 3 goes from 4.5 to 9 to 18.
    c.Calculate(); // again: the values it holds now are doubled
    EXPECT_EQ(static_cast<double>(d->ElementValue(3)), 18.0);

    // The loop variable has the collection's unit; the result the expression's.
    c.SetFunction("foreach(y in d, y*y)");
    // y*y gives the unit the compiler derives for metre times metre, while the loop variable y
    // itself stays in metres.
    EXPECT_EQ(c.Compile()->QtyUnit(), 1100);
    EXPECT_EQ(c.GetVariable("y")->QtyUnit(), kMetre);
    c.Calculate();
    // Evaluating writes that unit into d. Element 0, doubled twice from 1 to 4, becomes 4 * 4 =
    // 16.
    EXPECT_EQ(d->QTYUnit(), 1100);
    EXPECT_EQ(static_cast<double>(d->ElementValue(0)), 16.0);

    // A plain value: the expression once.
    c.SetVariable("n", VornVariant(3.0));
    c.SetFunction("foreach(x in n, x + 1)");
    // n = 3 runs the expression once: 3 + 1 = 4.
    EXPECT_EQ(static_cast<double>(c.Calculate()), 4.0);
    // Item data cannot become one of the collection's values.
    EXPECT_EQ(Failure(c, "foreach(x in d, d)"),
              "parser: Function 'foreach' does not accept item data in its expression.");
}

// c holds 1, 0, -1 and 0.5, so elements 0 and 3 take a's 10 and 40, and elements 1 and 2 take the
// 7. The result has a's unit.
TEST_F(ItemEquations, IfTakesItemDataAsCondition) {
    const CSmartPtr<CFEMData> c = Item({1.0f, 0.0f, -1.0f, 0.5f}, 0);
    const CSmartPtr<CFEMData> a = Item({10.0f, 20.0f, 30.0f, 40.0f}, kMetre);
    CEqCompiler eq("if(c, a, 7)", true);
    eq.SetVariable("c", VornVariant(c.get()));
    eq.SetVariable("a", VornVariant(a.get()), kMetre);
    const VornVariant result = eq.Calculate();
    const CFEMData& r = dynamic_cast<CFEMData&>(*static_cast<AData*>(result));
    const double expected[] = {10.0, 7.0, 7.0, 40.0}; // value by value, above 0 selects
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<double>(r.ElementValue(i)), expected[i]) << i;
    EXPECT_EQ(eq.Compile()->QtyUnit(), kMetre);
}

// max and min refuse item data while parsing. log and sqrt accept it but fail on an element
// outside their domain: d's element 3 is 0 for log, and d - 2 is -1 at element 0 for sqrt.
TEST_F(ItemEquations, RefuseWhatCannotTakeItems) {
    const CSmartPtr<CFEMData> d = Item({1.0f, 2.0f, 3.0f, 0.0f}, kMetre);
    CEqCompiler c(true);
    c.SetVariable("d", VornVariant(d.get()), kMetre);
    EXPECT_EQ(Failure(c, "max(d, 1)"), "parser: Function 'max' does not accept item data variables.");
    EXPECT_EQ(Failure(c, "min(2, d)"), "parser: Function 'min' does not accept item data variables.");
    EXPECT_EQ(Failure(c, "log(d)"), "math: Floating point exception in log");
    EXPECT_EQ(Failure(c, "sqrt(d - 2)"), "math: Floating point exception in sqrt");
    // After a failure the tree evaluates again.
    c.SetFunction("d * 2");
    EXPECT_NE(static_cast<AData*>(c.Calculate()), nullptr);
}

// void returns d itself and sets its unit to 0, so the object the variable shares loses its
// metres.
TEST_F(ItemEquations, VoidStripsTheUnitOfSharedData) {
    const CSmartPtr<CFEMData> d = Item({1.0f, 2.0f, 3.0f, 4.0f}, kMetre);
    CEqCompiler c("void(d)", true);
    c.SetVariable("d", VornVariant(d.get()), kMetre);
    const VornVariant result = c.Calculate();
    EXPECT_EQ(static_cast<AData*>(result), d.get());
    EXPECT_EQ(d->QTYUnit(), 0);
    EXPECT_EQ(c.Compile()->QtyUnit(), 0);
}

} // namespace
