/*
 * Converts the stored variant by switching on its kind. Each case reads the alternative that
 * Kind() names, and Empty falls through to the zero or empty result.
 */
#include "runtime/COptionValue.h"

#include <cmath>
#include <limits>

int COptionValue::ToInt() const {
    switch (Kind()) {
    case EKind::Int: return std::get<int>(m_value);
    case EKind::Double: {
        // Truncated, then range-checked: 2.9 gives 2 and -2.9 gives -2, while 3e9 and NaN fail the
        // check and give 0.
        const double d = std::trunc(std::get<double>(m_value));
        if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())) return 0;
        return static_cast<int>(d);
    }
    case EKind::Text: return CString::ToInt(std::get<CString>(m_value));
    case EKind::Empty: break;
    }
    return 0;
}

double COptionValue::ToDouble() const {
    switch (Kind()) {
    case EKind::Int: return std::get<int>(m_value);
    case EKind::Double: return std::get<double>(m_value);
    case EKind::Text: return CString::ToDouble(std::get<CString>(m_value));
    case EKind::Empty: break;
    }
    return 0.0;
}

CString COptionValue::ToString() const {
    switch (Kind()) {
    case EKind::Int: return CString::Formatted("%d", std::get<int>(m_value));
    // %g keeps six significant digits, so 1234567.0 shows as 1.23457e+06.
    case EKind::Double: return CString::Formatted("%g", std::get<double>(m_value));
    case EKind::Text: return std::get<CString>(m_value);
    case EKind::Empty: break;
    }
    return CString();
}
