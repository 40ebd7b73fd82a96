#include "spatial/ColumnKernels.h"

#include <algorithm>
#include <type_traits>

#include <immintrin.h>

// Every function using the AVX-512 instructions is built for them.
#define TW_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))

namespace Vorn::columns {

namespace {

constexpr std::uint8_t kUndef = CValueColumn::kUndef;

// Values per block: the states of a block are looked at first, then its
// values are combined while they are still in the first-level cache.
constexpr std::size_t kWide = 2048;

template <typename T> constexpr std::uint8_t TagOf() {
    return std::is_same_v<T, float> ? CValueColumn::kFloat : CValueColumn::kDouble;
}

// Values per step: one 512-bit vector of the left type.
template <typename T> constexpr std::size_t kLanes = 64 / sizeof(T);

// Whether the n states from s are all `tag`, with or without the mark.
TW_AVX512 inline bool AllOfTag(const std::uint8_t* s, std::size_t n, std::uint8_t tag) {
    const __m512i keep = _mm512_set1_epi8(static_cast<char>(~kUndef)), want = _mm512_set1_epi8(static_cast<char>(tag));
    __m512i odd = _mm512_setzero_si512();
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        odd = _mm512_or_si512(odd, _mm512_xor_si512(_mm512_and_si512(_mm512_loadu_si512(s + i), keep), want));
    bool any = _mm512_test_epi64_mask(odd, odd) != 0;
    for (; i < n; ++i) any |= ((s[i] & ~kUndef) ^ tag) != 0;
    return !any;
}

// Whether the n states from s are all numbers' (int to double), with or
// without the mark.
TW_AVX512 inline bool AllNumbers(const std::uint8_t* s, std::size_t n) {
    const __m512i tag = _mm512_set1_epi8(0x0F), first = _mm512_set1_epi8(static_cast<char>(CValueColumn::kInt));
    const __m512i span = _mm512_set1_epi8(static_cast<char>(CValueColumn::kDouble - CValueColumn::kInt));
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i t = _mm512_sub_epi8(_mm512_and_si512(_mm512_loadu_si512(s + i), tag), first);
        if (_mm512_cmpgt_epu8_mask(t, span)) return false;
    }
    for (; i < n; ++i)
        if (static_cast<std::uint8_t>((s[i] & 0x0F) - CValueColumn::kInt) > CValueColumn::kDouble - CValueColumn::kInt)
            return false;
    return true;
}

// The states of a step: 16 bytes for floats, 8 for doubles.
template <typename T> TW_AVX512 inline __m128i LoadStates(const std::uint8_t* s) {
    if constexpr (sizeof(T) == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    else return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
}
template <typename T> TW_AVX512 inline void StoreStates(std::uint8_t* s, __m128i v) {
    if constexpr (sizeof(T) == 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(s), v);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(s), v);
}

// The vector operations by the left type: 16 floats or 8 doubles.
TW_AVX512 inline __m512 Load(const float* v) { return _mm512_loadu_ps(v); }
TW_AVX512 inline __m512d Load(const double* v) { return _mm512_loadu_pd(v); }
TW_AVX512 inline void Store(float* to, __m512 v) { _mm512_storeu_ps(to, v); }
TW_AVX512 inline __m512 Broadcast(float v) { return _mm512_set1_ps(v); }
TW_AVX512 inline __m512d Broadcast(double v) { return _mm512_set1_pd(v); }
TW_AVX512 inline __m512 Blend(__mmask16 m, __m512 off, __m512 on) { return _mm512_mask_blend_ps(m, off, on); }
TW_AVX512 inline __m512d Blend(__mmask8 m, __m512d off, __m512d on) { return _mm512_mask_blend_pd(m, off, on); }
TW_AVX512 inline __mmask16 Equal(__m512 u, __m512 v) { return _mm512_cmp_ps_mask(u, v, _CMP_EQ_OQ); }
TW_AVX512 inline __mmask8 Equal(__m512d u, __m512d v) { return _mm512_cmp_pd_mask(u, v, _CMP_EQ_OQ); }
// A right column of floats beside a left one of doubles (the zero-masked
// form: the plain one starts from an undefined vector, which GCC 12 warns of).
TW_AVX512 inline __m512d Widened(const float* v) {
    return _mm512_maskz_cvtps_pd(static_cast<__mmask8>(0xFF), _mm256_loadu_ps(v));
}

template <EOp Code> TW_AVX512 inline __m512 Arithmetic(__m512 x, __m512 y) {
    if constexpr (Code == EOp::Add) return _mm512_add_ps(x, y);
    else if constexpr (Code == EOp::Subtract) return _mm512_sub_ps(x, y);
    else if constexpr (Code == EOp::Multiply) return _mm512_mul_ps(x, y);
    else return _mm512_div_ps(x, y);
}
template <EOp Code> TW_AVX512 inline __m512d Arithmetic(__m512d x, __m512d y) {
    if constexpr (Code == EOp::Add) return _mm512_add_pd(x, y);
    else if constexpr (Code == EOp::Subtract) return _mm512_sub_pd(x, y);
    else if constexpr (Code == EOp::Multiply) return _mm512_mul_pd(x, y);
    else return _mm512_div_pd(x, y);
}

// kLanes<T> values: a, as (and b, bs with a right column) into out, os.
// The variant's rules, with x the left and y the right value:
//   x op y for two defined values, x kept when the result equals it (as a
//   setter keeps a value equal to the one stored);
//   + and -: an undefined right value gives x; an undefined left value gives
//   the right operand (for - times -1), a plain number's being undefValue;
//   * and /: an undefined operand (or a zero divisor) gives x marked
//   undefined.
template <EOp Code, typename T, typename R, bool Right>
TW_AVX512 inline void Step(const CWideOperands<T, R>& p, std::size_t index, const T* a, const std::uint8_t* as,
                           const R* b, const std::uint8_t* bs, T* out, std::uint8_t* os, bool sameStates) {
    constexpr bool kFloats = std::is_same_v<T, float>;
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kUndef));
    const __m128i left = _mm_set1_epi8(static_cast<char>(TagOf<T>()));

    const auto x = Load(a);
    using V = std::remove_const_t<decltype(x)>;
    using Mask = decltype(Equal(x, x));
    const __m128i sx = LoadStates<T>(as);
    const Mask xUndef = static_cast<Mask>(_mm_test_epi8_mask(sx, mark));
    V y;
    __m128i sy = left;
    Mask yUndef = 0;
    if constexpr (Right) {
        if constexpr (std::is_same_v<R, T>) y = Load(b);
        else y = Widened(b);
        sy = LoadStates<T>(bs);
        yUndef = static_cast<Mask>(_mm_test_epi8_mask(sy, mark));
    } else {
        y = Broadcast(p.number);
    }

    // Lanes the loops leave to p.fix: a left number not of the left type, a
    // right one neither a float nor a double (never so for floats).
    Mask odd = 0;
    if constexpr (!kFloats) {
        const __m128i tag = _mm_set1_epi8(0x0F);
        odd = static_cast<Mask>(_mm_cmpneq_epi8_mask(_mm_and_si128(sx, tag), left));
        if constexpr (Right) {
            const __m128i ty = _mm_and_si128(sy, tag);
            odd |= static_cast<Mask>(_mm_cmpneq_epi8_mask(ty, _mm_set1_epi8(CValueColumn::kFloat)) &
                                     _mm_cmpneq_epi8_mask(ty, _mm_set1_epi8(CValueColumn::kDouble)));
        }
    }

    V r = Arithmetic<Code>(x, y);
    r = Blend(Equal(r, x), r, x);

    __m128i state;
    if constexpr (Code == EOp::Add || Code == EOp::Subtract) {
        if constexpr (Right) {
            V negated = y;
            if constexpr (Code == EOp::Subtract) negated = Arithmetic<EOp::Multiply>(y, Broadcast(T(-1)));
            r = Blend(yUndef, Blend(xUndef, r, negated), x);
            state = _mm_mask_blend_epi8(yUndef, _mm_mask_blend_epi8(xUndef, left, sy), sx);
        } else {
            r = Blend(xUndef, r, Broadcast(p.undefValue));
            state = _mm_mask_blend_epi8(xUndef, left, _mm_set1_epi8(static_cast<char>(p.undefState)));
        }
    } else {
        Mask marked = xUndef | yUndef;
        if constexpr (Code == EOp::Divide && Right) marked |= Equal(y, Broadcast(T(0)));
        r = Blend(marked, r, x);
        state = _mm_mask_blend_epi8(marked, left, _mm_or_si128(left, mark));
    }
    if constexpr (kFloats) {
        Store(out, r);
        // With a plain number, * and / keep every state as it was.
        if (!(sameStates && !Right && (Code == EOp::Multiply || Code == EOp::Divide))) StoreStates<T>(os, state);
    } else {
        _mm512_mask_storeu_pd(out, static_cast<Mask>(~odd), r);
        _mm_mask_storeu_epi8(os, static_cast<__mmask16>(static_cast<Mask>(~odd)), state);
        if (p.fix)
            for (unsigned bits = odd; bits; bits &= bits - 1) p.fix(p.context, index + __builtin_ctz(bits));
    }
}

// The blocks from `from` to `to` while their states allow the wide loops.
template <EOp Code, typename T, typename R, bool Right>
TW_AVX512 std::size_t Loops(const CWideOperands<T, R>& operands, std::size_t from, std::size_t to) {
    constexpr std::size_t L = kLanes<T>;
    // A copy in registers: the stores of states might otherwise change it.
    const CWideOperands<T, R> p = operands;
    const bool sameStates = p.os == p.as;
    for (std::size_t start = from; start < to; start += kWide) {
        const std::size_t end = std::min(to, start + kWide);
        if constexpr (std::is_same_v<T, float>) {
            if (!AllOfTag(p.as + start, end - start, TagOf<T>())) return start;
            if (Right && !AllOfTag(p.bs + start, end - start, TagOf<R>())) return start;
        } else {
            if (!AllNumbers(p.as + start, end - start)) return start;
            if (Right && !AllNumbers(p.bs + start, end - start)) return start;
        }
        std::size_t i = start;
        for (; i + L <= end; i += L)
            Step<Code, T, R, Right>(p, i, p.a + i, p.as + i, Right ? p.b + i : nullptr, Right ? p.bs + i : nullptr,
                                    p.out + i, p.os + i, sameStates);
        if (i == end) continue;
        // The last few values through one step over copies, filled up with
        // defined ones.
        const std::size_t k = end - i;
        T a[L], out[L];
        R b[L];
        std::uint8_t as[16], bs[16], os[16];
        std::fill_n(a, L, T(1));
        std::fill_n(b, L, R(1));
        std::fill_n(as, L, TagOf<T>());
        std::fill_n(bs, L, TagOf<R>());
        std::copy_n(p.a + i, k, a);
        std::copy_n(p.as + i, k, as);
        if constexpr (Right) {
            std::copy_n(p.b + i, k, b);
            std::copy_n(p.bs + i, k, bs);
        }
        // Lanes left to p.fix keep what the copies held; p.fix writes the
        // column's own value afterwards.
        std::copy_n(a, L, out);
        std::copy_n(as, L, os);
        CWideOperands<T, R> tail = p;
        tail.fix = nullptr;
        Step<Code, T, R, Right>(tail, i, a, as, b, bs, out, os, false);
        for (std::size_t j = 0; j < k; ++j) {
            if constexpr (!std::is_same_v<T, float>) {
                const std::uint8_t t = as[j] & 0x0F, u = bs[j] & 0x0F;
                if (t != TagOf<T>() || (Right && u != CValueColumn::kFloat && u != CValueColumn::kDouble)) {
                    p.fix(p.context, i + j);
                    continue;
                }
            }
            p.out[i + j] = out[j];
            p.os[i + j] = os[j];
        }
    }
    return to;
}

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    return has;
}

template <EOp Code, typename T, typename R>
std::size_t Dispatch(const CWideOperands<T, R>& p, std::size_t from, std::size_t to) {
    return p.b ? Loops<Code, T, R, true>(p, from, to) : Loops<Code, T, R, false>(p, from, to);
}

// ---- functions of one value ----

// Eight values as doubles, and back into their array.
TW_AVX512 inline __m512d Load8(const double* v) { return _mm512_loadu_pd(v); }
TW_AVX512 inline __m512d Load8(const float* v) { return Widened(v); }
TW_AVX512 inline void Store8(double* to, __m512d v) { _mm512_storeu_pd(to, v); }
TW_AVX512 inline void Store8(float* to, __m512d v) {
    _mm256_storeu_ps(to, _mm512_maskz_cvtpd_ps(static_cast<__mmask8>(0xFF), v));
}

// The zero-masked forms over all lanes, as for Widened.
template <EMath Kind> TW_AVX512 inline __m512d Function(__m512d d) {
    constexpr __mmask8 all = 0xFF;
    if constexpr (Kind == EMath::Sqrt) return _mm512_maskz_sqrt_pd(all, d);
    else if constexpr (Kind == EMath::Square) return _mm512_mul_pd(d, d);
    else if constexpr (Kind == EMath::Abs) return _mm512_abs_pd(d);
    else if constexpr (Kind == EMath::Floor) return _mm512_maskz_roundscale_pd(all, d, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    else return _mm512_maskz_roundscale_pd(all, d, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// Eight values: the result where defined and different from the value, with
// a double's state; the value and its state otherwise. Adds the defined
// values whose result is not finite to `bad`.
template <EMath Kind, typename In, typename Out>
TW_AVX512 inline void MapStep(const In* in, const std::uint8_t* is, Out* out, std::uint8_t* os, __mmask8& bad) {
    const __m512d d = Load8(in);
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(is));
    const __mmask8 undefined = static_cast<__mmask8>(_mm_test_epi8_mask(s, _mm_set1_epi8(static_cast<char>(kUndef))));
    const __m512d r = Function<Kind>(d);
    const __mmask8 keep = undefined | Equal(r, d);
    const __mmask8 finite = Equal(_mm512_sub_pd(r, r), _mm512_setzero_pd()); // false for NaN and infinity
    bad |= static_cast<__mmask8>(~undefined & ~finite);
    Store8(out, Blend(keep, r, d));
    const __m128i state = _mm_mask_blend_epi8(keep, _mm_set1_epi8(static_cast<char>(CValueColumn::kDouble)), s);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(os), state);
}

// Every state is a number's: the function maps the number whatever its type.
template <EMath Kind, typename In, typename Out>
TW_AVX512 std::size_t MapLoops(const In* in, const std::uint8_t* is, Out* out, std::uint8_t* os, std::size_t from,
                               std::size_t to, bool& failed) {
    __mmask8 bad = 0;
    std::size_t start = from;
    for (; start < to; start += kWide) {
        const std::size_t end = std::min(to, start + kWide);
        std::size_t i = start;
        for (; i + 8 <= end; i += 8) MapStep<Kind>(in + i, is + i, out + i, os + i, bad);
        if (i == end) continue;
        // The last few values through one step over copies, filled up with
        // defined ones whose results are finite.
        const std::size_t k = end - i;
        In a[8];
        Out b[8];
        std::uint8_t as[16], bs[16];
        std::fill_n(a, 8, In(1));
        std::fill_n(as, 8, TagOf<In>());
        std::copy_n(in + i, k, a);
        std::copy_n(is + i, k, as);
        MapStep<Kind>(a, as, b, bs, bad);
        std::copy_n(b, k, out + i);
        std::copy_n(bs, k, os + i);
    }
    if (bad) failed = true;
    return to;
}

} // namespace

template <EMath Kind, typename In, typename Out>
std::size_t WideMap(const In* in, const std::uint8_t* is, Out* out, std::uint8_t* os, std::size_t from,
                    std::size_t to, bool& bad) {
    if (!HasAvx512()) return from;
    return MapLoops<Kind>(in, is, out, os, from, to, bad);
}

template std::size_t WideMap<EMath::Sqrt>(const float*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                          std::size_t, bool&);
template std::size_t WideMap<EMath::Sqrt>(const double*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                          std::size_t, bool&);
template std::size_t WideMap<EMath::Square>(const float*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                            std::size_t, bool&);
template std::size_t WideMap<EMath::Square>(const double*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                            std::size_t, bool&);
template std::size_t WideMap<EMath::Abs>(const float*, const std::uint8_t*, float*, std::uint8_t*, std::size_t,
                                         std::size_t, bool&);
template std::size_t WideMap<EMath::Abs>(const double*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                         std::size_t, bool&);
template std::size_t WideMap<EMath::Floor>(const float*, const std::uint8_t*, float*, std::uint8_t*, std::size_t,
                                           std::size_t, bool&);
template std::size_t WideMap<EMath::Floor>(const double*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                           std::size_t, bool&);
template std::size_t WideMap<EMath::Ceil>(const float*, const std::uint8_t*, float*, std::uint8_t*, std::size_t,
                                          std::size_t, bool&);
template std::size_t WideMap<EMath::Ceil>(const double*, const std::uint8_t*, double*, std::uint8_t*, std::size_t,
                                          std::size_t, bool&);

template <typename T, typename R>
std::size_t WideArithmetic(EOp code, const CWideOperands<T, R>& p, std::size_t from, std::size_t to) {
    if (!HasAvx512()) return from;
    switch (code) {
    case EOp::Add: return Dispatch<EOp::Add>(p, from, to);
    case EOp::Subtract: return Dispatch<EOp::Subtract>(p, from, to);
    case EOp::Multiply: return Dispatch<EOp::Multiply>(p, from, to);
    case EOp::Divide: return Dispatch<EOp::Divide>(p, from, to);
    default: return from;
    }
}

template std::size_t WideArithmetic(EOp, const CWideOperands<float, float>&, std::size_t, std::size_t);
template std::size_t WideArithmetic(EOp, const CWideOperands<double, double>&, std::size_t, std::size_t);
template std::size_t WideArithmetic(EOp, const CWideOperands<double, float>&, std::size_t, std::size_t);

} // namespace Vorn::columns
