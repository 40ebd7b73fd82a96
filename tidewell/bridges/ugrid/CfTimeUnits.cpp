/*
 * Parses CF time-unit text of the form "<unit> since <date>" into a qty time unit code, that
 * unit's length in days and a reference date shifted to UTC, and tells whether a calendar name is
 * one of the standard ones. ParseCfTimeUnits matches the unit word on a lowercased copy, then
 * hands the untouched text after " since " to ParseDate. ParseDate walks that text with Digits and
 * Skip, which share one cursor that each advances only on success.
 */
#include "bridges/ugrid/CfTimeUnits.h"

#include "qty/QtyCodes.h"

#include <cctype>
#include <cstdlib>

namespace Vorn {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads digits at `at` into `value`; false without at least one or with more than `most`.
bool Digits(const std::string& s, std::size_t& at, int& value, std::size_t most) {
    std::size_t n = 0;
    value = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])) && n < most) {
        value = value * 10 + (s[at] - '0');
        ++at, ++n;
    }
    // The final check rejects a run longer than `most`: with most 4, "20231" stops after 2023,
    // sees another digit and fails instead of leaving the cursor mid-number.
    return n > 0 && !(at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])));
}

bool Skip(const std::string& s, std::size_t& at, char c) {
    if (at < s.size() && s[at] == c) return ++at, true;
    return false;
}

// The date of a CF time unit; a time zone shifts it to UTC.
bool ParseDate(const std::string& s, CQzDateTime& out) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    double fraction = 0.0;
    if (!Digits(s, at, year, 4) || !Skip(s, at, '-') || !Digits(s, at, month, 2) || !Skip(s, at, '-') ||
        !Digits(s, at, day, 2))
        return false;
    // A time is read only when a space or 'T' is followed by a digit, so text like "<date> UTC" or
    // "<date> +05" skips the time and reaches the zone parsing.
    if (at < s.size() && (s[at] == ' ' || s[at] == 'T') && at + 1 < s.size() &&
        std::isdigit(static_cast<unsigned char>(s[at + 1]))) {
        ++at;
        if (!Digits(s, at, hour, 2) || !Skip(s, at, ':') || !Digits(s, at, minute, 2)) return false;
        if (Skip(s, at, ':')) {
            if (!Digits(s, at, second, 2)) return false;
            if (at < s.size() && s[at] == '.') {
                const std::size_t start = at;
                ++at;
                while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
                // The substring keeps its leading '.', so ".25" converts to 0.25 of a second.
                fraction = std::strtod(s.substr(start, at - start).c_str(), nullptr);
            }
        }
    }
    while (at < s.size() && s[at] == ' ') ++at;
    double zoneMinutes = 0.0;
    if (at < s.size()) {
        const std::string zone = s.substr(at);
        if (zone == "Z" || zone == "UTC" || zone == "GMT") {
            at = s.size();
        } else if (s[at] == '+' || s[at] == '-') {
            const int sign = s[at] == '-' ? -1 : 1;
            ++at;
            int hours = 0, minutes = 0;
            const std::size_t start = at;
            if (!Digits(s, at, hours, 4)) return false;
            // Four digits with no colon are read as hhmm: "0530" is read as 530 and split into 5
            // hours 30 minutes.
            if (at - start == 4) minutes = hours % 100, hours /= 100;
            else if (Skip(s, at, ':') && !Digits(s, at, minutes, 2)) return false;
            if (hours > 14 || minutes > 59) return false;
            zoneMinutes = sign * (hours * 60.0 + minutes);
        }
        // Text that is neither Z/UTC/GMT nor a signed offset leaves the cursor in place, so it
        // fails here.
        if (at != s.size()) return false;
    }
    // A second of 60 is let through, and it is added as a fraction of a day below rather than
    // passed to the constructor.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    try {
        CQzDateTime date(year, month, day, hour, minute, 0);
        // The offset is subtracted to reach UTC: "+05:30" gives 330 minutes, which takes 330/1440
        // of a day off the date.
        out = CQzDateTime(static_cast<double>(date) + (second + fraction) / 86400.0 - zoneMinutes / 1440.0);
    } catch (...) {
        return false; // a day beyond the month's end
    }
    return true;
}

} // namespace

bool ParseCfTimeUnits(const std::string& text, CfTimeUnits& out) {
    const std::string lower = Lower(text);
    // Lowercasing keeps the length, so this index also fits the original text; 7 is the length of
    // " since ".
    const std::size_t since = lower.find(" since ");
    if (since == std::string::npos) return false;
    std::string unit = lower.substr(0, since);
    const std::size_t first = unit.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    unit = unit.substr(first);
    static const struct {
        const char* names[6];
        int code;
        double days;
    } kUnits[] = {
        {{"seconds", "second", "secs", "sec", "s", nullptr}, qtyUSecond, 1.0 / 86400.0},
        {{"minutes", "minute", "mins", "min", nullptr}, qtyUMinute, 1.0 / 1440.0},
        {{"hours", "hour", "hrs", "hr", "h", nullptr}, qtyUHour, 1.0 / 24.0},
        {{"days", "day", "d", nullptr}, qtyUDay, 1.0},
    };
    int code = 0;
    double days = 0.0;
    for (const auto& u : kUnits)
        for (const char* const* name = u.names; *name; ++name)
            if (unit == *name) code = u.code, days = u.days;
    if (code == 0) return false;
    std::string date = text.substr(since + 7);
    const std::size_t start = date.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    // Trims trailing spaces too, so ParseDate sees no padding on either side.
    date = date.substr(start, date.find_last_not_of(' ') - start + 1);
    CQzDateTime reference;
    if (!ParseDate(date, reference)) return false;
    out.unit = code;
    out.unitDays = days;
    out.reference = reference;
    return true;
}

bool IsStandardCalendar(const std::string& calendar) {
    const std::string c = Lower(calendar);
    // An empty calendar name counts as standard.
    return c.empty() || c == "standard" || c == "gregorian" || c == "proleptic_gregorian";
}

} // namespace Vorn
