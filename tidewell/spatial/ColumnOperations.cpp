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

// The loop for the common case: every value a defined float, the right
// operand a defined number (or a column of defined floats), no division by
// zero and nothing to report. Arithmetic keeps the state; a comparison stores
// int 0 or 1 unless equal to the float it replaces, which then stays.
template <EOp Code> void FloatLoop(float* f, std::uint8_t* s, std::size_t n, float b, const float* right) {
    for (std::size_t i = 0; i < n; ++i) {
        const float a = f[i];
        const float x = right ? right[i] : b;
        if constexpr (Code <= EOp::Divide) {
            float r;
            if constexpr (Code == EOp::Add) r = a + x;
            else if constexpr (Code == EOp::Subtract) r = a - x;
            else if constexpr (Code == EOp::Multiply) r = a * x;
            else r = a / x;
            f[i] = r == a ? a : r; // an equal result keeps the stored value (0 and -0)
        } else {
            const float r = Compare(Code, a, x) ? 1.0f : 0.0f;
            s[i] = a == r ? kFloat : kInt;
            f[i] = a == r ? a : r;
        }
    }
}

// The same loop with the right operand at hand, for right columns of floats
// that may hold zeros: false when a division would meet one.
bool UniformFloats(CValueColumn& column, EOp code, float b, const float* right) {
    float* f = column.Floats();
    std::uint8_t* s = column.States();
    const std::size_t n = column.size();
    if (code == EOp::Divide) {
        if (!right && b == 0.0f) return false;
        if (right)
            for (std::size_t i = 0; i < n; ++i)
                if (right[i] == 0.0f) return false;
    }
    switch (code) {
    case EOp::Add: FloatLoop<EOp::Add>(f, s, n, b, right); return true;
    case EOp::Subtract: FloatLoop<EOp::Subtract>(f, s, n, b, right); return true;
    case EOp::Multiply: FloatLoop<EOp::Multiply>(f, s, n, b, right); return true;
    case EOp::Divide: FloatLoop<EOp::Divide>(f, s, n, b, right); return true;
    case EOp::Greater: FloatLoop<EOp::Greater>(f, s, n, b, right); return true;
    case EOp::GreaterEqual: FloatLoop<EOp::GreaterEqual>(f, s, n, b, right); return true;
    case EOp::Less: FloatLoop<EOp::Less>(f, s, n, b, right); return true;
    case EOp::LessEqual: FloatLoop<EOp::LessEqual>(f, s, n, b, right); return true;
    case EOp::Equal: FloatLoop<EOp::Equal>(f, s, n, b, right); return true;
    case EOp::NotEqual: FloatLoop<EOp::NotEqual>(f, s, n, b, right); return true;
    default: return false;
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

// Values per block of CombineFloats: a block of fixed length compiles to a
// vector loop, and a block holding an undefined operand or a zero divisor is
// gone over again value by value.
constexpr std::size_t kBlock = 256;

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

// One block of n values (N of them when N is not 0); whether any of them
// needs the value-by-value way. Values and states are separate loops, so
// that each compiles to vector code.
template <EOp Code, bool Right, std::size_t N>
inline bool FloatBlock(const float* __restrict af, const std::uint8_t* __restrict as, const float* __restrict bf,
                       const std::uint8_t* __restrict bs, float b, float* __restrict of,
                       std::uint8_t* __restrict os, std::size_t n) {
    const std::size_t count = N ? N : n;
    std::size_t i0 = 0;
    if constexpr (Code <= EOp::Divide) {
        // Four values at a time, with the select of FloatResult.
        using Four = float __attribute__((vector_size(16)));
        const Four bb = {b, b, b, b};
        for (; i0 + 4 <= count; i0 += 4) {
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
    for (std::size_t i = i0; i < count; ++i) {
        float r;
        std::uint8_t state;
        FloatResult<Code>(af[i], Right ? bf[i] : b, r, state);
        of[i] = r;
        if constexpr (Code > EOp::Divide) os[i] = state;
    }
    if constexpr (Code <= EOp::Divide) std::memset(os, kFloat, count);
    std::uint8_t irregular = 0;
    for (std::size_t i = 0; i < count; ++i) irregular |= static_cast<std::uint8_t>(as[i] ^ kFloat);
    if constexpr (Right)
        for (std::size_t i = 0; i < count; ++i) irregular |= static_cast<std::uint8_t>(bs[i] ^ kFloat);
    if constexpr (Code == EOp::Divide) {
        if constexpr (Right) {
            for (std::size_t i = 0; i < count; ++i) irregular |= static_cast<std::uint8_t>(bf[i] == 0.0f);
        } else {
            irregular |= static_cast<std::uint8_t>(b == 0.0f);
        }
    }
    return irregular != 0;
}

// Value i of CombineFloats by the variant operator; false when its result
// cannot be stored in the float array.
bool IrregularValue(const CValueColumn& a, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
                    std::size_t i, float* of, std::uint8_t* os) {
    const std::uint8_t state = a.State(i);
    if ((state & 0x0F) != kFloat) return false;
    const VornVariant av = a.Get(i);
    const VornVariant r = op(av, rhs ? *rhs : right->Get(i));
    if (r.IsEmpty()) {
        os[i] = CValueColumn::kEmpty;
        of[i] = 0.0f;
        return true;
    }
    if (!CValueColumn::Differs(av, r)) {
        os[i] = state;
        of[i] = a.Floats()[i];
        return true;
    }
    const std::uint8_t type = static_cast<std::uint8_t>(r.Type() | (r.IsUndef() ? CValueColumn::kUndef : 0));
    if (r.Type() == VornVariant::TypeFloat) {
        of[i] = static_cast<float>(r);
    } else if (r.Type() == VornVariant::TypeInt && static_cast<int>(r) >= -(1 << 24) &&
               static_cast<int>(r) <= (1 << 24)) {
        of[i] = static_cast<float>(static_cast<int>(r));
    } else {
        return false;
    }
    os[i] = type;
    return true;
}

template <EOp Code, bool Right>
bool FloatsInto(const CValueColumn& a, ScalarOp op, const VornVariant* rhs, const CValueColumn* right, float b,
                float* of, std::uint8_t* os) {
    const std::size_t n = a.size();
    const float* af = a.Floats();
    const std::uint8_t* as = a.States();
    const float* bf = right ? right->Floats() : nullptr;
    const std::uint8_t* bs = right ? right->States() : nullptr;
    for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t count = std::min(kBlock, n - start);
        const float* rf = bf ? bf + start : nullptr;
        const std::uint8_t* rs = bs ? bs + start : nullptr;
        const bool irregular =
            count == kBlock
                ? FloatBlock<Code, Right, kBlock>(af + start, as + start, rf, rs, b, of + start, os + start, count)
                : FloatBlock<Code, Right, 0>(af + start, as + start, rf, rs, b, of + start, os + start, count);
        if (!irregular) continue;
        for (std::size_t i = start; i < start + count; ++i) {
            const bool regular = as[i] == kFloat && (!bs || bs[i] == kFloat) &&
                                 (Code != EOp::Divide || (bf ? bf[i] : b) != 0.0f);
            if (!regular && !IrregularValue(a, op, rhs, right, i, of, os)) return false;
        }
    }
    return true;
}

template <EOp Code>
bool Into(const CValueColumn& a, ScalarOp op, const VornVariant* rhs, const CValueColumn* right, float b, float* of,
          std::uint8_t* os) {
    return right ? FloatsInto<Code, true>(a, op, rhs, right, b, of, os)
                 : FloatsInto<Code, false>(a, op, rhs, right, b, of, os);
}

} // namespace

bool CombineFloats(const CValueColumn& a, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
                   CValueColumn& out) {
    if (!a.HasValues() || a.IsDouble() || out.size() != a.size() || !(IsArithmetic(code) || IsComparison(code)))
        return false;
    float b = 0.0f;
    if (rhs) {
        const std::uint8_t state = static_cast<std::uint8_t>(rhs->Type() | (rhs->IsUndef() ? CValueColumn::kUndef : 0));
        if (!DefinedNumber(state)) return false;
        // The float loop computes in float, as the variant does for a float
        // left operand: b as float.
        b = static_cast<float>(*rhs);
    } else if (!right || right->size() < a.size() || !right->HasValues() || right->IsDouble()) {
        return false;
    }
    float* of = out.PrepareFloats();
    std::uint8_t* os = out.States();
    switch (code) {
    case EOp::Add: return Into<EOp::Add>(a, op, rhs, right, b, of, os);
    case EOp::Subtract: return Into<EOp::Subtract>(a, op, rhs, right, b, of, os);
    case EOp::Multiply: return Into<EOp::Multiply>(a, op, rhs, right, b, of, os);
    case EOp::Divide: return Into<EOp::Divide>(a, op, rhs, right, b, of, os);
    case EOp::Greater: return Into<EOp::Greater>(a, op, rhs, right, b, of, os);
    case EOp::GreaterEqual: return Into<EOp::GreaterEqual>(a, op, rhs, right, b, of, os);
    case EOp::Less: return Into<EOp::Less>(a, op, rhs, right, b, of, os);
    case EOp::LessEqual: return Into<EOp::LessEqual>(a, op, rhs, right, b, of, os);
    case EOp::Equal: return Into<EOp::Equal>(a, op, rhs, right, b, of, os);
    case EOp::NotEqual: return Into<EOp::NotEqual>(a, op, rhs, right, b, of, os);
    default: return false;
    }
}

void Combine(CValueColumn& column, EOp code, ScalarOp op, const VornVariant* rhs, const CValueColumn* right,
             std::vector<char>* changed) {
    const std::size_t n = column.size();
    if (n == 0) return;
    const bool numeric = IsArithmetic(code) || IsComparison(code);
    std::uint8_t rhsState = 0;
    double rhsNumber = 0.0;
    if (rhs) {
        rhsState = static_cast<std::uint8_t>(rhs->Type() | (rhs->IsUndef() ? CValueColumn::kUndef : 0));
        if (DefinedNumber(rhsState)) rhsNumber = static_cast<double>(*rhs);
    }

    if (numeric && !changed && column.HasValues() && !column.IsDouble() && column.AllStates(kFloat)) {
        if (rhs && DefinedNumber(rhsState) && UniformFloats(column, code, static_cast<float>(rhsNumber), nullptr))
            return;
        if (right && right->HasValues() && !right->IsDouble() && right->AllStates(kFloat) &&
            UniformFloats(column, code, 0.0f, right->Floats()))
            return;
    }

    for (std::size_t i = 0; i < n; ++i) {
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
