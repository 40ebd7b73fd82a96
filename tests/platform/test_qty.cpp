/*
 * Checks the quantity module's unit tables and the unit arithmetic built on udunits2. It covers
 * conversions between unit codes, dimensional equivalence, and products, quotients and powers that
 * name either an exact table unit or a family SI substitute with a factor. It also covers text
 * lookups and parsing of udunits strings. Failing calls must return 0 and leave their outputs as
 * they were, so outputs are preset to sentinel values before each call. The last test runs in a
 * child process so that the unit database is first read there with a bad path.
 */
#include "qty/qty.h"

#include "qty/QtyTables.h"

#include <gtest/gtest.h>
#include <udunits2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <string>

namespace {

// A code the tests treat as absent from both tables, so every lookup, conversion and unit
// operation given it must fail.
constexpr int kUnknown = 12345;

// One conversion: `value` in unit `from` must come out as `expected` in unit `to`.
struct ConversionCase {
    int from;
    double value;
    int to;
    double expected;
};

TEST(QtyConvert, KnownRelationsHold) {
    const ConversionCase cases[] = {
        {qtyUFoot, 1, qtyUMetre, 0.3048},
        {qtyUDegreeCelsius, 0, qtyUDegreeFahrenheit, 32},
        {qtyUDegreeFahrenheit, 212, qtyUDegreeCelsius, 100},
        {qtyUDegreeCelsius, -273.15, qtyUKelvin, 0},
        {qtyUKnot, 1, qtyUMetrePerSecond, 1852.0 / 3600.0},
        {qtyUKilometrePerHour, 36, qtyUMetrePerSecond, 10},
        {qtyUDay, 1, qtyUSecond, 86400},
        {qtyUDay, 1.5, qtyUHour, 36},
        {qtyUMinute, 90, qtyUHour, 1.5},
        {qtyUYear, 1, qtyUDay, 365},
        {qtyUNauticalMile, 1, qtyUMetre, 1852},
        {qtyUMile, 1, qtyUFoot, 5280},
        {qtyUCubicFootPerSecond, 1, qtyUCubicMetrePerSecond, 0.3048 * 0.3048 * 0.3048},
        {qtyULitrePerSecond, 250, qtyUCubicMetrePerSecond, 0.25},
        {qtyUMilligramPerLitre, 1, qtyUGramPerCubicMetre, 1},
        {qtyUGramPerLitre, 1, qtyUMilligramPerLitre, 1000},
        {qtyUPercent, 50, qtyUDimensionless, 0.5},
        {qtyUPSU, 35, qtyUDimensionless, 0.035},
        {qtyUBar, 1, qtyUMillibar, 1000},
        {qtyUHectopascal, 1013.25, qtyUAtmosphere, 1},
        {qtyUDegree, 180, qtyURadian, std::numbers::pi},
        {qtyUKilowattHour, 1, qtyUMegajoule, 3.6},
        {qtyUMillimetrePerHour, 24, qtyUMillimetrePerDay, 576},
    };
    // The table mixes offset units (temperatures), pure scales and dimensionless ratios, so one
    // loop covers the affine and the linear paths.
    for (const ConversionCase& c : cases) {
        double out = -1;
        // ASSERT stops at a failed call, so `out` still holding -1 is never compared as if it were
        // a result.
        ASSERT_EQ(qtyConvertUnit(c.from, c.value, c.to, &out), 1) << c.from << " -> " << c.to;
        // Relative tolerance of 1e-12, floored at an absolute 1e-12 for results near zero. For
        // example, 86400 s allows 8.64e-8, and the 0 K case allows 1e-12.
        EXPECT_NEAR(out, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected)))
            << c.value << " in " << c.from << " -> " << c.to;
    }
}

// Each pair fails for a different reason: different dimensions, an offset unit against a length, a
// code without a dimension, an unknown code, or reciprocal dimensions (second and hertz).
TEST(QtyConvert, FailuresLeaveTheOutputAlone) {
    const int cases[][2] = {
        {qtyUMetre, qtyUSecond}, {qtyUDegreeCelsius, qtyUMetre}, {qtyUNoUnit, qtyUMetre},
        {qtyUMetre, qtyUNoUnit}, {qtyUNotSet, qtyUMetre},        {kUnknown, qtyUMetre},
        {qtyUMetre, kUnknown},   {kUnknown, kUnknown},           {qtyUSecond, qtyUHertz},
    };
    for (const auto& c : cases) {
        // The preset 7.5 proves a failed conversion writes nothing.
        double out = 7.5;
        EXPECT_EQ(qtyConvertUnit(c[0], 2.0, c[1], &out), 0) << c[0] << " -> " << c[1];
        EXPECT_EQ(out, 7.5);
    }
}

// Equal codes convert by copying the value, even for codes with no udunits definition. The
// Fahrenheit case shows that no offset is applied either.
TEST(QtyConvert, SameCodeIsIdentityEvenWithoutDimension) {
    for (int code : {qtyUNoUnit, qtyUNotSet, qtyUDegreeFahrenheit}) {
        double out = 0;
        EXPECT_EQ(qtyConvertUnit(code, 3.25, code, &out), 1);
        EXPECT_EQ(out, 3.25);
    }
}

// Every symbol parses, lies in its family and survives a round trip through
// the family's SI unit.
TEST(QtyConvert, EveryUnitRoundTripsThroughItsFamilySIUnit) {
    // Units with an empty udunits text have no family: qtyFamilySIUnit returns 0 for them and they
    // are skipped.
    for (const QtyUnitEntry& unit : qtyUnitTable()) {
        const int si = qtyFamilySIUnit(unit.code);
        if (unit.udunits[0] == '\0') {
            EXPECT_EQ(si, 0) << unit.key;
            continue;
        }
        ASSERT_NE(si, 0) << unit.key;
        EXPECT_EQ(qtyUnitsEqv(unit.code, si), 1) << unit.key;
        double inSI = 0;
        double back = 0;
        // 12.5 goes into the SI unit and back, and must return within an absolute 1e-9, so scale
        // and offset must invert exactly enough.
        ASSERT_EQ(qtyConvertUnit(unit.code, 12.5, si, &inSI), 1) << unit.key;
        ASSERT_EQ(qtyConvertUnit(si, inSI, unit.code, &back), 1) << unit.key;
        EXPECT_NEAR(back, 12.5, 1e-9) << unit.key;
    }
}

// Equivalence means the same dimension, not convertibility by inversion. Equal codes are
// equivalent even without a dimension (NoUnit with itself), but NoUnit never matches
// Dimensionless.
TEST(QtyEquivalence, SameDimensionOnly) {
    struct Case {
        int a, b, expected;
    };
    const Case cases[] = {
        {qtyUMetre, qtyUFoot, 1},
        {qtyUMetre, qtyUSecond, 0},
        {qtyUDegreeCelsius, qtyUDegreeFahrenheit, 1},
        {qtyUCubicMetrePerSecond, qtyUCubicFootPerSecond, 1},
        {qtyUCubicMetrePerSecond, qtyUSquareMetrePerSecond, 0},
        {qtyUJoulePerSquareMetre, qtyUWattPerSquareMetre, 0},
        {qtyUMilligramPerLitre, qtyUKilogramPerCubicMetre, 1},
        {qtyUPSU, qtyUPercent, 1},
        {qtyUSecond, qtyUHertz, 0}, // reciprocal, not the same dimension
        {qtyUMetre, qtyUPerMetre, 0},
        {qtyUNoUnit, qtyUMetre, 0},
        {qtyUNoUnit, qtyUDimensionless, 0},
        {qtyUNoUnit, qtyUNoUnit, 1},
        {qtyUNotSet, qtyUNoUnit, 0},
        {kUnknown, kUnknown, 0},
        {kUnknown, qtyUMetre, 0},
    };
    // Both argument orders are checked, so the relation must be symmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(qtyUnitsEqv(c.a, c.b), c.expected) << c.a << " ~ " << c.b;
        EXPECT_EQ(qtyUnitsEqv(c.b, c.a), c.expected) << c.b << " ~ " << c.a;
    }
}

// Selects which of the three unit operations `Apply` calls.
enum class Op { Multiply, Divide, Power };

// One unit operation. `exact` is the table unit that names the result with no factor, or 0 when
// none does. `substitute` is the family SI unit, and `factor` takes a value in the result's own
// units into it.
struct UnitOpCase {
    Op op;
    int a;
    double b; // second unit code, or the exponent
    int exact;
    int substitute;
    double factor;
};

// Unit codes travel in the double `b` and are truncated back with int(). Exponents stay double so
// that fractional powers such as 1/3 reach qtyUnitPower. The trailing return is reached only for
// an Op outside the enum.
int Apply(const UnitOpCase& c, int* exact, int* substitute, double* factor) {
    switch (c.op) {
    case Op::Multiply:
        return qtyUnitMultiply(c.a, int(c.b), exact, substitute, factor);
    case Op::Divide:
        return qtyUnitDivide(c.a, int(c.b), exact, substitute, factor);
    case Op::Power:
        return qtyUnitPower(c.a, c.b, exact, substitute, factor);
    }
    return 0;
}

// When no table unit has the result's scale, `exact` is 0 and the factor scales into the
// substitute. For example, km times h is 1000 m × 3600 s, a factor of 3.6e6 m s. km³ gives 1e9 m³,
// and kg per litre is 1 kg / 0.001 m³, a factor of 1000.
TEST(QtyUnitOps, ExactOrSubstituteWithFactor) {
    using enum Op;
    const UnitOpCase cases[] = {
        {Multiply, qtyUMetrePerSecond, qtyUSecond, qtyUMetre, qtyUMetre, 1},
        {Multiply, qtyUMetre, qtyUSecond, qtyUMetreSecond, qtyUMetreSecond, 1},
        {Multiply, qtyUMillimetrePerDay, qtyUDay, qtyUMillimetre, qtyUMillimetre, 1},
        {Multiply, qtyUWatt, qtyUHour, qtyUWattHour, qtyUWattHour, 1},
        {Multiply, qtyUFoot, qtyUFoot, qtyUSquareFoot, qtyUSquareFoot, 1},
        {Multiply, qtyUKilometre, qtyUHour, 0, qtyUMetreSecond, 3.6e6},
        {Multiply, qtyUFoot, qtyUMetre, 0, qtyUSquareMetre, 0.3048},
        {Divide, qtyUMetre, qtyUSecond, qtyUMetrePerSecond, qtyUMetrePerSecond, 1},
        {Divide, qtyUCubicMetrePerSecond, qtyUMetre, qtyUSquareMetrePerSecond,
         qtyUSquareMetrePerSecond, 1},
        {Divide, qtyULitrePerSecond, qtyUMetre, qtyULitrePerSecondPerMetre,
         qtyULitrePerSecondPerMetre, 1},
        {Divide, qtyUFoot, qtyUMetre, 0, qtyUDimensionless, 0.3048},
        {Divide, qtyUMetre, qtyUMetre, qtyUDimensionless, qtyUDimensionless, 1},
        {Divide, qtyUKilogram, qtyULitre, 0, qtyUKilogramPerCubicMetre, 1000},
        {Power, qtyUSquareMetre, 0.5, qtyUMetre, qtyUMetre, 1},
        {Power, qtyUSquareFoot, 0.5, qtyUFoot, qtyUFoot, 1},
        {Power, qtyUCubicMetre, 1.0 / 3.0, qtyUMetre, qtyUMetre, 1},
        {Power, qtyUMetre, 2, qtyUSquareMetre, qtyUSquareMetre, 1},
        {Power, qtyUMetre, -1, qtyUPerMetre, qtyUPerMetre, 1},
        {Power, qtyUSecond, -1, qtyUHertz, qtyUHertz, 1},
        {Power, qtyUKilometre, 3, 0, qtyUCubicMetre, 1e9},
        {Power, qtyUMetre, 0, qtyUDimensionless, qtyUDimensionless, 1},
        {Power, qtyUDegreeCelsius, 1, qtyUDegreeCelsius, qtyUDegreeCelsius, 1},
    };
    for (const UnitOpCase& c : cases) {
        // The -1 presets catch any output the call leaves unwritten.
        int exact = -1;
        int substitute = -1;
        double factor = -1;
        ASSERT_EQ(Apply(c, &exact, &substitute, &factor), 1) << c.a << " op " << c.b;
        EXPECT_EQ(exact, c.exact) << c.a << " op " << c.b;
        EXPECT_EQ(substitute, c.substitute) << c.a << " op " << c.b;
        // Relative tolerance of 1e-12 of the factor; every factor here is positive.
        EXPECT_NEAR(factor, c.factor, 1e-12 * c.factor) << c.a << " op " << c.b;
    }
}

// Failures come from operands without a dimension or table entry, results whose dimension has no
// table family, and exponents that are non-integral for the unit, NaN or huge. The outputs are not
// inspected on failure here.
TEST(QtyUnitOps, FailWithoutATableUnitOrADimension) {
    using enum Op;
    const UnitOpCase cases[] = {
        {Multiply, qtyUNoUnit, qtyUMetre, 0, 0, 0},
        {Multiply, qtyUMetre, qtyUNoUnit, 0, 0, 0},
        {Multiply, qtyUNotSet, qtyUMetre, 0, 0, 0},
        {Divide, kUnknown, qtyUSecond, 0, 0, 0},
        {Divide, qtyUMetre, kUnknown, 0, 0, 0},
        {Multiply, qtyUDegreeCelsius, qtyUMetre, 0, 0, 0}, // kelvin metre: not in the table
        {Multiply, qtyUDegreeFahrenheit, qtyUDegreeFahrenheit, 0, 0, 0},
        {Divide, qtyUSecond, qtyUKilogram, 0, 0, 0},
        {Power, qtyUMetre, 0.5, 0, 0, 0}, // no root of a plain length
        {Power, qtyUMetre, std::numbers::pi, 0, 0, 0},
        {Power, qtyUMetre, std::nan(""), 0, 0, 0},
        {Power, qtyUMetre, 1e6, 0, 0, 0},
        {Power, qtyUNoUnit, 2, 0, 0, 0},
    };
    for (const UnitOpCase& c : cases) {
        int exact = 0;
        int substitute = 0;
        double factor = 1;
        EXPECT_EQ(Apply(c, &exact, &substitute, &factor), 0) << c.a << " op " << c.b;
    }
}

// Each getter returns 1 and points `text` at the table's string. Passing a unit code to the
// item-type getter fails because the unit and item-type tables are separate.
TEST(QtyTexts, ReturnTableTextsAndLeaveOutputForUnknownCodes) {
    const char* text = nullptr;
    ASSERT_EQ(qtyGetUnitKey(qtyUMetre, &text), 1);
    EXPECT_STREQ(text, "qtyUMetre");
    ASSERT_EQ(qtyGetUnitAbbreviation(qtyUDegreeCelsius, &text), 1);
    EXPECT_STREQ(text, "degC");
    ASSERT_EQ(qtyGetUnitIdent(qtyUKnot, &text), 1);
    EXPECT_STREQ(text, "knot");
    ASSERT_EQ(qtyGetItemTypeKey(qtyIItemGeometry3D, &text), 1);
    EXPECT_STREQ(text, "qtyIItemGeometry3D");
    ASSERT_EQ(qtyGetItemTypeKey(qtyIBathymetry, &text), 1);
    EXPECT_STREQ(text, "qtyIBathymetry");

    const char* preset = "";
    text = preset;
    EXPECT_EQ(qtyGetUnitKey(kUnknown, &text), 0);
    EXPECT_EQ(qtyGetUnitAbbreviation(kUnknown, &text), 0);
    EXPECT_EQ(qtyGetUnitIdent(kUnknown, &text), 0);
    EXPECT_EQ(qtyGetItemTypeKey(qtyUMetre, &text), 0);
    // The pointer itself is compared, not the string, proving no failed getter replaced it.
    EXPECT_EQ(text, preset);
}

// A text maps to a table unit only when scale and offset both match. That is why "dm" (a length of
// no table scale) and "m since 2000-01-01" (a length with an origin) give 0. Surrounding spaces,
// plural names and both "m s-1" and "m/s" are accepted.
TEST(QtyTexts, UdunitsTextsNameTheTableUnitOfTheSameScaleAndOffset) {
    const struct {
        const char* text;
        int unit; // 0: none
    } cases[] = {
        {"m", qtyUMetre},           {"meters", qtyUMetre},  {" m s-1 ", qtyUMetrePerSecond},
        {"m/s", qtyUMetrePerSecond}, {"cm", qtyUCentimetre}, {"degC", qtyUDegreeCelsius},
        {"degree_Celsius", qtyUDegreeCelsius}, {"percent", qtyUPercent}, {"m3 s-1", qtyUCubicMetrePerSecond},
        {"K", qtyUKelvin}, {"kelvin", qtyUKelvin}, // not degrees Celsius: the offset differs
        {"dm", 0},       // a length of no table scale
        {"bananas", 0}, {"", 0}, {"m since 2000-01-01", 0},
    };
    for (const auto& c : cases) {
        // `unit` is preset to -1 so the test can check that a failed parse leaves it unchanged.
        int unit = -1;
        EXPECT_EQ(qtyUnitFromText(c.text, &unit), c.unit != 0 ? 1 : 0) << c.text;
        EXPECT_EQ(unit, c.unit != 0 ? c.unit : -1) << c.text;
    }
}

// Pins the numeric values of these codes and the udunits text behind some fixed unit codes. 999 is
// both the unit code NotSet and an item-type code.
TEST(QtyTables, FixedCodesKeepTheirMeaning) {
    EXPECT_EQ(qtyUNoUnit, 0);
    EXPECT_EQ(qtyUNotSet, 999);
    EXPECT_EQ(qtyIBathymetry, 100187);
    EXPECT_EQ(qtyIItemGeometry3D, 100188);
    const struct {
        int code;
        const char* udunits;
    } fixed[] = {{1000, "m"}, {1400, "s"}, {1401, "min"}, {1402, "h"}, {1403, "day"}};
    for (const auto& f : fixed) {
        const QtyUnitEntry* unit = qtyFindUnit(f.code);
        ASSERT_NE(unit, nullptr) << f.code;
        EXPECT_STREQ(unit->udunits, f.udunits);
    }
    for (int code : {0, 999})
        ASSERT_NE(qtyFindUnit(code), nullptr) << code;
    for (int code : {999, 100187, 100188})
        ASSERT_NE(qtyFindItemType(code), nullptr) << code;
}

// Every code and key must be unique, and each find function must return the address of that same
// table entry. Entries with an empty abbreviation are skipped, and an empty lookup finds nothing.
// The `codes` and `keys` sets are cleared and reused for the item-type table.
TEST(QtyTables, CodesAndTextsAreUniqueAndFoundAgain) {
    std::set<int> codes;
    std::set<std::string> keys;
    std::set<std::string> abbreviations;
    for (const QtyUnitEntry& unit : qtyUnitTable()) {
        EXPECT_TRUE(codes.insert(unit.code).second) << unit.code;
        EXPECT_TRUE(keys.insert(unit.key).second) << unit.key;
        EXPECT_EQ(qtyFindUnit(unit.code), &unit);
        EXPECT_EQ(qtyFindUnitByKey(unit.key), &unit);
        if (unit.abbreviation[0] != '\0') {
            EXPECT_TRUE(abbreviations.insert(unit.abbreviation).second) << unit.abbreviation;
            EXPECT_EQ(qtyFindUnitByAbbreviation(unit.abbreviation), &unit);
        }
    }
    codes.clear();
    keys.clear();
    for (const QtyItemTypeEntry& type : qtyItemTypeTable()) {
        EXPECT_TRUE(codes.insert(type.code).second) << type.code;
        EXPECT_TRUE(keys.insert(type.key).second) << type.key;
        EXPECT_EQ(qtyFindItemType(type.code), &type);
        EXPECT_EQ(qtyFindItemTypeByKey(type.key), &type);
        // Every item type's default unit must itself be in the unit table.
        EXPECT_NE(qtyFindUnit(type.defaultUnit), nullptr) << type.key;
    }
    EXPECT_EQ(qtyFindUnitByKey("qtyUNoSuchUnit"), nullptr);
    EXPECT_EQ(qtyFindUnitByAbbreviation(""), nullptr);
    EXPECT_EQ(qtyFindItemTypeByKey("qtyUMetre"), nullptr);
}

// Substitutes are the families' SI units, so each must be coherent: its
// definition in base units carries no factor and no offset.
TEST(QtyTables, FamilySIUnitsAreCoherent) {
    // Silences udunits' own error printing. ut_read_xml with nullptr reads the default database,
    // which the UDUNITS2_XML_PATH environment variable can redirect.
    ut_set_error_message_handler(ut_ignore);
    ut_system* system = ut_read_xml(nullptr);
    ASSERT_NE(system, nullptr);
    for (const QtyUnitEntry& unit : qtyUnitTable()) {
        // Only units that are their own family's SI unit, that is, the substitutes, are checked.
        if (unit.udunits[0] == '\0' || qtyFamilySIUnit(unit.code) != unit.code) continue;
        ut_unit* parsed = ut_parse(system, unit.udunits, UT_ASCII);
        ASSERT_NE(parsed, nullptr) << unit.udunits;
        char definition[128];
        // UT_DEFINITION writes the unit in base units. A leading digit would mean a scale factor,
        // and an '@' an offset origin, so the check accepts "1" or a text starting with a letter
        // and containing no '@'.
        ASSERT_GT(ut_format(parsed, definition, sizeof definition, UT_ASCII | UT_DEFINITION), 0);
        const std::string text = definition;
        EXPECT_TRUE(text == "1" || (std::isalpha(static_cast<unsigned char>(text[0])) &&
                                    text.find('@') == std::string::npos))
            << unit.key << ": " << text;
        ut_free(parsed);
    }
    ut_free_system(system);
    // The module's own database read, done earlier in this process, must have recorded no error.
    EXPECT_TRUE(qtyUnitDatabaseError().empty()) << qtyUnitDatabaseError();
}

// What a process sees when the unit database cannot be read: every
// conversion and unit operation fails, the identity still holds, and the error
// names the path.
bool DegradesWithoutDatabase() {
    // Set before this process makes any qty call, so the module reads its database from the bad
    // path. The final 1 overwrites any value already in the environment.
    setenv("UDUNITS2_XML_PATH", "/nonexistent/udunits2.xml", 1);
    double out = 5;
    int exact = 0;
    int substitute = 0;
    double factor = 1;
    // `out` must still hold 5, so the failed conversion wrote nothing.
    const bool failed = qtyConvertUnit(qtyUFoot, 1, qtyUMetre, &out) == 0 && out == 5 &&
                        qtyUnitsEqv(qtyUMetre, qtyUFoot) == 0 &&
                        qtyUnitMultiply(qtyUMetre, qtyUMetre, &exact, &substitute, &factor) == 0;
    // Equal codes need no database, so this identity still succeeds and writes 2.
    const bool identity = qtyConvertUnit(qtyUDay, 2, qtyUDay, &out) == 1 && out == 2;
    return failed && identity && qtyUnitDatabaseError().find("/nonexistent/") != std::string::npos;
}

// Runs in a fresh process, so the database is read there with the bad path.
TEST(QtyDatabase, MissingDatabaseFailsInsteadOfCrashing) {
    // The "threadsafe" style re-executes the test binary for the child instead of only forking, so
    // the child starts without a unit database already loaded. EXPECT_EXIT then requires exit code
    // 0, which only an all-true DegradesWithoutDatabase gives, and "" matches any stderr.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DegradesWithoutDatabase() ? 0 : 1), testing::ExitedWithCode(0), "");
}

} // namespace
