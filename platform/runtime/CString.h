// CString: the library's 8-bit text type, with printf-style formatting.
//
// Formatting and number parsing always use the C locale, so files and messages
// look the same whatever locale the process runs in.
#pragma once

#include "tidewell_export.h"

#include <compare>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class TIDEWELL_EXPORT CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(const char* text, std::size_t length) : m_text(text, length) {}
    CString(std::string text) : m_text(std::move(text)) {}
    CString(std::string_view text) : m_text(text) {}

    // Replaces the contents with printf-style formatted text (C locale).
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Appends printf-style formatted text (C locale).
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A new CString holding the formatted text.
    static CString Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static CString FormatV(const char* format, va_list args);
    // "1 element", "2 elements": the count and the noun, plural unless the
    // count is 1 (nouns whose plural adds an "s").
    static CString Counted(long long count, const char* noun);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    char operator[](int i) const { return m_text[static_cast<std::size_t>(i)]; }

    CString& operator+=(const CString& other) {
        m_text += other.m_text;
        return *this;
    }
    CString& operator+=(const char* other) {
        m_text += other ? other : "";
        return *this;
    }
    CString& operator+=(char c) {
        m_text += c;
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_text + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_text); }

    // Byte-wise comparison, case-sensitive.
    int Compare(const char* other) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.m_text <=> b.m_text;
    }

    // Numbers from text as atoi/atof read them (leading blanks, then the longest
    // number prefix; 0 when there is none), independent of the locale.
    static int ToInt(const char* text);
    static double ToDouble(const char* text);

private:
    std::string m_text;
};

template <> struct std::hash<CString> {
    std::size_t operator()(const CString& s) const noexcept { return std::hash<std::string>{}(s.str()); }
};
