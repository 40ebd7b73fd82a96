// CRVXBuffer: the values of one item array in the item's element type (Strata
// data types 1 float, 2 double, 3 byte, 4 int, 5 unsigned int, 6 short,
// 7 unsigned short). Move-only; the holder owns the values.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "bridges/rvx/CRVXBuffer.h is internal to Tidewell; include its public headers only"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace Vorn {

class VornVariant;

class CRVXBuffer {
public:
    CRVXBuffer() = default;
    // `count` zeroed values of `dataType`; empty for an unknown type or a
    // negative count.
    CRVXBuffer(int dataType, int count);
    // The same with the values left unset, for a caller that fills them all
    // at once (and drops the buffer when it cannot).
    static CRVXBuffer Unfilled(int dataType, int count);
    CRVXBuffer(CRVXBuffer&&) noexcept = default;
    CRVXBuffer& operator=(CRVXBuffer&&) noexcept = default;

    // Element width in bytes of a data type: 4, 8, 1, 4, 4, 2, 2 for 1 to 7,
    // 0 otherwise.
    static int Width(int dataType);

    explicit operator bool() const { return bool(m_bytes); }
    int DataType() const { return m_dataType; }
    int Count() const { return m_count; }
    std::size_t Bytes() const { return static_cast<std::size_t>(m_count) * static_cast<std::size_t>(Width(m_dataType)); }
    unsigned char* Data() { return m_bytes.get(); }
    const unsigned char* Data() const { return m_bytes.get(); }

    // Value i converted to double.
    double At(int i) const {
        const unsigned char* p = m_bytes.get();
        switch (m_dataType) {
        case 1: return Load<float>(p, i);
        case 2: return Load<double>(p, i);
        case 3: return Load<std::int8_t>(p, i);
        case 4: return Load<std::int32_t>(p, i);
        case 5: return Load<std::uint32_t>(p, i);
        case 6: return Load<std::int16_t>(p, i);
        case 7: return Load<std::uint16_t>(p, i);
        default: return 0.0;
        }
    }
    // Value i as an int when it is one exactly; false for fractions, NaN,
    // infinities and values beyond the int range (float or double items).
    bool IntAt(int i, int& out) const;
    // Value i as the shortest text that reads back as the same value of the
    // element type ("1.5", "nan", "1e+20").
    std::string Text(int i) const { return Text(At(i), m_dataType); }
    // The same for a value of element type `dataType`.
    static std::string Text(double value, int dataType = 2);
    // Why element type `dataType` cannot hold `value` as it is; empty when
    // it can. Floats hold NaN and infinities but no finite value beyond
    // their range; integer types hold whole numbers within their range.
    static std::string Unfaithful(double value, int dataType);
    // Sets value i from a double, converted to the element type.
    void Set(int i, double value);
    // Every value set to `value` in the element type: ints and longs as
    // integers, floats and doubles converted, text parsed, anything else 0.
    void Fill(const VornVariant& value);

private:
    template <typename T> static T Load(const unsigned char* p, int i) {
        T v;
        std::memcpy(&v, p + static_cast<std::size_t>(i) * sizeof(T), sizeof(T));
        return v;
    }

    int m_dataType = 0;
    int m_count = 0;
    std::unique_ptr<unsigned char[]> m_bytes;
};

} // namespace Vorn
