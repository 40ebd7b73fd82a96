#include "spatial/ColumnOperations.h"

#include "spatial/ColumnKernels.h"

#include "foundation/CMathException.h"
#include "foundation/MathFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vorn::columns {

namespace {

constexpr std::uint8_t kFloat = CValueColumn::kFloat;
constexpr std::uint8_t kDouble = CValueColumn::kDouble;
constexpr std::uint8_t kInt = CValueColumn::kInt;

bool IsArithmetic(EOp code) { return code <= EOp::Divide; }
bool IsComparison(EOp code) { return code >= EOp::Greater && code <= EOp::NotEqual; }

// A number of a numeric type without the undefined mark.
bool DefinedNumber(std::uint8_t state) { return state >= VornVariant::TypeInt && state <= VornVariant::TypeDouble; }

// a op b in T, as the variant computes it for a left operand of type T;
// false where the variant does something else (division by zero).
template <typename T> bool Arithmetic(EOp code, T a, T b, T& r) {
    switch (code) {
    case EOp::Add: r = a + b; return true;
    case EOp::Subtract: r = a - b; return true;
    case EOp::Multiply: r = a * b; return true;
    case EOp::Divide:
        if (b == 0) return false;
        r = a / b;
        return true;
    default: return false;
    }
}

template <typename T> bool Compare(EOp code, T a, T b) {
    switch (code) {
    case EOp::Greater: return a > b;
    case EOp::GreaterEqual: return a >= b;
    case EOp::Less: return a < b;
    case EOp::LessEqual: return a <= b;
    case EOp::Equal: return a == b;
    default: return a != b;
    }
}

// One value of type T (float or double storage) combined with the number b,
// where the variant would do the same; false to take the general way.
template <typename T> bool FastValue(EOp code, T& stored, std::uint8_t& state, T b, bool& changed) {
    if (IsArithmetic(code)) {
        T r;
        if (!Arithmetic(code, stored, b, r)) return false;
        changed = !(r == stored);
        if (changed) stored = r;
        return true;
    }
    if (!IsComparison(code)) return false;
    const T r = Compare(code, stored, b) ? T(1) : T(0);
    changed = !(stored == r);
    if (changed) {
        stored = r;
        state = kInt;
    }
    return true;
}

void StoreDouble(CValueColumn& column, std::size_t i, double r, std::vector<char>* changed) {
    // As the double setter: a defined value equal to r stays as it is.
    const std::uint8_t state = column.State(i);
    if (CValueColumn::IsNumeric(state) && !(state & CValueColumn::kUndef)) {
        if (column.Number(i) == r) return;
    } else if (state == CValueColumn::kOther) {
        const VornVariant stored = column.Get(i);
        if (!stored.IsUndef() && static_cast<double>(stored) == r) return;
    }
    column.SetNumber(i, kDouble, r);
    if (changed) (*changed)[i] = 1;
}

// Values per block of the float loops: a block of fixed length compiles to
// vector loops; its irregular values (an undefined operand, a zero divisor)
// are then gone over one by one.
constexpr std::size_t kBlock = 256;

// Whether a right operand of `code` keeps the float loops' results within the
// float array: a defined number, which for + and - (whose result for an
// undefined left value is the right operand itself) a float holds exactly.
bool FloatOperand(EOp code, const VornVariant& rhs) {
    const std::uint8_t state = static_cast<std::uint8_t>(rhs.Type() | (rhs.IsUndef() ? CValueColumn::kUndef : 0));
    if (!DefinedNumber(state)) return false;
    if (code != EOp::Add && code != EOp::Subtract) return true;
    const double d = static_cast<double>(rhs);
    return std::isnan(d) || static_cast<double>(static_cast<float>(d)) == d;
}

// The operands of the float loops. The output arrays may be a's own.
struct CFloatOperands {
    const float* af;
    const std::uint8_t* as;
    const float* bf; // null for a plain right operand
    const std::uint8_t* bs;
    float b;
    const VornVariant* rhs;
    ScalarOp op;
    float* of;
    std::uint8_t* os;
};

// Result of a op x for two defined floats, as a setter stores it over a: an
// equal result keeps a (0 and -0), a comparison gives int 0 or 1.
template <EOp Code> inline void FloatResult(float a, float x, float& r, std::uint8_t& state) {
    if constexpr (Code <= EOp::Divide) {
        float v;
        if constexpr (Code == EOp::Add) v = a + x;
        else if constexpr (Code == EOp::Subtract) v = a - x;
        else if constexpr (Code == EOp::Multiply) v = a * x;
        else v = a / x;
        r = v == a ? a : v;
        state = kFloat;
    } else {
        const float v = Compare(Code, a, x) ? 1.0f : 0.0f;
        r = v == a ? a : v;
        state = v == a ? kFloat : kInt;
    }
}

// Value i whose left operand was `a` with state `state` (a float, defined or
// not), by the variant operator, stored as a setter stores it. Every result
// of such operands (FloatOperand) is a number a float holds.
void IrregularValue(const CFloatOperands& p, std::size_t i, float a, std::uint8_t state) {
    VornVariant av(a);
    if (state & CValueColumn::kUndef) av.SetUndef();
    VornVariant bv;
    if (p.bf) {
        bv = p.bf[i];
        if (p.bs[i] & CValueColumn::kUndef) bv.SetUndef();
    }
    const VornVariant r = p.op(av, p.bf ? bv : *p.rhs);
    if (r.IsEmpty()) {
        p.os[i] = CValueColumn::kEmpty;
        p.of[i] = 0.0f;
    } else if (!CValueColumn::Differs(av, r)) {
        p.os[i] = state;
        p.of[i] = a;
    } else {
        p.os[i] = static_cast<std::uint8_t>(r.Type() | (r.IsUndef() ? CValueColumn::kUndef : 0));
        p.of[i] = static_cast<float>(static_cast<double>(r));
    }
}

// The values [start, start + count) (count N when N is not 0): the regular
// ones in vector loops, then the irregular ones from their left operands as
// they were before the loops (the output may be the left operand).
template <EOp Code, bool Right, std::size_t N>
bool FloatBlock(const CFloatOperands& p, std::size_t start, std::size_t count) {
    const std::size_t n = N ? N : count;
    const float* af = p.af + start;
    const std::uint8_t* as = p.as + start;
    const float* bf = Right ? p.bf + start : nullptr;
    const std::uint8_t* bs = Right ? p.bs + start : nullptr;
    float* of = p.of + start;
    std::uint8_t* os = p.os + start;

    // Any state but a defined float is irregular (its bits beside the float
    // tag); a tag other than float stops the loops.
    std::uint8_t irregular = 0;
    for (std::size_t i = 0; i < n; ++i) irregular |= static_cast<std::uint8_t>(as[i] ^ kFloat);
    if constexpr (Right)
        for (std::size_t i = 0; i < n; ++i) irregular |= static_cast<std::uint8_t>(bs[i] ^ kFloat);
    if (irregular & 0x0F) return false; // the mark is bit 4
    if constexpr (Code == EOp::Divide) {
        if constexpr (Right) {
            for (std::size_t i = 0; i < n; ++i) irregular |= static_cast<std::uint8_t>(bf[i] == 0.0f);
        } else {
            irregular |= static_cast<std::uint8_t>(p.b == 0.0f);
        }
    }
    std::uint16_t at[kBlock];
    float saved[kBlock];
    std::uint8_t savedState[kBlock];
    std::size_t m = 0;
    if (irregular) {
        for (std::size_t i = 0; i < n; ++i) {
            const bool odd = as[i] != kFloat || (Right && bs[i] != kFloat) ||
                             (Code == EOp::Divide && (Right ? bf[i] : p.b) == 0.0f);
            if (!odd) continue;
            at[m] = static_cast<std::uint16_t>(i);
            saved[m] = af[i];
            savedState[m] = as[i];
            ++m;
        }
    }

    std::size_t i0 = 0;
    if constexpr (Code <= EOp::Divide) {
        // Four values at a time, with the select of FloatResult.
        using Four = float __attribute__((vector_size(16)));
        const Four bb = {p.b, p.b, p.b, p.b};
        for (; i0 + 4 <= n; i0 += 4) {
            Four a, x, r;
            std::memcpy(&a, af + i0, sizeof a);
            if constexpr (Right) std::memcpy(&x, bf + i0, sizeof x);
            else x = bb;
            if constexpr (Code == EOp::Add) r = a + x;
            else if constexpr (Code == EOp::Subtract) r = a - x;
            else if constexpr (Code == EOp::Multiply) r = a * x;
            else r = a / x;
            r = r == a ? a : r;
            std::memcpy(of + i0, &r, sizeof r);
        }
    }
    // The rest one by one (every value for a comparison).
    if constexpr (Code > EOp::Divide || N % 4 != 0 || N == 0)
        for (std::size_t i = i0; i < n; ++i) {
            float r;
            std::uint8_t state;
            if constexpr (Right) FloatResult<Code>(af[i], bf[i], r, state);
            else FloatResult<Code>(af[i], p.b, r, state);
            of[i] = r;
            if constexpr (Code > EOp::Divide) os[i] = state;
        }
    // Arithmetic leaves a regular state a float; a's own states are so already.
    if constexpr (Code <= EOp::Divide)
        if (os != as) std::memset(os, kFloat, n);
    for (std::size_t k = 0; k < m; ++k) IrregularValue(p, start + at[k], saved[k], savedState[k]);
    return true;
}

// The operands of the wide loops for arithmetic of floats: null when they
// do not take them (a plain divisor 0 marks every value, which the block
// loops do).
template <EOp Code>
std::optional<CWideOperands<float, float>> WideFloats(const CFloatOperands& p) {
    if constexpr (Code > EOp::Divide) {
        return std::nullopt;
    } else {
        CWideOperands<float, float> w{p.af, p.as, p.bf, p.bs, p.b, 0.0f, 0, p.of, p.os};
        if (p.bf) return w;
        if (Code == EOp::Divide && p.b == 0.0f) return std::nullopt;
        if constexpr (Code == EOp::Add || Code == EOp::Subtract) {
            // An undefined left value gives the same result whatever it is.
            VornVariant undefined(0.0f);
            undefined.SetUndef();
            const VornVariant r = p.op(undefined, *p.rhs);
            w.undefValue = static_cast<float>(r);
            w.undefState = static_cast<std::uint8_t>(r.Type() | (r.IsUndef() ? CValueColumn::kUndef : 0));
        }
        return w;
    }
}

// The blocks from value `from` while each holds floats only; the value where
// they stopped (n when done). Arithmetic runs the wide loops as far as they
// go and the block loops over what stops them.
template <EOp Code, bool Right> std::size_t FloatLoops(const CFloatOperands& p, std::size_t from, std::size_t n) {
    const std::optional<CWideOperands<float, float>> wide = WideFloats<Code>(p);
    for (std::size_t start = from; start < n;) {
        if (wide) {
            start = WideArithmetic(Code, *wide, start, n);
            if (start == n) break;
        }
        const std::size_t count = std::min(kBlock, n - start);
        const bool done = count == kBlock ? FloatBlock<Code, Right, kBlock>(p, start, count)
                                          : FloatBlock<Code, Right, 0>(p, start, count);
        if (!done) return start;
        start += count;
    }
    return n;
}

template <EOp Code> std::size_t FloatLoops(const CFloatOperands& p, std::size_t from, std::size_t n) {
    return p.bf ? FloatLoops<Code, true>(p, from, n) : FloatLoops<Code, false>(p, from, n);
}

// The float loops of `code` over a's values from `from`, into `of` and `os`
// (a's own arrays or others of its size); the value where they stopped, or
// `from` when the operands do not allow them: a column of floats combined by
// arithmetic or comparison with a FloatOperand or a column of floats at
// least as long.
std::size_t RunFloats(const CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs,
                      const CValueColumn* right, float* of, std::uint8_t* os, std::size_t from) {
    if (!a.HasValues() || a.IsDouble() || !(IsArithmetic(code) || IsComparison(code))) return from;
    CFloatOperands p{a.Floats(), a.States(), nullptr, nullptr, 0.0f, rhs, op, of, os};
    if (rhs) {
        if (!FloatOperand(code, *rhs)) return from;
        p.b = static_cast<float>(*rhs); // a float left operand computes in float
    } else {
        if (!right || right->size() < a.size() || !right->HasValues() || right->IsDouble()) return from;
        p.bf = right->Floats();
        p.bs = right->States();
    }
    const std::size_t n = a.size();
    switch (code) {
    case EOp::Add: return FloatLoops<EOp::Add>(p, from, n);
    case EOp::Subtract: return FloatLoops<EOp::Subtract>(p, from, n);
    case EOp::Multiply: return FloatLoops<EOp::Multiply>(p, from, n);
    case EOp::Divide: return FloatLoops<EOp::Divide>(p, from, n);
    case EOp::Greater: return FloatLoops<EOp::Greater>(p, from, n);
    case EOp::GreaterEqual: return FloatLoops<EOp::GreaterEqual>(p, from, n);
    case EOp::Less: return FloatLoops<EOp::Less>(p, from, n);
    case EOp::LessEqual: return FloatLoops<EOp::LessEqual>(p, from, n);
    case EOp::Equal: return FloatLoops<EOp::Equal>(p, from, n);
    default: return FloatLoops<EOp::NotEqual>(p, from, n);
    }
}

// The operands of the double loops: a left column of doubles, a plain
// right number or a right column of R (float or double). The output arrays
// may be a's own.
template <typename R> struct CDoubleOperands {
    const double* ad;
    const std::uint8_t* as;
    const R* bv; // null for a plain right operand
    const std::uint8_t* bs;
    double b;
    const VornVariant* rhs;
    ScalarOp op;
    double* od;
    std::uint8_t* os;
};

// The variant a number of type byte `state` stored as `number` reads as.
VornVariant NumberVariant(std::uint8_t state, double number) {
    VornVariant v;
    switch (state & 0x0F) {
    case VornVariant::TypeInt: v = static_cast<int>(number); break;
    case VornVariant::TypeLong: v = static_cast<long>(number); break;
    case VornVariant::TypeFloat: v = static_cast<float>(number); break;
    default: v = number; break;
    }
    if (state & CValueColumn::kUndef) v.SetUndef();
    return v;
}

// Whether a state holds a number, defined or not.
inline bool Numeric(std::uint8_t state) { return static_cast<std::uint8_t>((state & 0x0F) - kInt) <= kDouble - kInt; }

// Value i, whose left operand was `a` with state `state` (a number), by the
// variant operator, stored as a setter stores it; with a number on the
// right every result is a number of the left operand's type.
template <typename R> void IrregularDouble(const CDoubleOperands<R>& p, std::size_t i, double a, std::uint8_t state) {
    const VornVariant av = NumberVariant(state, a);
    const VornVariant r =
        p.op(av, p.bv ? NumberVariant(p.bs[i], static_cast<double>(p.bv[i])) : *p.rhs);
    if (!CValueColumn::Differs(av, r)) {
        p.os[i] = state;
        p.od[i] = a;
    } else {
        p.os[i] = static_cast<std::uint8_t>(r.Type() | (r.IsUndef() ? CValueColumn::kUndef : 0));
        p.od[i] = static_cast<double>(r);
    }
}

// The values [start, start + count) (count N when N is not 0) of a double
// column: defined doubles combined with defined numbers in vector loops, the
// other numbers one by one from their operands as they were before the loops;
// false, with nothing written, when a value on either side is no number.
template <EOp Code, typename R, bool Right, std::size_t N>
bool DoubleBlock(const CDoubleOperands<R>& p, std::size_t start, std::size_t count) {
    const std::size_t n = N ? N : count;
    const double* ad = p.ad + start;
    const std::uint8_t* as = p.as + start;
    const R* bv = Right ? p.bv + start : nullptr;
    const std::uint8_t* bs = Right ? p.bs + start : nullptr;
    double* od = p.od + start;
    std::uint8_t* os = p.os + start;

    // Byte loops that vectorise find the blocks needing a closer look: a
    // left value other than a defined double, a right one other than a
    // defined number, a zero divisor.
    std::uint8_t odd = 0;
    for (std::size_t i = 0; i < n; ++i) odd |= static_cast<std::uint8_t>(as[i] != kDouble);
    if constexpr (Right)
        for (std::size_t i = 0; i < n; ++i) odd |= static_cast<std::uint8_t>(static_cast<std::uint8_t>(bs[i] - kInt) > kDouble - kInt);
    if constexpr (Code == EOp::Divide) {
        if constexpr (Right) {
            for (std::size_t i = 0; i < n; ++i) odd |= static_cast<std::uint8_t>(bv[i] == R(0));
        } else {
            odd |= static_cast<std::uint8_t>(p.b == 0.0);
        }
    }
    std::uint16_t at[kBlock];
    double saved[kBlock];
    std::uint8_t savedState[kBlock];
    std::size_t m = 0;
    if (odd) {
        for (std::size_t i = 0; i < n; ++i)
            if (!Numeric(as[i]) || (Right && !Numeric(bs[i]))) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const bool irregular = as[i] != kDouble || (Right && (bs[i] & CValueColumn::kUndef)) ||
                                   (Code == EOp::Divide && (Right ? static_cast<double>(bv[i]) : p.b) == 0.0);
            if (!irregular) continue;
            at[m] = static_cast<std::uint16_t>(i);
            saved[m] = ad[i];
            savedState[m] = as[i];
            ++m;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double a = ad[i];
        const double x = Right ? static_cast<double>(bv[i]) : p.b;
        if constexpr (Code <= EOp::Divide) {
            double r;
            if constexpr (Code == EOp::Add) r = a + x;
            else if constexpr (Code == EOp::Subtract) r = a - x;
            else if constexpr (Code == EOp::Multiply) r = a * x;
            else r = a / x;
            od[i] = r == a ? a : r;
        } else {
            const double v = Compare(Code, a, x) ? 1.0 : 0.0;
            od[i] = v == a ? a : v;
            os[i] = v == a ? kDouble : kInt;
        }
    }
    if constexpr (Code <= EOp::Divide)
        if (os != as) std::memset(os, kDouble, n);
    for (std::size_t k = 0; k < m; ++k) IrregularDouble(p, start + at[k], saved[k], savedState[k]);
    return true;
}

// Value i as IrregularDouble gives it from the operands as they are.
template <typename R> void FixDouble(const void* context, std::size_t i) {
    const CDoubleOperands<R>& p = *static_cast<const CDoubleOperands<R>*>(context);
    IrregularDouble(p, i, p.ad[i], p.as[i]);
}

// The wide loops' operands for arithmetic of doubles, as WideFloats; the
// values the wide loops leave go to IrregularDouble.
template <EOp Code, typename R>
std::optional<CWideOperands<double, R>> WideDoubles(const CDoubleOperands<R>& p) {
    if constexpr (Code > EOp::Divide) {
        return std::nullopt;
    } else {
        CWideOperands<double, R> w{p.ad, p.as, p.bv, p.bs, p.b, 0.0, 0, p.od, p.os, &FixDouble<R>, &p};
        if (p.bv) return w;
        if (Code == EOp::Divide && p.b == 0.0) return std::nullopt;
        if constexpr (Code == EOp::Add || Code == EOp::Subtract) {
            VornVariant undefined(0.0);
            undefined.SetUndef();
            const VornVariant r = p.op(undefined, *p.rhs);
            w.undefValue = static_cast<double>(r);
            w.undefState = static_cast<std::uint8_t>(r.Type() | (r.IsUndef() ? CValueColumn::kUndef : 0));
        }
        return w;
    }
}

template <EOp Code, typename R, bool Right>
std::size_t DoubleLoops(const CDoubleOperands<R>& p, std::size_t from, std::size_t n) {
    const std::optional<CWideOperands<double, R>> wide = WideDoubles<Code>(p);
    for (std::size_t start = from; start < n;) {
        if (wide) {
            start = WideArithmetic(Code, *wide, start, n);
            if (start == n) break;
        }
        const std::size_t count = std::min(kBlock, n - start);
        const bool done = count == kBlock ? DoubleBlock<Code, R, Right, kBlock>(p, start, count)
                                          : DoubleBlock<Code, R, Right, 0>(p, start, count);
        if (!done) return start;
        start += count;
    }
    return n;
}

template <typename R, bool Right>
std::size_t DoubleLoops(EOp code, const CDoubleOperands<R>& p, std::size_t from, std::size_t n) {
    switch (code) {
    case EOp::Add: return DoubleLoops<EOp::Add, R, Right>(p, from, n);
    case EOp::Subtract: return DoubleLoops<EOp::Subtract, R, Right>(p, from, n);
    case EOp::Multiply: return DoubleLoops<EOp::Multiply, R, Right>(p, from, n);
    case EOp::Divide: return DoubleLoops<EOp::Divide, R, Right>(p, from, n);
    case EOp::Greater: return DoubleLoops<EOp::Greater, R, Right>(p, from, n);
    case EOp::GreaterEqual: return DoubleLoops<EOp::GreaterEqual, R, Right>(p, from, n);
    case EOp::Less: return DoubleLoops<EOp::Less, R, Right>(p, from, n);
    case EOp::LessEqual: return DoubleLoops<EOp::LessEqual, R, Right>(p, from, n);
    case EOp::Equal: return DoubleLoops<EOp::Equal, R, Right>(p, from, n);
    default: return DoubleLoops<EOp::NotEqual, R, Right>(p, from, n);
    }
}

// The double loops of `code` over a's values from `from` into `od` and `os`
// (a's own arrays or others of its size), as RunFloats: a column of doubles
// without texts or data objects, combined by arithmetic or comparison with a
// defined number or a column of numbers at least as long.
std::size_t RunDoubles(const CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs,
                       const CValueColumn* right, double* od, std::uint8_t* os, std::size_t from) {
    if (!a.IsDouble() || a.HasOthers() || !(IsArithmetic(code) || IsComparison(code))) return from;
    const std::size_t n = a.size();
    if (rhs) {
        const std::uint8_t state = static_cast<std::uint8_t>(rhs->Type() | (rhs->IsUndef() ? CValueColumn::kUndef : 0));
        if (!DefinedNumber(state)) return from;
        const CDoubleOperands<double> p{a.Doubles(), a.States(), nullptr, nullptr, static_cast<double>(*rhs),
                                        rhs, op, od, os};
        return DoubleLoops<double, false>(code, p, from, n);
    }
    if (!right || right->size() < n || !right->HasValues() || right->HasOthers()) return from;
    if (right->IsDouble()) {
        const CDoubleOperands<double> p{a.Doubles(), a.States(), right->Doubles(), right->States(), 0.0,
                                        nullptr, op, od, os};
        return DoubleLoops<double, true>(code, p, from, n);
    }
    const CDoubleOperands<float> p{a.Doubles(), a.States(), right->Floats(), right->States(), 0.0,
                                   nullptr, op, od, os};
    return DoubleLoops<float, true>(code, p, from, n);
}

// RunFloats or RunDoubles by a's array, over its own arrays.
std::size_t RunInPlace(CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
                       std::size_t from) {
    if (a.IsDouble()) return RunDoubles(a, code, op, rhs, right, a.Doubles(), a.States(), from);
    return RunFloats(a, code, op, rhs, right, a.Floats(), a.States(), from);
}

// ---- functions of one value ----

// The functions the map loops know (EMath); Other calls the function given.
EMath Known(double (*fn)(double), double (*fn2)(double, double), double arg) {
    if (fn == &math::Sqrt) return EMath::Sqrt;
    if (fn == &math::Abs) return EMath::Abs;
    if (fn == &math::Floor) return EMath::Floor;
    if (fn == &math::Ceil) return EMath::Ceil;
    if (fn2 == &math::Power && arg == 2.0) return EMath::Square;
    return EMath::Other;
}

// The functions whose results from a float a float holds exactly.
bool KeepsFloats(EMath kind) { return kind == EMath::Abs || kind == EMath::Floor || kind == EMath::Ceil; }

struct CMapFunction {
    double (*fn)(double);
    double (*fn2)(double, double);
    double arg;
};

template <EMath Kind> inline double Apply(const CMapFunction& f, double d) {
    if constexpr (Kind == EMath::Sqrt) return std::sqrt(d);
    else if constexpr (Kind == EMath::Abs) return std::fabs(d);
    else if constexpr (Kind == EMath::Floor) return std::floor(d);
    else if constexpr (Kind == EMath::Ceil) return std::ceil(d);
    else if constexpr (Kind == EMath::Square) return d * d;
    else return f.fn ? f.fn(d) : f.fn2(d, f.arg);
}

// Values [start, start + n) of MapNumbers (n = N when N is not 0): every
// value a number; a defined one becomes the result as a double unless equal
// to it, an undefined one stays. True when a defined result is not finite.
template <EMath Kind, typename In, typename Out, std::size_t N>
bool MapBlock(const CMapFunction& f, const In* in, const std::uint8_t* is, Out* out, std::uint8_t* os,
              std::size_t n) {
    if constexpr (N != 0) n = N;
    // The results first, as vectors where the kind allows; then the values
    // one by one only in a block with an undefined value, a result equal to
    // its value or one not finite.
    double r[kBlock];
    bool equal = false, bad = false;
    std::size_t i0 = 0;
#if defined(__SSE2__)
    if constexpr (Kind == EMath::Sqrt || Kind == EMath::Abs || Kind == EMath::Square) {
        const __m128d zero = _mm_setzero_pd();
        __m128d eq = zero, wrong = zero;
        for (; i0 + 2 <= n; i0 += 2) {
            __m128d d;
            if constexpr (std::is_same_v<In, float>) {
                d = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i0))));
            } else {
                d = _mm_loadu_pd(in + i0);
            }
            __m128d x;
            if constexpr (Kind == EMath::Sqrt) x = _mm_sqrt_pd(d);
            else if constexpr (Kind == EMath::Abs) x = _mm_andnot_pd(_mm_set1_pd(-0.0), d);
            else x = _mm_mul_pd(d, d);
            _mm_storeu_pd(r + i0, x);
            eq = _mm_or_pd(eq, _mm_cmpeq_pd(x, d));
            wrong = _mm_or_pd(wrong, _mm_cmpneq_pd(_mm_sub_pd(x, x), zero)); // true for NaN too
        }
        equal = _mm_movemask_pd(eq) != 0;
        bad = _mm_movemask_pd(wrong) != 0;
    }
#endif
    for (std::size_t i = i0; i < n; ++i) {
        const double d = static_cast<double>(in[i]);
        r[i] = Apply<Kind>(f, d);
        equal |= r[i] == d;
        bad |= !(r[i] - r[i] == 0.0); // infinite or not a number
    }
    std::uint8_t marks = 0;
    for (std::size_t i = 0; i < n; ++i) marks |= is[i];
    if (!equal && !bad && !(marks & CValueColumn::kUndef)) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<Out>(r[i]);
        std::memset(os, kDouble, n);
        return false;
    }
    bool failed = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool defined = (is[i] & CValueColumn::kUndef) == 0;
        const bool keep = !defined || r[i] == static_cast<double>(in[i]);
        failed |= defined && !(r[i] - r[i] == 0.0);
        out[i] = keep ? static_cast<Out>(in[i]) : static_cast<Out>(r[i]);
        os[i] = keep ? is[i] : kDouble;
    }
    return failed;
}

template <EMath Kind, typename In, typename Out>
void MapArrays(const CMapFunction& f, const In* in, const std::uint8_t* is, Out* out, std::uint8_t* os,
               std::size_t n) {
    // The wide loops as far as they go, the block loops over what stops them.
    constexpr bool kWide = Kind == EMath::Sqrt || Kind == EMath::Square ? std::is_same_v<Out, double>
                                                                         : Kind != EMath::Other && std::is_same_v<In, Out>;
    bool bad = false;
    for (std::size_t start = 0; start < n;) {
        if constexpr (kWide) {
            start = WideMap<Kind>(in, is, out, os, start, n, bad);
            if (start == n) break;
        }
        const std::size_t count = std::min(kBlock, n - start);
        bad |= count == kBlock
                   ? MapBlock<Kind, In, Out, kBlock>(f, in + start, is + start, out + start, os + start, kBlock)
                   : MapBlock<Kind, In, Out, 0>(f, in + start, is + start, out + start, os + start, count);
        start += count;
    }
    if (bad) throw new CMathException("Floating point exception");
}

template <typename In, typename Out>
void MapArrays(EMath kind, const CMapFunction& f, const In* in, const std::uint8_t* is, Out* out,
               std::uint8_t* os, std::size_t n) {
    switch (kind) {
    case EMath::Sqrt: return MapArrays<EMath::Sqrt>(f, in, is, out, os, n);
    case EMath::Abs: return MapArrays<EMath::Abs>(f, in, is, out, os, n);
    case EMath::Floor: return MapArrays<EMath::Floor>(f, in, is, out, os, n);
    case EMath::Ceil: return MapArrays<EMath::Ceil>(f, in, is, out, os, n);
    case EMath::Square: return MapArrays<EMath::Square>(f, in, is, out, os, n);
    default: return MapArrays<EMath::Other>(f, in, is, out, os, n);
    }
}

} // namespace

bool MapNumbers(const CValueColumn& in, double (*fn)(double), double (*fn2)(double, double), double arg,
                CValueColumn& out) {
    const std::size_t n = in.size();
    if (!in.HasValues() || in.HasOthers() || out.size() != n) return false;
    const std::uint8_t* is = in.States();
    std::uint8_t odd = 0;
    for (std::size_t i = 0; i < n; ++i)
        odd |= static_cast<std::uint8_t>(static_cast<std::uint8_t>((is[i] & 0x0F) - kInt) > kDouble - kInt);
    if (odd) return false;
    const CMapFunction f{fn, fn2, arg};
    const EMath kind = Known(fn, fn2, arg);
    if (in.IsDouble()) {
        if (&out == &in) {
            CValueColumn& column = out;
            MapArrays(kind, f, column.Doubles(), column.States(), column.Doubles(), column.States(), n);
            return true;
        }
        CValueColumn result(n);
        double* od = result.PrepareDoubles();
        MapArrays(kind, f, in.Doubles(), is, od, result.States(), n);
        out = std::move(result);
        return true;
    }
    if (KeepsFloats(kind)) {
        if (&out == &in) {
            CValueColumn& column = out;
            MapArrays(kind, f, column.Floats(), column.States(), column.Floats(), column.States(), n);
            return true;
        }
        CValueColumn result(n);
        float* of = result.PrepareFloats();
        MapArrays(kind, f, in.Floats(), is, of, result.States(), n);
        out = std::move(result);
        return true;
    }
    CValueColumn result(n);
    double* od = result.PrepareDoubles();
    MapArrays(kind, f, in.Floats(), is, od, result.States(), n);
    out = std::move(result);
    return true;
}

bool CombineNumbers(const CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
                    CValueColumn& out) {
    if (out.size() != a.size() || !a.HasValues()) return false;
    std::size_t done;
    if (a.IsDouble()) {
        double* od = out.PrepareDoubles();
        done = RunDoubles(a, code, op, rhs, right, od, out.States(), 0);
    } else {
        float* of = out.PrepareFloats();
        done = RunFloats(a, code, op, rhs, right, of, out.States(), 0);
    }
    if (done == a.size()) return true;
    out.Clear();
    return false;
}

std::size_t CombineNumbers(CValueColumn& column, EOp code, ScalarOp op, const VornVariant* rhs,
                           const CValueColumn* right) {
    return RunInPlace(column, code, op, rhs, right, 0);
}

void Combine(CValueColumn& column, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
             std::vector<char>* changed, std::size_t from) {
    const std::size_t n = column.size();
    if (n == 0) return;
    const bool numeric = IsArithmetic(code) || IsComparison(code);
    std::uint8_t rhsState = 0;
    double rhsNumber = 0.0;
    if (rhs) {
        rhsState = static_cast<std::uint8_t>(rhs->Type() | (rhs->IsUndef() ? CValueColumn::kUndef : 0));
        if (DefinedNumber(rhsState)) rhsNumber = static_cast<double>(*rhs);
    }

    std::size_t i = from;
    if (!changed) i = RunInPlace(column, code, op, rhs, right, from);
    for (; i < n; ++i) {
        const std::uint8_t state = column.State(i);
        const std::uint8_t bState = rhs ? rhsState : right->State(i);
        if (numeric && DefinedNumber(bState) && (state == kFloat || state == kDouble)) {
            const double b = rhs ? rhsNumber : right->Number(i);
            std::uint8_t newState = state;
            bool differs = false;
            bool done;
            if (!column.IsDouble()) {
                float& stored = column.Floats()[i];
                done = state == kFloat && FastValue(code, stored, newState, static_cast<float>(b), differs);
            } else {
                double& stored = column.Doubles()[i];
                done = state == kFloat ? false : FastValue(code, stored, newState, b, differs);
            }
            if (done) {
                column.States()[i] = newState;
                if (differs && changed) (*changed)[i] = 1;
                continue;
            }
        }
        const VornVariant a = column.Get(i);
        const VornVariant r = op(a, rhs ? *rhs : right->Get(i));
        if (r.IsEmpty()) {
            column.SetEmpty(i);
        } else if (CValueColumn::Differs(a, r)) {
            column.Set(i, r);
            if (changed) (*changed)[i] = 1;
        }
    }
}

void Map(CValueColumn& column, double (*fn)(double), double (*fn2)(double, double), double arg,
         std::vector<char>* changed) {
    for (std::size_t i = 0; i < column.size(); ++i) {
        const std::uint8_t state = column.State(i);
        double d;
        if (CValueColumn::IsNumeric(state)) {
            if (state & CValueColumn::kUndef) continue;
            d = column.Number(i);
        } else {
            const VornVariant v = column.Get(i);
            if (v.IsUndef()) continue;
            d = static_cast<double>(v);
        }
        const double r = fn ? fn(d) : fn2(d, arg);
        if (!std::isfinite(r)) throw new CMathException("Floating point exception");
        StoreDouble(column, i, r, changed);
    }
}

std::vector<double> Doubles(const CValueColumn& column) {
    std::vector<double> out(column.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t state = column.State(i);
        out[i] = CValueColumn::IsNumeric(state) ? column.Number(i) : static_cast<double>(column.Get(i));
    }
    return out;
}

void Choose(CValueColumn& column, const std::vector<double>& whenTrue, const std::vector<double>& whenFalse,
            std::vector<char>* changed) {
    const std::vector<double> condition = Doubles(column);
    for (std::size_t i = 0; i < column.size(); ++i)
        StoreDouble(column, i, condition[i] > 0.0 ? whenTrue[i] : whenFalse[i], changed);
}

void CombineGrid(float* values, std::size_t n, bool hasUndef, float undef, EOp code, ScalarOp op,
                 const VornVariant* rhs, const float* right, bool rightHasUndef, float rightUndef) {
    const bool numeric = IsArithmetic(code) || IsComparison(code);
    const bool rhsNumber = rhs && !rhs->IsUndef() && rhs->Type() >= VornVariant::TypeInt &&
                           rhs->Type() <= VornVariant::TypeDouble;
    const float b = rhsNumber ? static_cast<float>(*rhs) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float a = values[i];
        const bool aUndef = hasUndef && a == undef;
        const bool bUndef = right ? rightHasUndef && right[i] == rightUndef : !rhsNumber;
        const float x = right ? right[i] : b;
        if (numeric && !aUndef && !bUndef) {
            float r;
            if (IsComparison(code)) {
                values[i] = Compare(code, a, x) ? 1.0f : 0.0f;
                continue;
            }
            if (Arithmetic(code, a, x, r)) {
                values[i] = r;
                continue;
            }
        }
        VornVariant va(a);
        if (aUndef) va.SetUndef();
        VornVariant vb;
        if (right) {
            vb = right[i];
            if (bUndef) vb.SetUndef();
        }
        const VornVariant result = op(va, right ? vb : *rhs);
        if (result.IsUndef() && hasUndef) {
            values[i] = undef;
            continue;
        }
        switch (result.Type()) {
        case VornVariant::TypeInt:
        case VornVariant::TypeLong:
        case VornVariant::TypeFloat:
        case VornVariant::TypeDouble:
        case VornVariant::TypeString: values[i] = static_cast<float>(result); break;
        default: values[i] = 0.0f; break;
        }
    }
}

} // namespace Vorn::columns
