#include "spatial/ColumnOperations.h"

#include "foundation/CMathException.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Whether a right operand of `code` keeps CombineFloats' results within the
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

// The blocks from value `from` while each holds floats only; the value where
// they stopped (n when done).
template <EOp Code, bool Right> std::size_t FloatLoops(const CFloatOperands& p, std::size_t from, std::size_t n) {
    for (std::size_t start = from; start < n; start += kBlock) {
        const std::size_t count = std::min(kBlock, n - start);
        const bool done = count == kBlock ? FloatBlock<Code, Right, kBlock>(p, start, count)
                                          : FloatBlock<Code, Right, 0>(p, start, count);
        if (!done) return start;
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

} // namespace

bool CombineFloats(const CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
                   CValueColumn& out) {
    if (out.size() != a.size() || !a.HasValues() || a.IsDouble()) return false;
    float* of = out.PrepareFloats();
    if (RunFloats(a, code, op, rhs, right, of, out.States(), 0) == a.size()) return true;
    out.Clear();
    return false;
}

std::size_t CombineFloats(CValueColumn& column, EOp code, ScalarOp op, const VornVariant* rhs,
                          const CValueColumn* right) {
    return RunFloats(column, code, op, rhs, right, column.Floats(), column.States(), 0);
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
    if (!changed) i = RunFloats(column, code, op, rhs, right, column.Floats(), column.States(), from);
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
