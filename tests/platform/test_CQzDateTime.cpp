/*
 * Tests CQzDateTime, a date held as a double counting days from 1899-12-30, with the time of day
 * as the fraction. The tests compare it with hand-picked values and with glibc's timegm over fixed
 * and random dates. They cover conversion from fields to the double and back, getters rounding to
 * the whole millisecond, constructors throwing a CString that names any bad field, and
 * ParseDateTime accepting only fixed ISO-like forms while keeping the old value on failure. Format
 * is checked per conversion, parsing and formatting are checked under a German locale, and
 * CQzDateTimeSpan arithmetic is checked across the zero day.
 */
#include "zidu/CQzDateTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Calendar fields as the constructor takes them: months and days count from 1, and ms runs from 0
// to 999.
struct Fields {
    int y, mo, d, h, mi, s, ms;
};

// SCOPED_TRACE attaches what to every failure raised inside this call, so a wrong field names the
// case it came from.
void ExpectFields(const CQzDateTime& t, const Fields& f, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(t.GetYear(), f.y);
    EXPECT_EQ(t.GetMonth(), f.mo);
    EXPECT_EQ(t.GetDay(), f.d);
    EXPECT_EQ(t.GetHour(), f.h);
    EXPECT_EQ(t.GetMinute(), f.mi);
    EXPECT_EQ(t.GetSecond(), f.s);
    EXPECT_EQ(t.GetMilliSecond(), f.ms);
}

CQzDateTime Make(const Fields& f) { return CQzDateTime(f.y, f.mo, f.d, f.h, f.mi, f.s, f.ms); }

// The date value computed independently, through glibc's timegm (1970-01-01 is
// day 25569), correctly rounded.
double OracleValue(const Fields& f, std::tm* normalized = nullptr) {
    // The zero-initialized tm leaves tm_isdst at 0, and timegm reads the fields as UTC, so no
    // time-zone shift enters; it also normalizes tm in place and fills tm_wday and tm_yday for the
    // caller.
    std::tm tm{};
    tm.tm_year = f.y - 1900;
    tm.tm_mon = f.mo - 1;
    tm.tm_mday = f.d;
    tm.tm_hour = f.h;
    tm.tm_min = f.mi;
    tm.tm_sec = f.s;
    const std::int64_t secs = timegm(&tm);
    if (normalized) *normalized = tm;
    // Whole milliseconds are counted in 64-bit integers, so the single division below is the only
    // rounding; 1970-01-01 00:00:00.000 gives 25569 * 86,400,000 ms, which divides back to exactly
    // 25569.0.
    const std::int64_t ms = secs * 1000 + f.ms + std::int64_t{25569} * 86'400'000;
    return double(ms) / 86'400'000.0;
}

// Gregorian rule: 1900 is divisible by 100 but not by 400, so its February has 28 days, while 2000
// and 2024 have 29.
int DaysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

TEST(CQzDateTime, KnownValuesBothWays) {
    const struct {
        Fields f;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{1900, 3, 1, 0, 0, 0, 0}, 61.0}, // 1900 is no leap year
        {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
        {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
        {{1899, 12, 28, 18, 0, 0, 0}, -1.25}, // linear before the epoch
        {{1, 1, 1, 0, 0, 0, 0}, -693593.0},
        {{9999, 12, 31, 0, 0, 0, 0}, 2958465.0},
    };
    // Each pair is checked both ways: fields through the constructor to the double, and the double
    // through the getters back to fields.
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.value);
        EXPECT_EQ(double(Make(c.f)), c.value) << what;
        ExpectFields(CQzDateTime(c.value), c.f, what);
    }
}

TEST(CQzDateTime, FieldsRoundTripAgainstTimegm) {
    // Fixed edge cases come first: both ends of the range, leap days, a millisecond on either side
    // of the zero day, and 1582-10-10, which must count like any other day, as timegm counts it.
    std::vector<Fields> dates = {
        {1, 1, 1, 0, 0, 0, 0},         {9999, 12, 31, 23, 59, 59, 999}, {2000, 2, 29, 12, 0, 0, 1},
        {2024, 2, 29, 23, 59, 59, 999}, {1600, 2, 29, 0, 0, 0, 0},       {4, 2, 29, 6, 30, 0, 500},
        {1899, 12, 29, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 1},     {1582, 10, 10, 0, 0, 0, 0},
    };
    // A fixed seed draws the same 100,000 dates on every run, so any failure reproduces.
    std::mt19937_64 rng(20240229);
    for (int i = 0; i < 100000; ++i) {
        Fields f;
        f.y = int(rng() % 9999) + 1;
        f.mo = int(rng() % 12) + 1;
        // The day is drawn within DaysIn for its year and month, so every random date is valid and
        // the constructor does not throw here.
        f.d = int(rng() % unsigned(DaysIn(f.y, f.mo))) + 1;
        f.h = int(rng() % 24);
        f.mi = int(rng() % 60);
        f.s = int(rng() % 60);
        f.ms = int(rng() % 1000);
        dates.push_back(f);
    }
    // ASSERT rather than EXPECT ends the test at the first bad date instead of reporting thousands
    // of failures from one fault.
    for (const Fields& f : dates) {
        std::tm tm;
        const double expected = OracleValue(f, &tm);
        const CQzDateTime t = Make(f);
        const std::string what = CString::Formatted("%04d-%02d-%02d %02d:%02d:%02d.%03d", f.y, f.mo,
                                                    f.d, f.h, f.mi, f.s, f.ms).str();
        // The values must be bit-identical, not merely close, so the constructor has to round the
        // same millisecond count as OracleValue does.
        ASSERT_EQ(double(t), expected) << what;
        const CQzDateTime back{double(t)};
        ASSERT_TRUE(back.GetYear() == f.y && back.GetMonth() == f.mo && back.GetDay() == f.d &&
                    back.GetHour() == f.h && back.GetMinute() == f.mi &&
                    back.GetSecond() == f.s && back.GetMilliSecond() == f.ms)
            << what << " read back as " << back.Format("%Y-%m-%d %H:%M:%S.%L").str();
        // tm counts weekdays from Sunday as 0 and year days from 0, so the getters are expected
        // one higher: Sunday is 1 and January 1 is day 1.
        ASSERT_EQ(back.GetDayOfWeek(), tm.tm_wday + 1) << what;
        ASSERT_EQ(back.GetDayOfYear(), tm.tm_yday + 1) << what;
        CQzDateTime parsed;
        // %L writes the milliseconds, so the T-separated text holds every field and must parse
        // back to the same double.
        ASSERT_TRUE(parsed.ParseDateTime(back.Format("%Y-%m-%dT%H:%M:%S.%L"))) << what;
        ASSERT_EQ(double(parsed), expected) << what;
    }
}

TEST(CQzDateTime, GettersRoundToTheMillisecond) {
    // One millisecond as a fraction of a day; the cases place values between two milliseconds to
    // check which one the getters pick.
    const double msDay = 1.0 / 86'400'000.0;
    const double march1 = double(CQzDateTime(2024, 3, 1));
    const struct {
        double value;
        Fields f;
    } cases[] = {
        {march1 - 0.4 * msDay, {2024, 3, 1, 0, 0, 0, 0}},        // never second 60
        {march1 - 0.6 * msDay, {2024, 2, 29, 23, 59, 59, 999}},
        {march1 + 0.6 * msDay, {2024, 3, 1, 0, 0, 0, 1}},
        {-10 * msDay, {1899, 12, 29, 23, 59, 59, 990}},
        {-0.4 * msDay, {1899, 12, 30, 0, 0, 0, 0}},
        {2958465.0 + 86'399'999.4 * msDay, {9999, 12, 31, 23, 59, 59, 999}},
    };
    // 0.4 ms before March 1 rounds up to midnight, not to a second 60, and 0.6 ms before rounds
    // down to 23:59:59.999 on the leap day; -10 ms reads as 990 ms on the day before, so negative
    // values run straight back in time.
    for (const auto& c : cases) ExpectFields(CQzDateTime(c.value), c.f, std::to_string(c.value));
}

// NaN reads as year 1899, and infinite or larger values give the same year as 1e7 or -1e7; in
// every case the day of year stays at least 1 and Format still returns text.
TEST(CQzDateTime, GettersOnValuesOutsideTheCalendarStayDefined) {
    EXPECT_EQ(CQzDateTime(std::numeric_limits<double>::quiet_NaN()).GetYear(), 1899);
    for (double v : {1e300, -1e300, std::numeric_limits<double>::infinity(), -1e7 - 1, 1e7 + 1}) {
        const CQzDateTime t(v);
        EXPECT_EQ(t.GetYear(), CQzDateTime(v > 0 ? 1e7 : -1e7).GetYear()) << v;
        EXPECT_GE(t.GetDayOfYear(), 1) << v;
        EXPECT_FALSE(t.Format("%F %T %a %b").IsEmpty()) << v;
    }
}

TEST(CQzDateTime, ConstructorRejectsFieldsOutOfRange) {
    const struct {
        Fields f;
        const char* field;
    } cases[] = {
        {{0, 1, 1, 0, 0, 0, 0}, "year"},       {{10000, 1, 1, 0, 0, 0, 0}, "year"},
        {{2024, 0, 1, 0, 0, 0, 0}, "month"},   {{2024, 13, 1, 0, 0, 0, 0}, "month"},
        {{2024, 1, 0, 0, 0, 0, 0}, "day"},     {{1900, 2, 29, 0, 0, 0, 0}, "day"},
        {{2023, 2, 29, 0, 0, 0, 0}, "day"},    {{2024, 2, 30, 0, 0, 0, 0}, "day"},
        {{2024, 4, 31, 0, 0, 0, 0}, "day"},    {{2024, 1, 1, 24, 0, 0, 0}, "hour"},
        {{2024, 1, 1, -1, 0, 0, 0}, "hour"},   {{2024, 1, 1, 0, 60, 0, 0}, "minute"},
        {{2024, 1, 1, 0, 0, 60, 0}, "second"}, {{2024, 1, 1, 0, 0, 0, 1000}, "millisecond"},
        {{2024, 1, 1, 0, 0, 0, -1}, "millisecond"},
    };
    // Each bad field must throw a CString containing that field's name; 1900-02-29 fails because
    // 1900 is no leap year, while 2000-02-29 below must be accepted.
    for (const auto& c : cases) {
        try {
            Make(c.f);
            // Reached only when Make did not throw; a thrown type other than CString escapes the
            // catch and fails the test as well.
            ADD_FAILURE() << "no throw for bad " << c.field;
        } catch (const CString& message) {
            EXPECT_NE(message.str().find(c.field), std::string::npos) << message.str();
        }
    }
    EXPECT_NO_THROW(CQzDateTime(2000, 2, 29));
}

TEST(CQzDateTime, ParseAcceptsTheDocumentedForms) {
    const struct {
        const char* text;
        Fields f;
    } cases[] = {
        {"2024-02-29 13:45:07", {2024, 2, 29, 13, 45, 7, 0}},
        {"2024-02-29T13:45:07.25", {2024, 2, 29, 13, 45, 7, 250}},
        {"2024-02-29", {2024, 2, 29, 0, 0, 0, 0}},
        {"0001-01-01", {1, 1, 1, 0, 0, 0, 0}},
        {"9999-12-31 23:59:59.999", {9999, 12, 31, 23, 59, 59, 999}},
        {"2024-01-01 00:00:00.1234", {2024, 1, 1, 0, 0, 0, 123}},
        {"2024-01-01 00:00:00.1235", {2024, 1, 1, 0, 0, 0, 124}},
        {"2024-01-01 00:00:00.0009999999999999999999", {2024, 1, 1, 0, 0, 0, 1}},
        {"2023-12-31 23:59:59.9996", {2024, 1, 1, 0, 0, 0, 0}}, // rounding carries over
    };
    // A date may stand alone or be joined to the time by a space or a T; a fraction of any length
    // rounds to the nearest millisecond, so .1234 gives 123, .1235 gives 124, and .9996 in the
    // last second of 2023 carries into 2024.
    for (const auto& c : cases) {
        CQzDateTime t;
        ASSERT_TRUE(t.ParseDateTime(c.text)) << c.text;
        ExpectFields(t, c.f, c.text);
    }
}

TEST(CQzDateTime, ParseRejectsBadTextAndKeepsTheValue) {
    const char* bad[] = {
        nullptr,
        "",
        "2024-2-29",
        "24-02-29",
        "2024-02-30",
        "2023-02-29",
        "1900-02-29",
        "0000-01-01",
        "2024-13-01",
        "2024-00-10",
        "2024-01-01 24:00:00",
        "2024-01-01 23:60:00",
        "2024-01-01 23:59:60",
        "2024-01-01 12:00",
        "2024-01-01 12:00:00.",
        "2024-01-01 12:00:00x",
        "2024-01-01 12:00:00.5 ",
        "2024-01-01 ",
        " 2024-01-01",
        "2024-01-01  12:00:00",
        "2024-01-01t12:00:00",
        "2024/01/01",
        "2024-01-01 12:00:00,5",
        "+024-01-01",
        "2024-01-01 1:00:00",
        "9999-12-31 23:59:59.9995", // rounds into year 10000
        "10000-01-01",
    };
    // Each case starts from 123.456, so the second check shows a rejected text, including null,
    // leaves the earlier value in place.
    for (const char* text : bad) {
        CQzDateTime t(123.456);
        EXPECT_FALSE(t.ParseDateTime(text)) << (text ? text : "(null)");
        EXPECT_EQ(double(t), 123.456) << (text ? text : "(null)");
    }
}

TEST(CQzDateTime, FormatConversions) {
    const CQzDateTime tuesday(2024, 3, 5, 14, 7, 9, 45);
    const struct {
        CQzDateTime t;
        const char* pattern;
        const char* expected;
    } cases[] = {
        {tuesday, "%Y-%m-%d %H:%M:%S.%L", "2024-03-05 14:07:09.045"},
        {tuesday, "%y %j %b %B %a %A %p %I %w", "24 065 Mar March Tue Tuesday PM 02 2"},
        {tuesday, "%F|%T|%e", "2024-03-05|14:07:09| 5"},
        {tuesday, "100%% %q %", "100% %q %"},
        {tuesday, "", ""},
        {CQzDateTime(2024, 12, 31), "%j %I %p", "366 12 AM"},
        {CQzDateTime(2023, 6, 4, 12), "%a %I %p", "Sun 12 PM"},
        {CQzDateTime(5, 1, 1), "%Y %y", "0005 05"},
        {CQzDateTime(-1.25), "%F %T", "1899-12-28 18:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.t.Format(c.pattern).str(), c.expected) << c.pattern;
    // A null pattern gives empty text instead of failing.
    EXPECT_TRUE(tuesday.Format(nullptr).IsEmpty());
}

// Sets a German locale for the process while alive, generating one with
// localedef into a temporary directory when none is installed.
class GermanLocale {
public:
    // The first name setlocale accepts ends the search, with m_dir left empty, so the destructor
    // does not touch LOCPATH.
    GermanLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
            if ((m_active = std::setlocale(LC_ALL, name) != nullptr)) return;
        // mkdtemp replaces the X's in place, so dir then holds the path of the new directory; if
        // it fails, the locale stays inactive and the test skips.
        char dir[] = "/tmp/tw_locale_XXXXXX";
        if (!mkdtemp(dir)) return;
        m_dir = dir;
        const std::string cmd =
            "localedef -i de_DE -f UTF-8 " + m_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        // A non-zero exit, including a missing localedef, leaves m_active false.
        if (std::system(cmd.c_str()) != 0) return;
        // LOCPATH must be set before setlocale, so glibc looks for the locale just generated in
        // m_dir.
        setenv("LOCPATH", m_dir.c_str(), 1);
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Restores the C locale for the tests that follow in the process, and removes LOCPATH and the
    // directory only when this object created them.
    ~GermanLocale() {
        std::setlocale(LC_ALL, "C");
        if (!m_dir.empty()) {
            unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    // Copying is deleted so the directory is removed by one object only.
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    std::string m_dir;
};

TEST(CQzDateTime, ParseAndFormatIgnoreTheLocale) {
    GermanLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no non-C locale available";
    // Confirms that CString's own number formatting stays in C style under this locale before the
    // checks below rely on it.
    ASSERT_EQ(CString::Formatted("%.1f", 0.5).str(), "0.5") << "C-locale formatting expected";
    CQzDateTime t;
    ASSERT_TRUE(t.ParseDateTime("2024-03-05 14:07:09.5"));
    EXPECT_EQ(t.GetMilliSecond(), 500);
    // A decimal comma is refused even under a locale that writes one.
    EXPECT_FALSE(CQzDateTime().ParseDateTime("2024-03-05 14:07:09,5"));
    // Day names, month names and AM/PM stay English, and %L gives the 500 ms parsed above.
    EXPECT_EQ(t.Format("%a %A %b %B %p %L").str(), "Tue Tuesday Mar March PM 500");
}

TEST(CQzDateTimeSpan, PartsAndArithmeticAcrossTheEpoch) {
    EXPECT_DOUBLE_EQ(double(CQzDateTimeSpan(1, 12, 0, 0)), 1.5);
    EXPECT_DOUBLE_EQ(CQzDateTimeSpan(0, 0, 0, 90).GetTotalSeconds(), 90.0);
    // Negative parts subtract: 2 days minus 1 hour plus 30 minutes.
    EXPECT_DOUBLE_EQ(double(CQzDateTimeSpan(2, -1, 30, 0)), 2.0 - 1.0 / 24 + 30.0 / 1440);
    EXPECT_DOUBLE_EQ(double(CQzDateTimeSpan(-3, 0, 0, 0)), -3.0);
    // Subtracting half a day from 06:00 on the epoch day lands on the evening
    // before; with OLE's negative-value reading it would be 1899-12-29 06:00.
    const CQzDateTime t = CQzDateTime(1899, 12, 30, 6) - CQzDateTimeSpan(0, 12, 0, 0);
    ExpectFields(t, {1899, 12, 29, 18, 0, 0, 0}, "epoch - 12h");
    // Subtracting two dates gives a span in days; from February 28 to March 1 across the 2024 leap
    // day this is 2.0.
    EXPECT_DOUBLE_EQ(double(CQzDateTime(2024, 3, 1) - CQzDateTime(2024, 2, 28)), 2.0);
    CQzDateTime u(2024, 2, 28, 23);
    // Two hours from 23:00 on February 28 cross midnight into the leap day.
    u += CQzDateTimeSpan(0, 2, 0, 0);
    ExpectFields(u, {2024, 2, 29, 1, 0, 0, 0}, "leap day");
}

} // namespace
