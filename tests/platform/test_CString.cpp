/*
 * Tests CString: printf-style formatting that grows past a small buffer, concatenation, byte-order
 * comparison, atoi/atof-like number parsing, and number formatting and parsing that ignore the
 * process locale.
 */
#include "runtime/CString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(CString, FormatsLikePrintfAndGrowsPastSmallBuffer) {
    CString s;
    s.Format("%d|%s|%g|%ld", -3, "ab", 0.5, 1234567890123L);
    EXPECT_STREQ(s, "-3|ab|0.5|1234567890123");

    // A 1000-character argument makes the result longer than a small fixed buffer; the length is
    // 1000 plus the two brackets, and AppendFormat adds after them.
    const std::string longText(1000, 'x');
    s.Format("<%s>", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1002);
    s.AppendFormat("%03d", 7);
    EXPECT_EQ(s.str().substr(1000), "x>007");

    // Counted adds an s for every count except 1, including 0 and negative counts.
    EXPECT_EQ(CString::Counted(1, "element"), "1 element");
    EXPECT_EQ(CString::Counted(0, "element"), "0 elements");
    EXPECT_EQ(CString::Counted(-1, "node id"), "-1 node ids");
}

TEST(CString, ConcatenatesAndCompares) {
    CString a("Option ");
    const CString b = a + "FileType" + CString(" not defined");
    EXPECT_EQ(b, "Option FileType not defined");
    EXPECT_LT(CString("A"), CString("a")); // byte order, case-sensitive
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(CString, ParsesNumbersLikeAtoiAndAtof) {
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
    };
    // Parsing stops at the first invalid character, so 1e3 reads as int 1 but as double 1000, and
    // an int overflow gives 2147483647.
    const Case cases[] = {
        {"42", 42, 42.0},      {"  -7.5xyz", -7, -7.5}, {"1e3", 1, 1000.0},
        {"abc", 0, 0.0},       {"", 0, 0.0},            {"99999999999", 2147483647, 99999999999.0},
        {"+3.25", 3, 3.25},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CString::ToInt(c.text), c.asInt) << c.text;
        EXPECT_DOUBLE_EQ(CString::ToDouble(c.text), c.asDouble) << c.text;
    }
}

// Number texts must not follow the process locale (a decimal comma would
// corrupt files and messages).
TEST(CString, NumbersIgnoreTheProcessLocale) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    for (const char* l : locales)
        if (std::setlocale(LC_ALL, l)) {
            chosen = l;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_STREQ(CString::Formatted("%g", 2.5), "2.5");
    EXPECT_DOUBLE_EQ(CString::ToDouble("2.5"), 2.5);
    // EXPECT failures do not return early, so this restore runs for later tests even when a check
    // above fails.
    std::setlocale(LC_ALL, "C");
}
