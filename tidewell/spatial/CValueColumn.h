// CValueColumn: the values of one kind (elements or nodes) of a mesh data
// object, stored contiguously. Each value is one number in the column's float
// or double array plus one state byte holding the value's variant type byte
// (type tag and undefined mark), so a value reads back with exactly the type
// it was stored with. A float array keeps every number a float represents
// exactly; the first number it cannot hold turns the array into doubles.
// Texts and data objects are kept as variants beside the arrays. A column
// whose values are all empty holds no arrays at all.
#pragma once

#include "foundation/VornVariant.h"
#include "tidewell_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Vorn {

// Frees a column array, or keeps a large one for the next column of the same
// size: data objects of one mesh come and go in the same sizes (every operator
// result is a fresh column), and a buffer just freed is mapped and in cache
// where fresh memory would fault page by page.
struct TIDEWELL_EXPORT CColumnArrayRelease {
    std::size_t bytes = 0;
    void operator()(void* p) const noexcept;
};
template <typename T> using ColumnArray = std::unique_ptr<T[], CColumnArrayRelease>;

class TIDEWELL_EXPORT CValueColumn {
public:
    static constexpr std::uint8_t kEmpty = VornVariant::TypeEmpty;
    static constexpr std::uint8_t kFloat = VornVariant::TypeFloat;
    static constexpr std::uint8_t kDouble = VornVariant::TypeDouble;
    static constexpr std::uint8_t kInt = VornVariant::TypeInt;
    static constexpr std::uint8_t kUndef = VornVariant::UndefMark;
    // Being derived: reads as the pending value of a derivation.
    static constexpr std::uint8_t kPending = 0x0E;
    // A text or data object, kept as a variant.
    static constexpr std::uint8_t kOther = 0x0F;

    explicit CValueColumn(std::size_t size = 0) : m_size(size) {}
    CValueColumn(const CValueColumn& o);
    CValueColumn& operator=(const CValueColumn& o);
    CValueColumn(CValueColumn&&) noexcept = default;
    CValueColumn& operator=(CValueColumn&&) noexcept = default;

    std::size_t size() const { return m_size; }
    // False while every value is empty.
    bool HasValues() const { return m_states != nullptr; }
    bool IsDouble() const { return m_doubles != nullptr; }
    // Whether any value is a text or data object.
    bool HasOthers() const { return !m_others.empty(); }

    std::uint8_t State(std::size_t i) const { return m_states ? m_states[i] : kEmpty; }
    // The stored number of a numeric value (the undefined mark ignored).
    double Number(std::size_t i) const {
        return m_doubles ? m_doubles[i] : static_cast<double>(m_floats[i]);
    }
    // Whether a state holds a number of a numeric type (int to double).
    static bool IsNumeric(std::uint8_t state) {
        const std::uint8_t tag = state & 0x0F;
        return tag >= VornVariant::TypeInt && tag <= VornVariant::TypeDouble;
    }

    // Whether a setter storing v over `stored` changes it: two floats compare
    // as floats (an undefined one always differs), anything else by the
    // variant's `!=`.
    static bool Differs(const VornVariant& stored, const VornVariant& v) {
        if (v.Type() == VornVariant::TypeFloat && stored.Type() == VornVariant::TypeFloat)
            return v.IsUndef() || stored.IsUndef() || static_cast<float>(stored) != static_cast<float>(v);
        return static_cast<bool>(stored != v);
    }

    // The stored value as a variant; an empty value is the empty variant.
    VornVariant Get(std::size_t i) const;
    void Set(std::size_t i, const VornVariant& v);
    // A number of numeric type byte `state` (tag with or without the mark).
    void SetNumber(std::size_t i, std::uint8_t state, double value);
    void SetEmpty(std::size_t i) {
        if (m_states) Erase(i, kEmpty);
    }
    void SetPending(std::size_t i);

    // Every value empty; the arrays are freed.
    void Clear();
    // Every value `v`.
    void Fill(const VornVariant& v);
    // Float values from `values`, those equal to `undef` with the undefined
    // mark; the column becomes a float column.
    void AssignFloats(const float* values, float undef);
    // A float array of size() floats to be filled by the caller and then
    // taken with MarkFloats; the column's earlier values are gone.
    float* PrepareFloats();
    // Marks the floats of PrepareFloats as float values, undefined where
    // they equal `undef`.
    void MarkFloats(float undef);
    // A double array and a state array of size() entries each, to be filled
    // by the caller (every state a number's); the earlier values are gone.
    double* PrepareDoubles();

    // Raw arrays for the bulk loops; null when the column has no such array.
    std::uint8_t* States() { return m_states.get(); }
    const std::uint8_t* States() const { return m_states.get(); }
    float* Floats() { return m_floats.get(); }
    const float* Floats() const { return m_floats.get(); }
    double* Doubles() { return m_doubles.get(); }
    const double* Doubles() const { return m_doubles.get(); }
    // Makes the arrays (all values empty) when the column has none, as floats
    // unless `doubles`; turns a float column into doubles when `doubles`.
    void Reserve(bool doubles);

    // Heap bytes held.
    std::size_t MemoryBytes() const;

private:
    void Allocate(bool doubles);
    void PromoteToDouble();
    void Erase(std::size_t i, std::uint8_t state) {
        if (m_states[i] == kOther) m_others.erase(i);
        m_states[i] = state;
    }

    std::size_t m_size;
    ColumnArray<std::uint8_t> m_states;
    ColumnArray<float> m_floats;
    ColumnArray<double> m_doubles;
    std::unordered_map<std::size_t, VornVariant> m_others;
};

} // namespace Vorn
