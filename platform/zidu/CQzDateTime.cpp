/*
 * Converts between the day count held by CQzDateTime and calendar fields, using the std::chrono
 * civil calendar with 1899-12-30 as day zero. Reading goes through SplitValue, which clamps the
 * value, rounds it once to whole milliseconds and splits it by floor division into a day and a
 * millisecond of that day. Every getter and Format start from that split, so the fields they
 * report agree with each other. Writing goes the other way: the constructor or ParseDateTime
 * checks the fields, then ToValue builds the value. Neither formatting nor parsing depends on the
 * locale.
 */
#include "zidu/CQzDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

using namespace std::chrono;

constexpr std::int64_t kMsPerDay = 86'400'000;
// With this clamp, days * kMsPerDay stays below 8.64e14. That is inside int64 and inside the range
// where a double holds every whole millisecond exactly.
constexpr double kMaxAbsDays = 1e7; // keeps every field inside chrono's year range
// Day zero of the value: 0.0 is the midnight that starts this day, and 1.0 is the next midnight.
constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};

const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Rounds the quotient toward minus infinity, where C++ division truncates toward zero.
// FloorDiv(-1, 86'400'000) is -1, not 0, so a value just before the epoch falls on 1899-12-29. b
// must not be 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A date value split into its calendar day and the milliseconds into that day.
struct Split {
    sys_days day;
    year_month_day ymd;
    std::int64_t msOfDay; // 0 .. 86'399'999
};

// Example: -1.25 days is -108'000'000 ms. FloorDiv gives day -2 (1899-12-28), and msOfDay =
// -108'000'000 + 172'800'000 = 64'800'000, which reads as 18:00. Rounding before splitting is why
// a fraction just below midnight reads as the next day rather than as second 60.
Split SplitValue(double days) {
    // NaN reads as the epoch instead of reaching llround, whose result for NaN is unspecified.
    if (std::isnan(days)) days = 0.0;
    if (days > kMaxAbsDays) days = kMaxAbsDays;
    if (days < -kMaxAbsDays) days = -kMaxAbsDays;
    const auto ms = static_cast<std::int64_t>(std::llround(days * double(kMsPerDay)));
    const std::int64_t dayCount = FloorDiv(ms, kMsPerDay);
    const sys_days day = kEpoch + std::chrono::days{dayCount};
    // Floor division keeps this remainder in 0..86'399'999, including for negative values.
    return {day, year_month_day{day}, ms - dayCount * kMsPerDay};
}

// Days of the month, 0 for a month outside 1..12.
int DaysInMonth(int y, int m) {
    // month_day_last only yields a specified day for a valid month. Any other month gives 0, which
    // leaves the caller's day range 1..0 empty.
    if (m < 1 || m > 12) return 0;
    return static_cast<int>(
        unsigned{year_month_day_last{year{y}, month_day_last{month{static_cast<unsigned>(m)}}}.day()});
}

// Fields to a date value, one rounding only; the fields must be valid.
double ToValue(int y, int m, int d, std::int64_t msOfDay) {
    const sys_days day{year{y} / month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)}};
    const std::int64_t dayCount = (day - kEpoch).count();
    // Sums whole milliseconds in integers and divides once, so this division is the only rounding.
    // A msOfDay of 86'400'000 or more simply lands on the next day. Example: 1900-01-01 12:00 is
    // day 2 plus 43'200'000 ms, giving 216'000'000 / 86'400'000 = 2.5.
    return double(dayCount * kMsPerDay + msOfDay) / double(kMsPerDay);
}

// The bounds are inclusive. The thrown CString names the field, its value and the range.
void Check(int value, int lo, int hi, const char* field) {
    if (value < lo || value > hi)
        throw CString::Formatted("CQzDateTime: %s %d out of range %d to %d", field, value, lo, hi);
}

// Reads exactly `width` digits at `p`; false when one is not a digit.
bool Digits(const char*& p, int width, int& out) {
    int v = 0;
    // p advances past each digit read, so on success it points just after the field. A terminating
    // '\0' is not a digit, so short text stops here without reading past its end.
    for (int i = 0; i < width; ++i, ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    out = v;
    return true;
}

} // namespace

// The parts are summed as seconds before a single division, and a negative part subtracts.
// Example: (1, -12, 0, 0) gives 1 + (-43200 / 86400) = 0.5 days.
CQzDateTimeSpan::CQzDateTimeSpan(long days, int hours, int minutes, int seconds)
    : m_days(double(days) + (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0) {}

CQzDateTime::CQzDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
    // Fields are checked in this order, so the first bad one is the one reported. A bad month is
    // named as such rather than as a bad day.
    Check(year, 1, 9999, "year");
    Check(month, 1, 12, "month");
    Check(day, 1, DaysInMonth(year, month), "day");
    Check(hour, 0, 23, "hour");
    Check(minute, 0, 59, "minute");
    Check(second, 0, 59, "second");
    Check(millisecond, 0, 999, "millisecond");
    // Hours, minutes and seconds stay below 86'400 in int, and the widening to int64 happens
    // before the multiplication by 1000.
    const std::int64_t ms = ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + millisecond;
    m_days = ToValue(year, month, day, ms);
}

bool CQzDateTime::ParseDateTime(const char* text) {
    if (!text) return false;
    const char* p = text;
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The || chain stops at the first failing part, so each *p++ runs only after every earlier
    // character has matched. A '\0' fails the '-' or ':' test before anything past the text is
    // read.
    if (!Digits(p, 4, y) || *p++ != '-' || !Digits(p, 2, mo) || *p++ != '-' || !Digits(p, 2, d))
        return false;
    std::int64_t ms = 0;
    // Without a time part the text must end right after the date, and the value is midnight.
    if (*p == ' ' || *p == 'T') {
        ++p;
        if (!Digits(p, 2, h) || *p++ != ':' || !Digits(p, 2, mi) || *p++ != ':' || !Digits(p, 2, s))
            return false;
        if (*p == '.') {
            ++p;
            if (*p < '0' || *p > '9') return false;
            // Milliseconds from the first three digits, rounded half up by the fourth.
            int frac = 0, n = 0;
            // Example: ".12345" keeps 123 and its fourth digit '4' adds nothing, giving 123 ms.
            // ".9996" gives 999 + 1 = 1000 ms, which carries into the next second.
            for (; *p >= '0' && *p <= '9'; ++p, ++n) {
                if (n < 3) frac = frac * 10 + (*p - '0');
                else if (n == 3 && *p >= '5') ++frac;
            }
            // Pads short fractions to milliseconds: ".5" gives 500 and ".05" gives 50.
            for (; n < 3; ++n) frac *= 10;
            ms = frac;
        }
    }
    // Any trailing character, including a blank, rejects the text.
    if (*p != '\0') return false;
    // Fields read by Digits cannot be negative, so only the upper bounds and the zero year, month
    // and day need checking here.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    ms += ((h * 60 + mi) * 60 + s) * std::int64_t{1000};
    // Rounding may carry into the next day; year 10000 stays out of range.
    if (ms >= kMsPerDay && y == 9999 && mo == 12 && d == 31) return false;
    // m_days is assigned only here, after every check, so a false return leaves the date
    // unchanged.
    m_days = ToValue(y, mo, d, ms);
    return true;
}

CString CQzDateTime::Format(const char* pattern) const {
    CString out;
    if (!pattern) return out;
    // Every field below comes from this one split, so all of them describe the same rounded
    // instant.
    const Split sp = SplitValue(m_days);
    const int y = int(sp.ymd.year());
    const int mo = static_cast<int>(unsigned(sp.ymd.month()));
    const int d = static_cast<int>(unsigned(sp.ymd.day()));
    const int h = static_cast<int>(sp.msOfDay / 3'600'000);
    const int mi = static_cast<int>(sp.msOfDay / 60'000 % 60);
    const int s = static_cast<int>(sp.msOfDay / 1000 % 60);
    const int ms = static_cast<int>(sp.msOfDay % 1000);
    // c_encoding gives 0 for Sunday, which matches the order of kDayNames and the %w output.
    const int wd = static_cast<int>(weekday{sp.day}.c_encoding());
    const int yd = static_cast<int>((sp.day - sys_days{sp.ymd.year() / January / 1}).count()) + 1;
    for (const char* p = pattern; *p; ++p) {
        // A lone '%' at the very end of the pattern is copied as text.
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'Y': out.AppendFormat("%04d", y); break;
        // Adding 100 keeps the result non-negative for years before 1. Example: year -5 gives (-5
        // + 100) % 100 = 95.
        case 'y': out.AppendFormat("%02d", (y % 100 + 100) % 100); break;
        case 'm': out.AppendFormat("%02d", mo); break;
        case 'd': out.AppendFormat("%02d", d); break;
        case 'e': out.AppendFormat("%2d", d); break;
        case 'H': out.AppendFormat("%02d", h); break;
        // Maps hour 0 to 12 and hour 13 to 1. Example: (0 + 11) % 12 + 1 = 12.
        case 'I': out.AppendFormat("%02d", (h + 11) % 12 + 1); break;
        case 'M': out.AppendFormat("%02d", mi); break;
        case 'S': out.AppendFormat("%02d", s); break;
        case 'L': out.AppendFormat("%03d", ms); break;
        case 'p': out += h < 12 ? "AM" : "PM"; break;
        case 'j': out.AppendFormat("%03d", yd); break;
        case 'a': out.AppendFormat("%.3s", kDayNames[wd]); break;
        case 'A': out += kDayNames[wd]; break;
        case 'b': out.AppendFormat("%.3s", kMonthNames[mo - 1]); break;
        case 'B': out += kMonthNames[mo - 1]; break;
        case 'w': out.AppendFormat("%d", wd); break;
        case 'F': out.AppendFormat("%04d-%02d-%02d", y, mo, d); break;
        case 'T': out.AppendFormat("%02d:%02d:%02d", h, mi, s); break;
        case '%': out += '%'; break;
        // An unknown conversion is copied with its '%', so "%Q" stays "%Q".
        default:
            out += '%';
            out += *p;
        }
    }
    return out;
}

// Each getter splits the value again. Reading many fields costs one split each, whereas Format
// needs only one split in all.
int CQzDateTime::GetYear() const { return int(SplitValue(m_days).ymd.year()); }
int CQzDateTime::GetMonth() const { return static_cast<int>(unsigned(SplitValue(m_days).ymd.month())); }
int CQzDateTime::GetDay() const { return static_cast<int>(unsigned(SplitValue(m_days).ymd.day())); }
int CQzDateTime::GetHour() const { return static_cast<int>(SplitValue(m_days).msOfDay / 3'600'000); }
int CQzDateTime::GetMinute() const { return static_cast<int>(SplitValue(m_days).msOfDay / 60'000 % 60); }
int CQzDateTime::GetSecond() const { return static_cast<int>(SplitValue(m_days).msOfDay / 1000 % 60); }
int CQzDateTime::GetMilliSecond() const { return static_cast<int>(SplitValue(m_days).msOfDay % 1000); }

int CQzDateTime::GetDayOfWeek() const {
    // Adding 1 turns c_encoding's 0 = Sunday into 1 = Sunday through 7 = Saturday.
    return static_cast<int>(weekday{SplitValue(m_days).day}.c_encoding()) + 1;
}

int CQzDateTime::GetDayOfYear() const {
    const Split sp = SplitValue(m_days);
    // Days since 1 January of the value's own year, plus one. Example: 1900-03-01 gives 31 + 28 +
    // 1 = 60, because 1900 is not a Gregorian leap year.
    return static_cast<int>((sp.day - sys_days{sp.ymd.year() / January / 1}).count()) + 1;
}
