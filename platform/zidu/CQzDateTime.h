// CQzDateTime and CQzDateTimeSpan: a point in time and a duration.
//
// A date's double value counts days since 1899-12-30 00:00 (fractional days);
// a span's double value is a number of days. Fields are read in the proleptic
// Gregorian calendar, rounded to the millisecond.
#pragma once

#include "runtime/CString.h"

class CQzDateTimeSpan {
public:
    CQzDateTimeSpan() = default;
    CQzDateTimeSpan(double days) : m_days(days) {}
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

class CQzDateTime {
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

    // Parses "YYYY-MM-DD HH:MM:SS" (seconds may carry a fraction; "YYYY-MM-DD"
    // alone is midnight). Returns false and leaves the date unchanged on bad text.
    bool ParseDateTime(const char* text);
    // strftime-style formatting (%Y %m %d %H %M %S %j %y %b %B %a %A %p %% ...),
    // plus %L for the milliseconds ("000" to "999"); C locale.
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
