/*
 * Checks that COptionValue reports the kind it was built from, converts every kind to int, double
 * and text, and compares kind as well as value.
 */
#include "runtime/COptionValue.h"

#include <gtest/gtest.h>

TEST(COptionValue, ConvertsBetweenItsKinds) {
    struct Case {
        COptionValue value;
        COptionValue::EKind kind;
        int asInt;
        double asDouble;
        const char* asText;
    };
    const Case cases[] = {
        {COptionValue(), COptionValue::EKind::Empty, 0, 0.0, ""},
        {COptionValue(7), COptionValue::EKind::Int, 7, 7.0, "7"},
        {COptionValue(-2.75), COptionValue::EKind::Double, -2, -2.75, "-2.75"},
        {COptionValue("12.5"), COptionValue::EKind::Text, 12, 12.5, "12.5"},
        {COptionValue(1e300), COptionValue::EKind::Double, 0, 1e300, "1e+300"},
    };
    // The -2.75 row expects ToInt to truncate toward zero, and the 1e300 row expects 0 once the
    // double exceeds the int range.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.Kind(), c.kind);
        EXPECT_EQ(c.value.ToInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.ToDouble(), c.asDouble);
        EXPECT_STREQ(c.value.ToString(), c.asText);
    }
    EXPECT_EQ(COptionValue(3), COptionValue(3));
    EXPECT_FALSE(COptionValue(3) == COptionValue(3.0));
}
