// VornVariant: the library's one value type. Holds nothing, a number, a text
// or a counted reference to a data object, plus an "undefined" mark that
// arithmetic and comparison carry by fixed rules. Arithmetic keeps the type of
// the left operand; an operand holding a data object delegates to the object.
//
// The type byte and the 8 value bytes follow each other without a gap (the
// class is packed): 17 bytes with the table pointer instead of 24, so that
// arrays of variants, walked value by value, move a third fewer bytes.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

#include <bit>
#include <cstdint>
#include <utility>

namespace Vorn {

class AData;

class TIDEWELL_EXPORT __attribute__((packed)) VornVariant {
public:
    // Type tags, bits 0 to 3 of the type byte.
    enum EType : std::uint8_t {
        TypeEmpty = 1,
        TypeInt = 2,
        TypeLong = 3, // 32 bits wide, like int
        TypeFloat = 4,
        TypeDouble = 5,
        TypeString = 6,
        TypeData = 7,
    };
    // Bit 4 of the type byte; independent of the tag.
    static constexpr std::uint8_t UndefMark = 16;

    VornVariant() noexcept : m_type(TypeEmpty), m_value(0) {}
    VornVariant(bool b) noexcept : VornVariant(TypeInt, b ? 1 : 0) {}
    VornVariant(int i) noexcept : VornVariant(TypeInt, i) {}
    // Stored in 32 bits: wider values are truncated modulo 2^32.
    VornVariant(long l) noexcept : VornVariant(TypeLong, static_cast<std::int32_t>(l)) {}
    VornVariant(float f) noexcept : m_type(TypeFloat), m_value(FromFloat(f)) {}
    VornVariant(double d) noexcept : m_type(TypeDouble), m_value(FromDouble(d)) {}
    // Copies the text; a null pointer gives an empty text.
    VornVariant(const char* text);
    VornVariant(const CString& text) : VornVariant(text.GetString()) {}
    // Counts a reference to the object; a null pointer gives an undefined
    // data-object variant.
    VornVariant(AData* data);

    VornVariant(const VornVariant& o) : m_type(o.m_type), m_value(o.m_value) {
        if (Tag() >= TypeString) m_value = ShareValue(m_type, m_value);
    }
    // Takes over the contents; the source is left empty.
    VornVariant(VornVariant&& o) noexcept : m_type(o.m_type), m_value(o.m_value) {
        o.m_type = TypeEmpty;
        o.m_value = 0;
    }
    // Always inlined, also on exception cleanup paths: an out-of-line call
    // there takes the variant's address and forces every local into memory.
    [[gnu::always_inline]] virtual ~VornVariant() {
        if (Tag() >= TypeString) FreeValue(m_type, m_value);
    }

    // Assigning a variant copies its whole type byte (mark included); assigning
    // a plain value clears the mark.
    VornVariant& operator=(const VornVariant& o) {
        if (Tag() < TypeString && o.Tag() < TypeString) {
            m_type = o.m_type;
            m_value = o.m_value;
            return *this;
        }
        return *this = VornVariant(o); // copy first: o may share our contents
    }
    VornVariant& operator=(VornVariant&& o) noexcept {
        if (this != &o) {
            if (Tag() >= TypeString) FreeValue(m_type, m_value);
            m_type = o.m_type;
            m_value = o.m_value;
            o.m_type = TypeEmpty;
            o.m_value = 0;
        }
        return *this;
    }
    VornVariant& operator=(bool b) { return SetNumber(TypeInt, b ? 1 : 0); }
    VornVariant& operator=(int i) { return SetNumber(TypeInt, i); }
    VornVariant& operator=(long l) { return SetNumber(TypeLong, static_cast<std::int32_t>(l)); }
    VornVariant& operator=(float f) {
        if (Tag() >= TypeString) FreeValue(m_type, m_value);
        m_type = TypeFloat;
        m_value = FromFloat(f);
        return *this;
    }
    VornVariant& operator=(double d) {
        if (Tag() >= TypeString) FreeValue(m_type, m_value);
        m_type = TypeDouble;
        m_value = FromDouble(d);
        return *this;
    }
    VornVariant& operator=(const char* text);
    VornVariant& operator=(const CString& text) { return *this = text.GetString(); }
    // A null pointer gives a data-object variant without the undefined mark.
    VornVariant& operator=(AData* data);

    VornVariant& Assign(const VornVariant& o) { return *this = o; }
    // Releases the contents, then takes o's tag and mark with a zero value.
    void AssignType(const VornVariant& o);
    void SetEmpty();
    void SetUndef() { m_type |= UndefMark; }

    int Type() const { return Tag(); }
    bool IsEmpty() const { return Tag() == TypeEmpty; }
    bool IsUndef() const { return (m_type & UndefMark) != 0; }

    // The shared empty variant.
    static const VornVariant& Empty();

    // Conversions read the stored value whatever the undefined mark. Text is
    // parsed like atoi/atof, independent of the locale; unparsable text is 0.
    // Doubles and floats truncate toward zero; values outside the int range
    // (and NaN) give INT_MIN, as the x86 conversion does.
    explicit operator int() const {
        switch (Tag()) {
        case TypeInt:
        case TypeLong:
            return Int();
        case TypeFloat:
            return DoubleToInt(Float());
        case TypeDouble:
            return DoubleToInt(Dbl());
        case TypeString:
            return CString::ToInt(Str());
        default:
            return 0;
        }
    }
    explicit operator float() const {
        switch (Tag()) {
        case TypeInt:
        case TypeLong:
            return static_cast<float>(Int());
        case TypeFloat:
            return Float();
        case TypeDouble:
            return static_cast<float>(Dbl());
        case TypeString:
            return static_cast<float>(CString::ToDouble(Str()));
        default:
            return 0.0f;
        }
    }
    explicit operator double() const {
        switch (Tag()) {
        case TypeInt:
        case TypeLong:
            return Int();
        case TypeFloat:
            return Float();
        case TypeDouble:
            return Dbl();
        case TypeString:
            return CString::ToDouble(Str());
        default:
            return 0.0;
        }
    }
    // Non-zero number (NaN counts), non-empty text, non-null data object.
    explicit operator bool() const;
    // The data object, or null for every other type.
    explicit operator AData*() const { return Tag() == TypeData ? Data() : nullptr; }
    // int "%d", long "%ld", float and double "%g", text as is, a data object
    // "AData", empty "".
    explicit operator CString() const;

    // Arithmetic; the result has the left operand's type. Division by zero
    // gives a copy of the left operand with the undefined mark. On a
    // temporary (or moved) left operand holding the only reference to a data
    // object, the object itself becomes the result instead of a copy
    // (AData::ApplyInPlace), and the operand is left empty.
    VornVariant operator+(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() + b.Dbl());
        return VornVariant(Slow(OpAdd, Borrow(), b.Borrow()));
    }
    VornVariant operator+(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() + b.Dbl());
        return VornVariant(SlowTaking(OpAdd, b));
    }
    VornVariant operator-(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() - b.Dbl());
        return VornVariant(Slow(OpSub, Borrow(), b.Borrow()));
    }
    VornVariant operator-(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() - b.Dbl());
        return VornVariant(SlowTaking(OpSub, b));
    }
    VornVariant operator*(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() * b.Dbl());
        return VornVariant(Slow(OpMul, Borrow(), b.Borrow()));
    }
    VornVariant operator*(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() * b.Dbl());
        return VornVariant(SlowTaking(OpMul, b));
    }
    VornVariant operator/(const VornVariant& b) const& {
        if (BothDouble(b) && b.Dbl() != 0.0)
            return VornVariant(Dbl() / b.Dbl());
        return VornVariant(Slow(OpDiv, Borrow(), b.Borrow()));
    }
    VornVariant operator/(const VornVariant& b) && {
        if (BothDouble(b) && b.Dbl() != 0.0)
            return VornVariant(Dbl() / b.Dbl());
        return VornVariant(SlowTaking(OpDiv, b));
    }

    // Comparisons give int 0 or 1, or a data object when one is involved.
    VornVariant operator<(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() < b.Dbl());
        return VornVariant(Slow(OpLess, Borrow(), b.Borrow()));
    }
    VornVariant operator<(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() < b.Dbl());
        return VornVariant(SlowTaking(OpLess, b));
    }
    VornVariant operator>(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() > b.Dbl());
        return VornVariant(Slow(OpGreater, Borrow(), b.Borrow()));
    }
    VornVariant operator>(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() > b.Dbl());
        return VornVariant(SlowTaking(OpGreater, b));
    }
    VornVariant operator<=(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() <= b.Dbl());
        return VornVariant(Slow(OpLessEqual, Borrow(), b.Borrow()));
    }
    VornVariant operator<=(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() <= b.Dbl());
        return VornVariant(SlowTaking(OpLessEqual, b));
    }
    VornVariant operator>=(const VornVariant& b) const& {
        if (BothDouble(b)) return VornVariant(Dbl() >= b.Dbl());
        return VornVariant(Slow(OpGreaterEqual, Borrow(), b.Borrow()));
    }
    VornVariant operator>=(const VornVariant& b) && {
        if (BothDouble(b)) return VornVariant(Dbl() >= b.Dbl());
        return VornVariant(SlowTaking(OpGreaterEqual, b));
    }
    VornVariant operator==(const VornVariant& b) const {
        return VornVariant(Slow(OpEqual, Borrow(), b.Borrow()));
    }
    VornVariant operator!=(const VornVariant& b) const {
        return VornVariant(Slow(OpNotEqual, Borrow(), b.Borrow()));
    }

    // Logical and / or, giving int 0 or 1 (or a data object).
    VornVariant operator&(const VornVariant& b) const;
    VornVariant operator||(const VornVariant& b) const;

    // f applied to the value as double; throws a heap CMathException when the
    // result is not finite. An undefined variant is returned unchanged.
    VornVariant Math(double (*f)(double)) const&;
    VornVariant Math2(double (*f)(double, double), double p) const&;
    // The same on a temporary (or moved) variant holding the only reference
    // to a data object: the object maps its own values when it can
    // (AData::MathInPlace) and is handed over as the result, leaving the
    // operand empty; otherwise as above.
    VornVariant Math(double (*f)(double)) &&;
    VornVariant Math2(double (*f)(double, double), double p) &&;

    // Converts the value from unit `from` to unit `to` (qty codes) in place;
    // the variant becomes a double. A data object converts itself instead.
    // Undefined values and unit 0 are left alone, and so is the value when the
    // unit service refuses the conversion.
    void ConvertUnit(long from, long to);

private:
    enum ECompare { CmpLess, CmpGreater, CmpLessEqual, CmpGreaterEqual, CmpEqual, CmpNotEqual };
    enum EArith { ArithAdd, ArithSub, ArithMul };

    VornVariant(std::uint8_t tag, std::int32_t i) noexcept : m_type(tag), m_value(FromInt(i)) {}

    std::uint8_t Tag() const { return m_type & 0x0F; }
    // Both operands plain doubles without the undefined mark: the inline fast
    // path of the operators, expected to be the common case.
    bool BothDouble(const VornVariant& b) const {
        return __builtin_expect_with_probability(m_type == TypeDouble && b.m_type == TypeDouble, 1,
                                                 0.999);
    }

    static int DoubleToInt(double d) {
        if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int>(d);
        return INT32_MIN;
    }
    // 32-bit integer arithmetic wraps around, as the hardware does.
    static std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) +
                                         static_cast<std::uint32_t>(b));
    }
    static std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) -
                                         static_cast<std::uint32_t>(b));
    }
    static std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) *
                                         static_cast<std::uint32_t>(b));
    }

    VornVariant& SetNumber(std::uint8_t tag, std::int32_t i) {
        if (Tag() >= TypeString) FreeValue(m_type, m_value);
        m_type = tag;
        m_value = FromInt(i);
        return *this;
    }

    // The 8-byte value is one integer, whatever the type: ints, floats and
    // doubles are kept as bit patterns (low bits first, the rest zero) and
    // pointers as addresses, converted with std::bit_cast or reinterpret_cast
    // rather than read through a union. Unlike a union read as several types,
    // a single scalar lets the compiler keep a local variant in registers.
    using Value = std::uint64_t;
    static Value FromInt(std::int32_t i) { return static_cast<std::uint32_t>(i); }
    static Value FromFloat(float f) { return std::bit_cast<std::uint32_t>(f); }
    static Value FromDouble(double d) { return std::bit_cast<Value>(d); }
    static Value FromPointer(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
    static char* TextOf(Value v) { return reinterpret_cast<char*>(static_cast<std::uintptr_t>(v)); }
    static AData* DataOf(Value v) {
        return reinterpret_cast<AData*>(static_cast<std::uintptr_t>(v));
    }
    std::int32_t Int() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_value));
    }
    float Float() const { return std::bit_cast<float>(static_cast<std::uint32_t>(m_value)); }
    // bit_cast takes a reference, which must not bind to the packed member.
    double Dbl() const {
        const Value v = m_value;
        return std::bit_cast<double>(v);
    }
    char* Str() const { return TextOf(m_value); }
    AData* Data() const { return DataOf(m_value); }

    // Helpers out of line take and return values, never the variant's
    // address: a variant whose address does not escape can live in registers.
    // A new copy of a text, or the data object with one more reference.
    static Value ShareValue(std::uint8_t type, Value v);
    // Frees a text or releases a data object.
    static void FreeValue(std::uint8_t type, Value v);
    // A type byte and value passed and returned in registers.
    struct Raw {
        Value value;
        std::uint8_t type;
    };
    enum ESlowOp {
        OpAdd,
        OpSub,
        OpMul,
        OpDiv,
        OpLess,
        OpGreater,
        OpLessEqual,
        OpGreaterEqual,
        OpEqual,
        OpNotEqual,
    };
    // The general operators, out of line, on operands passed by value: the
    // inlined fast paths then never take an operand's or result's address.
    // The result's contents are handed over to the caller.
    static Raw Slow(ESlowOp op, Raw a, Raw b, bool owned = false);
    // Slow on this variant's own contents, which it hands over (leaving it
    // empty): a data object it alone holds may become the result itself.
    Raw SlowTaking(ESlowOp op, const VornVariant& b) {
        const Raw right = b.Borrow(); // before emptying: b may be this variant
        const Raw left = Borrow();
        m_type = TypeEmpty;
        m_value = 0;
        return Slow(op, left, right, true);
    }
    Raw Borrow() const { return Raw{m_value, m_type}; }
    // Takes over contents already owned.
    explicit VornVariant(Raw owned) noexcept : m_type(owned.type), m_value(owned.value) {}
    bool SoleData() const;
    VornVariant Marked() const {
        VornVariant r(*this);
        r.SetUndef();
        return r;
    }
    const char* Text() const { return Str() ? Str() : ""; }

    // With `reuse`, a data object held by this variant alone may be changed
    // in place to give the result.
    VornVariant Add(const VornVariant& b, bool reuse) const;
    VornVariant Subtract(const VornVariant& b, bool reuse) const;
    VornVariant Multiply(const VornVariant& b, bool reuse) const;
    VornVariant Divide(const VornVariant& b, bool reuse) const;
    VornVariant Arith(EArith op, const VornVariant& b, bool reuse) const;
    VornVariant Compare(ECompare op, const VornVariant& b, bool reuse) const;
    // The data object's operator number `op` (AData::EOperator) with b.
    VornVariant Delegate(int op, const VornVariant& b, bool reuse = false) const;

    std::uint8_t m_type;
    Value m_value;
};

static_assert(sizeof(VornVariant) == sizeof(void*) + 9, "a variant is a table pointer, a type byte and 8 bytes");

} // namespace Vorn
