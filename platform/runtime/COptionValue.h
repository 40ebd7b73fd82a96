// COptionValue: the value of a named bridge option: empty, an int, a double or a text.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

#include <variant>

class TIDEWELL_EXPORT COptionValue {
public:
    enum class EKind { Empty, Int, Double, Text };

    COptionValue() = default;
    COptionValue(int v) : m_value(v) {}
    COptionValue(double v) : m_value(v) {}
    COptionValue(const char* v) : m_value(CString(v)) {}
    COptionValue(const CString& v) : m_value(v) {}

    EKind Kind() const { return static_cast<EKind>(m_value.index()); }
    bool IsEmpty() const { return Kind() == EKind::Empty; }

    // Conversions as the automation variant makes them: numbers convert to each
    // other (a double is truncated toward zero), text is parsed, empty gives 0.
    int ToInt() const;
    double ToDouble() const;
    // Numbers in their "%d" / "%g" form, text as it is, empty as empty text.
    CString ToString() const;

    friend bool operator==(const COptionValue&, const COptionValue&) = default;

private:
    std::variant<std::monostate, int, double, CString> m_value;
};
