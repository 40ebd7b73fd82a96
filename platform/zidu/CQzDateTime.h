// CQzDateTime and CQzDateTimeSpan: a point in time and a duration.
//
// A date's double value counts days since 1899-12-30 00:00 (fractional days,
// the OLE automation date); a span's double value is a number of days. Fields
// are read in the proleptic Gregorian calendar, UTC-like (no time zones, no
// leap seconds), after rounding the value to the nearest millisecond, so that
// 23:59:59.9996 reads as 00:00:00.000 of the next day, never as second 60.
//
// Values before the epoch are plain linear days: -1.25 is 1899-12-28 18:00.
// (OLE reads negative values with a positive fraction, -1.25 as 1899-12-29
// 06:00; that discontinuity is deliberately not copied, so that adding spans
// works the same on both sides of the epoch.)
//
// Fields are exact to the millisecond for years 1 to 9999. The getters clamp
// NaN to 0 and values beyond +-10,000,000 days (about year -25500 and 29300)
// to that limit.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

class TIDEWELL_EXPORT CQzDateTimeSpan {
public:
    CQzDateTimeSpan() = default;
    CQzDateTimeSpan(double days) : m_days(days) {}
    // days + hours/24 + minutes/1440 + seconds/86400; parts may be negative.
    CQzDateTimeSpan(long days, int hours, int minutes, int seconds);

    operator double() const { return m_days; }
    CQzDateTimeSpan& operator=(double days) {
        m_days = days;
        return *this;
    }

    double GetTotalDays() const { return m_days; }
    double GetTotalHours() const { return m_days * 24.0; }
    double GetTotalMinutes() const { return m_days * 1440.0; }
    double GetTotalSeconds() const { return m_days * 86400.0; }

    CQzDateTimeSpan operator+(const CQzDateTimeSpan& o) const { return CQzDateTimeSpan(m_days + o.m_days); }
    CQzDateTimeSpan operator-(const CQzDateTimeSpan& o) const { return CQzDateTimeSpan(m_days - o.m_days); }
    CQzDateTimeSpan operator*(double f) const { return CQzDateTimeSpan(m_days * f); }
    bool operator==(const CQzDateTimeSpan& o) const { return m_days == o.m_days; }
    bool operator<(const CQzDateTimeSpan& o) const { return m_days < o.m_days; }
    bool operator>(const CQzDateTimeSpan& o) const { return m_days > o.m_days; }

private:
    double m_days = 0.0;
};

class TIDEWELL_EXPORT CQzDateTime {
public:
    CQzDateTime() = default;
    CQzDateTime(double days) : m_days(days) {}
    // From calendar fields (month and day from 1); throws a CString for fields
    // out of range (year 1 to 9999, month 1 to 12, day within the month, ...).
    CQzDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int millisecond = 0);

    operator double() const { return m_days; }
    CQzDateTime& operator=(double days) {
        m_days = days;
        return *this;
    }

    // Parses "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DDTHH:MM:SS" (seconds may carry
    // a fraction of any length, rounded to the millisecond; "YYYY-MM-DD" alone
    // is midnight). Strict: fixed field widths, fields in range, no blanks or
    // other text around it, year 1 to 9999. Independent of the locale.
    // Returns false and leaves the date unchanged on bad text.
    bool ParseDateTime(const char* text);
    // strftime-style formatting, independent of the locale (English names):
    // %Y year (at least 4 digits), %y, %m, %d, %e, %H, %I, %M, %S, %p (AM/PM),
    // %j day of year, %a %A weekday, %b %B month, %w weekday 0 = Sunday,
    // %F = %Y-%m-%d, %T = %H:%M:%S, %%, and %L for the milliseconds ("000" to
    // "999"). Any other conversion is copied as it stands.
    CString Format(const char* pattern) const;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMilliSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday ... 7 = Saturday
    int GetDayOfYear() const; // 1 = 1 January

    CQzDateTime operator+(const CQzDateTimeSpan& s) const { return CQzDateTime(m_days + double(s)); }
    CQzDateTime operator-(const CQzDateTimeSpan& s) const { return CQzDateTime(m_days - double(s)); }
    CQzDateTimeSpan operator-(const CQzDateTime& o) const { return CQzDateTimeSpan(m_days - o.m_days); }
    CQzDateTime& operator+=(const CQzDateTimeSpan& s) {
        m_days += double(s);
        return *this;
    }
    bool operator==(const CQzDateTime& o) const { return m_days == o.m_days; }
    bool operator!=(const CQzDateTime& o) const { return m_days != o.m_days; }
    bool operator<(const CQzDateTime& o) const { return m_days < o.m_days; }
    bool operator>(const CQzDateTime& o) const { return m_days > o.m_days; }
    bool operator<=(const CQzDateTime& o) const { return m_days <= o.m_days; }
    bool operator>=(const CQzDateTime& o) const { return m_days >= o.m_days; }

private:
    double m_days = 0.0;
};
