/*
 * Implements the variant's out-of-line parts: a type byte whose low four bits are the tag and
 * whose other bits hold marks such as undefined, beside one value word. Text is kept as a private
 * heap copy and data objects as counted references; ShareValue makes a second holder and FreeValue
 * undoes it. Each binary operation first settles undefined and empty operands, then moves a lone
 * data object to the left so its own operator runs, then works by the left tag with the right
 * operand converted to it. Math throws on a non-finite result.
 */
#include "foundation/VornVariant.h"

#include "foundation/CMathException.h"
#include "qty/qty.h"
#include "spatial/AData.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Vorn {

namespace {

// Copies the terminator too; the buffer comes from new[] because FreeValue releases text with
// delete[].
char* DuplicateText(const char* text) {
    const std::size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

} // namespace

// A null pointer is stored as an empty text, so a text variant built here always has a buffer of
// its own.
VornVariant::VornVariant(const char* text)
    : m_type(TypeString), m_value(FromPointer(DuplicateText(text ? text : ""))) {}

// A held object gets one more count; a null one keeps the data tag and gains the undefined mark.
VornVariant::VornVariant(AData* data) : m_type(TypeData), m_value(FromPointer(data)) {
    if (data)
        data->AddRef();
    else
        m_type |= UndefMark;
}

// Text is copied, a data object counted once more, and numbers and null pointers are returned as
// they are; only the low four bits are tested, so marked values are shared the same way.
VornVariant::Value VornVariant::ShareValue(std::uint8_t type, Value v) {
    if ((type & 0x0F) == TypeString) {
        if (const char* s = TextOf(v)) return FromPointer(DuplicateText(s));
    } else if ((type & 0x0F) == TypeData) {
        if (AData* p = DataOf(v)) p->AddRef();
    }
    return v;
}

// Undoes ShareValue: frees the text buffer or drops one data count.
void VornVariant::FreeValue(std::uint8_t type, Value v) {
    if ((type & 0x0F) == TypeString) {
        delete[] TextOf(v);
    } else if ((type & 0x0F) == TypeData) {
        if (AData* p = DataOf(v)) p->Release();
    }
}

VornVariant& VornVariant::operator=(const char* text) {
    char* copy = DuplicateText(text ? text : ""); // text may be our own
    // Freeing before copying would leave DuplicateText reading a released buffer whenever text
    // points into it.
    if (Tag() >= TypeString) FreeValue(m_type, m_value);
    m_type = TypeString;
    m_value = FromPointer(copy);
    return *this;
}

VornVariant& VornVariant::operator=(AData* data) {
    if (data) data->AddRef(); // data may be the object we hold
    // Counting first keeps a sole-held object alive when it is assigned to itself: its count goes
    // 1, then 2, then back to 1 instead of 0.
    if (Tag() >= TypeString) FreeValue(m_type, m_value);
    m_type = TypeData;
    m_value = FromPointer(data);
    return *this;
}

// Takes only o's type byte, marks included, reading it before this variant's own value is
// released; the value word is zeroed, not shared.
void VornVariant::AssignType(const VornVariant& o) {
    const std::uint8_t type = o.m_type;
    if (Tag() >= TypeString) FreeValue(m_type, m_value);
    m_type = type;
    m_value = 0;
}

void VornVariant::SetEmpty() {
    if (Tag() >= TypeString) FreeValue(m_type, m_value);
    m_type = TypeEmpty;
    m_value = 0;
}

// Built on the first call and kept for the program's life; callers get a reference.
const VornVariant& VornVariant::Empty() {
    static const VornVariant empty;
    return empty;
}

VornVariant::operator bool() const {
    switch (Tag()) {
    case TypeInt:
    case TypeLong: return Int() != 0;
    case TypeFloat: return Float() != 0.0f;
    case TypeDouble: return Dbl() != 0.0;
    // Text is true when not empty, a data object when present; tags without a case give false.
    case TypeString: return Text()[0] != '\0';
    case TypeData: return Data() != nullptr;
    default: return false;
    }
}

VornVariant::operator CString() const {
    switch (Tag()) {
    case TypeInt: return CString::Formatted("%d", Int());
    case TypeLong: return CString::Formatted("%ld", static_cast<long>(Int()));
    case TypeFloat: return CString::Formatted("%g", static_cast<double>(Float()));
    case TypeDouble: return CString::Formatted("%g", Dbl());
    case TypeString: return CString(Text());
    case TypeData: return CString("AData");
    default: return CString();
    }
}

VornVariant::Raw VornVariant::Slow(ESlowOp op, Raw a, Raw b, bool owned) {
    // Without owned, the left raw value is shared first, so destroying left leaves the caller's
    // value alone; with owned, left takes the caller's value over, which lets the operation reuse
    // its data object. The right value is always shared.
    const VornVariant left(owned ? a : Raw{ShareValue(a.type, a.value), a.type});
    const VornVariant right(Raw{ShareValue(b.type, b.value), b.type});
    VornVariant r;
    switch (op) {
    case OpAdd: r = left.Add(right, owned); break;
    case OpSub: r = left.Subtract(right, owned); break;
    case OpMul: r = left.Multiply(right, owned); break;
    case OpDiv: r = left.Divide(right, owned); break;
    case OpLess: r = left.Compare(CmpLess, right, owned); break;
    case OpGreater: r = left.Compare(CmpGreater, right, owned); break;
    case OpLessEqual: r = left.Compare(CmpLessEqual, right, owned); break;
    case OpGreaterEqual: r = left.Compare(CmpGreaterEqual, right, owned); break;
    case OpEqual: r = left.Compare(CmpEqual, right, owned); break;
    case OpNotEqual: r = left.Compare(CmpNotEqual, right, owned); break;
    }
    const Raw out = r.Borrow();
    // Cleared so that r's destructor does not free the text or count that out now carries; the
    // caller owns out.
    r.m_type = TypeEmpty; // handed over
    r.m_value = 0;
    return out;
}

namespace {

// The data object's operators by AData::EOperator.
AData* (AData::*const kMembers[])(const VornVariant&) = {
    &AData::operator+, &AData::operator-,  &AData::operator*, &AData::operator/,
    &AData::operator>, &AData::operator>=, &AData::operator<, &AData::operator<=,
    &AData::operator==, &AData::operator!=, &AData::operator||, &AData::operator&,
};

} // namespace

// The data object's own operator, as a data-object variant; undefined when
// there is no object or the object gives none back. With `reuse`, an object
// that this variant alone holds is changed in place instead, when it can be.
VornVariant VornVariant::Delegate(int op, const VornVariant& b, bool reuse) const {
    AData* a = Data();
    // A count of 1 means no other holder sees the change; when ApplyInPlace declines, the object's
    // operator makes the result, and a null one becomes an undefined data variant.
    if (reuse && a && a->RefCount() == 1 && a->ApplyInPlace(static_cast<AData::EOperator>(op), b)) return *this;
    return VornVariant(a ? (a->*kMembers[op])(b) : nullptr);
}

// Step "by the left operand's tag" shared by +, - and *.
VornVariant VornVariant::Arith(EArith op, const VornVariant& b, bool reuse) const {
    switch (Tag()) {
    case TypeInt:
    case TypeLong: {
        // Integer results are computed in 32 bits through the Wrap helpers and keep the left tag,
        // long included.
        const std::int32_t x = Int();
        const std::int32_t y = static_cast<int>(b);
        const std::int32_t r = op == ArithAdd   ? WrapAdd(x, y)
                               : op == ArithSub ? WrapSub(x, y)
                                                : WrapMul(x, y);
        return VornVariant(Tag(), r);
    }
    case TypeFloat: {
        const float x = Float();
        const float y = static_cast<float>(b);
        return VornVariant(op == ArithAdd ? x + y : op == ArithSub ? x - y : x * y);
    }
    case TypeDouble: {
        const double x = Dbl();
        const double y = static_cast<double>(b);
        return VornVariant(op == ArithAdd ? x + y : op == ArithSub ? x - y : x * y);
    }
    case TypeString:
        // Only + applies to text: "3" + 4 gives "34", the right value formatted as its text.
        if (op == ArithAdd) return VornVariant(CString(Text()) + static_cast<CString>(b));
        return VornVariant();
    case TypeData:
        return Delegate(op == ArithAdd ? AData::OpAdd : op == ArithSub ? AData::OpSubtract : AData::OpMultiply, b,
                        reuse);
    default: return VornVariant();
    }
}

VornVariant VornVariant::Add(const VornVariant& b, bool reuse) const {
    // An undefined operand drops out of a sum: undefined + 5 gives 5.
    if (b.IsUndef()) return *this;
    if (IsUndef()) return b;
    // Addition commutes, so a data object that is only on the right is moved to the left.
    if (b.Tag() == TypeData && Tag() != TypeData) return b + *this;
    return Arith(ArithAdd, b, reuse);
}

VornVariant VornVariant::Subtract(const VornVariant& b, bool reuse) const {
    if (b.IsUndef()) return *this;
    // undefined - b gives b times -1, and a - D is rewritten as (D * -1) + a so that the object's
    // operators do the work.
    if (IsUndef()) return b * VornVariant(-1);
    if (b.Tag() == TypeData && Tag() != TypeData) return (b * VornVariant(-1)) + *this;
    return Arith(ArithSub, b, reuse);
}

VornVariant VornVariant::Multiply(const VornVariant& b, bool reuse) const {
    // Unlike a sum, any undefined factor makes the product undefined.
    if (IsUndef() || b.IsUndef()) return Marked();
    if (b.Tag() == TypeData && Tag() != TypeData) return b * *this;
    return Arith(ArithMul, b, reuse);
}

VornVariant VornVariant::Divide(const VornVariant& b, bool reuse) const {
    if (IsUndef() || b.IsUndef()) return Marked();
    // A plain value divided by each value of a data object, this value
    // always the left operand: a zero in the object gives an undefined value
    // there, as value-by-value division does.
    if (b.Tag() == TypeData && Tag() != TypeData) return VornVariant(b.Data() ? b.Data()->DivideInto(*this) : nullptr);
    switch (Tag()) {
    case TypeInt:
    case TypeLong: {
        const std::int32_t y = static_cast<int>(b);
        if (y == 0) return Marked();
        // INT_MIN / -1 wraps to INT_MIN instead of trapping.
        if (y == -1) return VornVariant(Tag(), WrapSub(0, Int()));
        // Integer division truncates toward zero: 7 / 2 gives 3, and -7 / 2 gives -3.
        return VornVariant(Tag(), Int() / y);
    }
    case TypeFloat: {
        const float y = static_cast<float>(b);
        // A zero divisor gives undefined instead of an infinity.
        if (y == 0.0f) return Marked();
        return VornVariant(Float() / y);
    }
    case TypeDouble: {
        const double y = static_cast<double>(b);
        if (y == 0.0) return Marked();
        return VornVariant(Dbl() / y);
    }
    case TypeData: return Delegate(AData::OpDivide, b, reuse);
    default: return Marked(); // text and empty
    }
}

namespace {

// Indices 0 to 5 mean <, >, <=, >=, ==, != in the same order as the members table; every index
// from 5 up gives !=.
template <class T> bool Holds(int op, const T& x, const T& y) {
    switch (op) {
    case 0: return x < y;
    case 1: return x > y;
    case 2: return x <= y;
    case 3: return x >= y;
    case 4: return x == y;
    default: return x != y;
    }
}

} // namespace

VornVariant VornVariant::Compare(ECompare op, const VornVariant& b, bool reuse) const {
    // Undefined and empty operands, right operand first.
    switch (op) {
    case CmpLess:
    case CmpLessEqual:
    case CmpGreaterEqual:
        // Example: 5 < undefined gives 1 and undefined < 5 gives 0; when both operands are
        // undefined, the right one decides.
        if (b.IsUndef() || b.IsEmpty()) return VornVariant(1);
        if (IsUndef() || IsEmpty()) return VornVariant(0);
        break;
    // Only undefined operands are settled here; empty operands of > go on to the tag switch.
    case CmpGreater:
        if (b.IsUndef()) return VornVariant(1);
        if (IsUndef()) return VornVariant(0);
        break;
    case CmpEqual:
        if (b.IsUndef() || b.IsEmpty() || IsUndef() || IsEmpty()) return VornVariant(0);
        break;
    case CmpNotEqual:
        if (b.IsUndef() || b.IsEmpty() || IsUndef() || IsEmpty()) return VornVariant(1);
        break;
    }

    static const int members[] = {AData::OpLess,         AData::OpGreater, AData::OpLessEqual,
                                  AData::OpGreaterEqual, AData::OpEqual,   AData::OpNotEqual};

    // A data object on the right only: exchange the operands. The replaced
    // operators are the established ones (a < b becomes b >= a, ...).
    if (b.Tag() == TypeData && Tag() != TypeData) {
        static const ECompare swapped[] = {CmpGreaterEqual, CmpLessEqual, CmpGreater,
                                           CmpLess,         CmpEqual,     CmpNotEqual};
        return b.Delegate(members[swapped[op]], *this);
    }

    switch (Tag()) {
    case TypeInt:
    case TypeLong: return VornVariant(Holds(op, Int(), static_cast<int>(b)));
    case TypeFloat: return VornVariant(Holds(op, Float(), static_cast<float>(b)));
    case TypeDouble: return VornVariant(Holds(op, Dbl(), static_cast<double>(b)));
    case TypeString: {
        const int c = static_cast<CString>(*this).Compare(static_cast<CString>(b));
        return VornVariant(Holds(op, c, 0));
    }
    case TypeData: return Delegate(members[op], b, reuse);
    default: return VornVariant();
    }
}

VornVariant VornVariant::operator&(const VornVariant& b) const {
    // Any undefined or empty operand makes the conjunction 0.
    if (IsUndef() || b.IsUndef() || IsEmpty() || b.IsEmpty()) return VornVariant(0);
    if (b.Tag() == TypeData && Tag() != TypeData) return b & *this;
    if (Tag() == TypeData) return Delegate(AData::OpAnd, b);
    return VornVariant(static_cast<bool>(*this) && static_cast<bool>(b));
}

VornVariant VornVariant::operator||(const VornVariant& b) const {
    // Only two undefined, or two empty, operands give 0 at once; a single one goes on to the steps
    // below.
    if (IsUndef() && b.IsUndef()) return VornVariant(0);
    if (IsEmpty() && b.IsEmpty()) return VornVariant(0);
    if (b.Tag() == TypeData && Tag() != TypeData) return b || *this;
    if (Tag() == TypeData) return Delegate(AData::OpOr, b);
    return VornVariant(static_cast<bool>(*this) || static_cast<bool>(b));
}

namespace {

double Finite(double y) {
    // The exception is heap-allocated, and CurrentExceptionMessage deletes it. Example: Sqrt(-1)
    // gives NaN and throws.
    if (!std::isfinite(y)) throw new CMathException("Floating point exception");
    return y;
}

} // namespace

VornVariant VornVariant::Math(double (*f)(double)) const& {
    if (IsUndef()) return *this;
    if (Tag() == TypeData) return VornVariant(Data() ? Data()->Math(f) : nullptr);
    return VornVariant(Finite(f(static_cast<double>(*this))));
}

VornVariant VornVariant::Math2(double (*f)(double, double), double p) const& {
    if (IsUndef()) return *this;
    if (Tag() == TypeData) return VornVariant(Data() ? Data()->Math2(f, p) : nullptr);
    return VornVariant(Finite(f(static_cast<double>(*this), p)));
}

// Whether the variant alone holds a defined data object.
bool VornVariant::SoleData() const {
    // The whole type byte is compared, so a data variant with any mark set is never treated as
    // sole.
    return m_type == TypeData && Data() && Data()->RefCount() == 1;
}

VornVariant VornVariant::Math(double (*f)(double)) && {
    // The null pointer tells MathInPlace which of the one- and two-argument forms to use; when it
    // declines, the copying form runs.
    if (SoleData() && Data()->MathInPlace(f, nullptr, 0.0)) return std::move(*this);
    return std::as_const(*this).Math(f);
}

VornVariant VornVariant::Math2(double (*f)(double, double), double p) && {
    if (SoleData() && Data()->MathInPlace(nullptr, f, p)) return std::move(*this);
    return std::as_const(*this).Math2(f, p);
}

void VornVariant::ConvertUnit(long from, long to) {
    if (from == to) return;
    // A data object converts itself from the target unit alone; a plain value needs both units,
    // and a unit of 0 on either side leaves it as it is.
    if (Tag() == TypeData && Data()) {
        Data()->ConvertUnit(to);
        return;
    }
    if (IsUndef() || from == 0 || to == 0) return;
    double out = 0.0;
    // A refused conversion leaves the value as it was rather than storing an
    // unreliable result.
    if (qtyConvertUnit(static_cast<int>(from), static_cast<double>(*this), static_cast<int>(to),
                       &out) == 0)
        return;
    *this = out;
}

} // namespace Vorn
