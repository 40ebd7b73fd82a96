/*
 * Stores one item array as raw bytes, each value Width(dataType) bytes wide, and reads and writes
 * every element with memcpy, so there are no aligned or typed accesses. Double is the common
 * exchange type: Set narrows it to the element type, saturating integer types, and At widens it
 * back. Text and Unfaithful let callers show a value, or say why it would not survive that
 * narrowing. Fill converts its value once and copies those bytes into every element.
 */
#include "bridges/rvx/CRVXBuffer.h"

#include "foundation/VornVariant.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Vorn {

namespace {

template <typename T> void Store(unsigned char* p, int i, T v) {
    // The offset is scaled in size_t, so the multiplication is not done in int.
    std::memcpy(p + static_cast<std::size_t>(i) * sizeof(T), &v, sizeof(T));
}

// Doubles outside the target's range saturate instead of overflowing.
template <typename T> T Saturate(double v) {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    // Only NaN fails v == v, and it is stored as 0.
    if (!(v == v)) return T(0);
    // For int8, 300 becomes 127, -1000 becomes -128 and 3.7 becomes 3, since static_cast truncates
    // toward zero.
    return v <= lo ? std::numeric_limits<T>::lowest() : v >= hi ? std::numeric_limits<T>::max() : static_cast<T>(v);
}

} // namespace

CRVXBuffer::CRVXBuffer(int dataType, int count) {
    // An unknown type or a negative count leaves the buffer empty, so it converts to false.
    if (Width(dataType) == 0 || count < 0) return;
    m_dataType = dataType;
    m_count = count;
    // make_unique value-initializes the bytes, so they are zeroed. A count of 0 still allocates
    // one byte so that the buffer converts to true.
    m_bytes = std::make_unique<unsigned char[]>(Bytes() > 0 ? Bytes() : 1);
}

CRVXBuffer CRVXBuffer::Unfilled(int dataType, int count) {
    CRVXBuffer b;
    if (Width(dataType) == 0 || count < 0) return b;
    b.m_dataType = dataType;
    b.m_count = count;
    // make_unique_for_overwrite leaves the bytes indeterminate until the caller fills them.
    b.m_bytes = std::make_unique_for_overwrite<unsigned char[]>(b.Bytes() > 0 ? b.Bytes() : 1);
    return b;
}

int CRVXBuffer::Width(int dataType) {
    switch (dataType) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 1;
    case 4: return 4;
    case 5: return 4;
    case 6: return 2;
    case 7: return 2;
    default: return 0;
    }
}

bool CRVXBuffer::IntAt(int i, int& out) const {
    const double v = At(i);
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    // NaN fails both comparisons.
    if (!(v >= lo && v <= hi) || v != std::trunc(v)) return false;
    out = static_cast<int>(v);
    return true;
}

std::string CRVXBuffer::Text(double value, int dataType) {
    char text[32];
    // NaN prints alike whatever its sign and payload.
    if (std::isnan(value)) return "nan";
    // Float items print in float precision, so a stored 0.1f prints "0.1" rather than its widened
    // double digits.
    const auto end = dataType == 1 ? std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr
                                   : std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string CRVXBuffer::Unfaithful(double value, int dataType) {
    double lo = 0, hi = 0;
    const char* name = "";
    switch (dataType) {
    case 1:
        // Floats accept NaN and the infinities; only finite magnitudes above FLT_MAX are refused,
        // and doubles (the default case) accept anything.
        return std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()
                   ? "beyond the range of a float"
                   : "";
    case 3: lo = -128, hi = 127, name = "a byte"; break;
    case 4: lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max(), name = "an int"; break;
    case 5: lo = 0, hi = std::numeric_limits<std::uint32_t>::max(), name = "an unsigned int"; break;
    case 6: lo = -32768, hi = 32767, name = "a short"; break;
    case 7: lo = 0, hi = 65535, name = "an unsigned short"; break;
    default: return "";
    }
    // For a byte, 2.5 gives "not an integer" and 200 gives "beyond the range of a byte".
    if (value != std::trunc(value) || std::isnan(value)) return "not an integer";
    if (value < lo || value > hi) return std::string("beyond the range of ") + name;
    return "";
}

void CRVXBuffer::Set(int i, double value) {
    unsigned char* p = m_bytes.get();
    switch (m_dataType) {
    // Type 1 narrows to float and the integer types saturate; an unknown type writes nothing.
    case 1: Store(p, i, static_cast<float>(value)); break;
    case 2: Store(p, i, value); break;
    case 3: Store(p, i, Saturate<std::int8_t>(value)); break;
    case 4: Store(p, i, Saturate<std::int32_t>(value)); break;
    case 5: Store(p, i, Saturate<std::uint32_t>(value)); break;
    case 6: Store(p, i, Saturate<std::int16_t>(value)); break;
    case 7: Store(p, i, Saturate<std::uint16_t>(value)); break;
    default: break;
    }
}

void CRVXBuffer::Fill(const VornVariant& value) {
    // An empty or zero-count buffer is left untouched.
    if (!m_bytes || m_count == 0) return;
    double v = 0.0;
    switch (value.Type()) {
    case VornVariant::TypeInt:
    case VornVariant::TypeLong: v = static_cast<int>(value); break;
    case VornVariant::TypeFloat:
    case VornVariant::TypeDouble: v = static_cast<double>(value); break;
    case VornVariant::TypeString:
        // Floating types parse a decimal number, integer types an integer.
        v = (m_dataType == 1 || m_dataType == 2) ? static_cast<double>(value) : static_cast<int>(value);
        break;
    default: break;
    }
    // The conversion runs once, on element 0, and its bytes are copied to the rest, so for a short
    // buffer 40000 becomes 32767 in every element.
    Set(0, v);
    const std::size_t width = static_cast<std::size_t>(Width(m_dataType));
    for (int i = 1; i < m_count; ++i) std::memcpy(m_bytes.get() + i * width, m_bytes.get(), width);
}

} // namespace Vorn
