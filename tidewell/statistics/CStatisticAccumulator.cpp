/*
 * Keeps the running state for each value and folds whole groups of timesteps into it. Add splits
 * the values into blocks shared out over OpenMP threads. CombineBlock groups up to four timesteps
 * of one kind that cover the whole block; CombineSteps turns their marks or undefined values into
 * 0/1 masks; and Combine applies the masks in branch-free loops to the extremes, undefined counts,
 * sums and squares. The extremes start as floats and switch to doubles at the first double
 * timestep, and the counts widen as the timestep total grows. Results are read per value at the
 * end, and Release frees each statistic's state.
 */
#include "statistics/CStatisticAccumulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Vorn {

namespace {

constexpr std::size_t kBlock = CStatisticAccumulator::kBlockValues;
// Timesteps combined in one loop over a block: each value's state is loaded
// and stored once for all of them.
constexpr std::size_t kTogether = 4;

// Selections written as bit masks (take = 0 or 1), which the compiler
// vectorises where it leaves a conditional expression as a branch.
template <typename T> T Picked(std::uint32_t take, T a, T b) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    // A take of 1 gives an all-ones mask and so returns a; a take of 0 gives an all-zero mask and
    // returns b.
    const Bits mask = Bits{0} - Bits{take};
    return std::bit_cast<T>((std::bit_cast<Bits>(a) & mask) | (std::bit_cast<Bits>(b) & ~mask));
}

template <typename M> std::uint32_t Lower(M v, M m) {
    // m != m holds only for NaN, so the first defined value replaces the NaN an extreme starts
    // with; after that only a strictly lower value does.
    return static_cast<std::uint32_t>(v < m) | static_cast<std::uint32_t>(m != m);
}
template <typename M> std::uint32_t Higher(M v, M m) {
    return static_cast<std::uint32_t>(v > m) | static_cast<std::uint32_t>(m != m);
}

// The extremes of the defined values so far (NaN while none), value i of
// timestep s being values[s][i], defined where keep[s][i] is 1. Minimum and
// maximum in one loop when both are kept.
template <std::size_t G, typename M, typename V>
void Extremes(M* minimum, M* maximum, const V* const* values, const std::uint32_t (*keep)[kBlock], std::size_t n) {
    if (minimum && maximum) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            M lo = minimum[i], hi = maximum[i];
#pragma GCC unroll 8
            for (std::size_t s = 0; s < G; ++s) {
                const M v = static_cast<M>(values[s][i]);
                // ANDing with keep leaves the extreme unchanged for an undefined value, whatever
                // bits that value holds.
                lo = Picked(keep[s][i] & Lower(v, lo), v, lo);
                hi = Picked(keep[s][i] & Higher(v, hi), v, hi);
            }
            minimum[i] = lo;
            maximum[i] = hi;
        }
    } else if (minimum) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            M lo = minimum[i];
#pragma GCC unroll 8
            for (std::size_t s = 0; s < G; ++s) {
                const M v = static_cast<M>(values[s][i]);
                lo = Picked(keep[s][i] & Lower(v, lo), v, lo);
            }
            minimum[i] = lo;
        }
    } else if (maximum) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            M hi = maximum[i];
#pragma GCC unroll 8
            for (std::size_t s = 0; s < G; ++s) {
                const M v = static_cast<M>(values[s][i]);
                hi = Picked(keep[s][i] & Higher(v, hi), v, hi);
            }
            maximum[i] = hi;
        }
    }
}

// Adds 1 to counts[i] where keep[i] is 0, looking at 64 values at a time
// and going through them one by one only where one is undefined.
template <typename C> void CountWhereUndefined(C* counts, const std::uint32_t* keep, std::size_t n) {
    for (std::size_t g = 0; g < n; g += 64) {
        const std::size_t m = std::min<std::size_t>(64, n - g);
        std::uint32_t defined = 0;
#pragma omp simd reduction(+ : defined)
        for (std::size_t i = 0; i < m; ++i) defined += keep[g + i];
        // A chunk whose 64 values are all defined is skipped without touching its counts.
        if (defined == m) continue;
        // Adds 1 - keep: 1 for an undefined value and 0 otherwise, with no branch.
        for (std::size_t i = 0; i < m; ++i) counts[g + i] = static_cast<C>(counts[g + i] + (1 - keep[g + i]));
    }
}

} // namespace

CStatisticAccumulator::CStatisticAccumulator(std::size_t size, unsigned which, int threads)
    : m_size(size), m_threads(std::max(1, threads)) {
    // NaN marks an extreme or a shift that has seen no defined value yet; Defined reads it that
    // way.
    const float none = std::numeric_limits<float>::quiet_NaN();
    if (which & Min) m_minF.assign(size, none);
    if (which & Max) m_maxF.assign(size, none);
    if (which & (Mean | StdVar)) {
        m_undefined8.assign(size, 0);
        m_sum.assign(size, 0.0);
    }
    if (which & StdVar) {
        // A shift is kept only for the deviation; the mean alone sums the plain values.
        m_shift.assign(size, none);
        m_squares.assign(size, 0.0);
    }
}

// Floats convert exactly to doubles, so the extremes so far survive, and afterwards only the
// double arrays are updated.
void CStatisticAccumulator::PromoteExtremes() {
    if (!m_minF.empty()) {
        m_minD.assign(m_minF.begin(), m_minF.end());
        std::vector<float>().swap(m_minF);
    }
    if (!m_maxF.empty()) {
        m_maxD.assign(m_maxF.begin(), m_maxF.end());
        std::vector<float>().swap(m_maxF);
    }
}

void CStatisticAccumulator::WidenCounts(std::size_t steps) {
    // steps is the total after the coming Add, so a count widens before it could overflow.
    // Example: 250 steps so far plus a group of 8 gives 258 > 255, and bytes become 16-bit counts.
    if (!m_undefined8.empty() && steps > std::numeric_limits<std::uint8_t>::max()) {
        m_undefined16.assign(m_undefined8.begin(), m_undefined8.end());
        std::vector<std::uint8_t>().swap(m_undefined8);
    }
    if (!m_undefined16.empty() && steps > std::numeric_limits<std::uint16_t>::max()) {
        m_undefined32.assign(m_undefined16.begin(), m_undefined16.end());
        std::vector<std::uint16_t>().swap(m_undefined16);
    }
}

void CStatisticAccumulator::CountUndefined(const std::uint32_t* keep, std::size_t from, std::size_t n) {
    if (!m_undefined8.empty()) CountWhereUndefined(m_undefined8.data() + from, keep, n);
    else if (!m_undefined16.empty()) CountWhereUndefined(m_undefined16.data() + from, keep, n);
    else if (!m_undefined32.empty()) CountWhereUndefined(m_undefined32.data() + from, keep, n);
}

std::size_t CStatisticAccumulator::UndefinedCount(std::size_t i) const {
    if (!m_undefined8.empty()) return m_undefined8[i];
    if (!m_undefined16.empty()) return m_undefined16[i];
    return m_undefined32[i];
}

template <std::size_t G, typename V>
void CStatisticAccumulator::Combine(const V* const* values, const std::uint32_t (*keep)[kBlockValues], std::size_t from,
                                    std::size_t n) {
    const std::uint32_t(*defined)[kBlock] = keep;
    if (!m_minF.empty() || !m_maxF.empty())
        Extremes<G>(m_minF.empty() ? nullptr : m_minF.data() + from, m_maxF.empty() ? nullptr : m_maxF.data() + from,
                    values, defined, n);
    if (!m_minD.empty() || !m_maxD.empty())
        Extremes<G>(m_minD.empty() ? nullptr : m_minD.data() + from, m_maxD.empty() ? nullptr : m_maxD.data() + from,
                    values, defined, n);
    if (m_sum.empty()) return;
    // Undefined values are counted per timestep, so the mean and deviation can divide by the
    // number of defined timesteps.
    for (std::size_t s = 0; s < G; ++s) CountUndefined(defined[s], from, n);
    double* sum = m_sum.data() + from;
    if (m_shift.empty()) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            double total = sum[i];
#pragma GCC unroll 8
            // Picked adds 0.0 for an undefined value, so whatever an undefined slot holds, NaN
            // included, never reaches the sum.
            for (std::size_t s = 0; s < G; ++s) total += Picked(defined[s][i], static_cast<double>(values[s][i]), 0.0);
            sum[i] = total;
        }
        return;
    }
    // The shift is NaN until the value's first defined timestep sets it.
    float* shift = m_shift.data() + from;
    double* squares = m_squares.data() + from;
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) {
        float k = shift[i];
        double total = sum[i], square = squares[i];
#pragma GCC unroll 8
        for (std::size_t s = 0; s < G; ++s) {
            const V v = values[s][i];
            // k != k holds until the first defined timestep, which then sets the shift to that
            // value as a float.
            k = Picked(static_cast<std::uint32_t>(k != k) & defined[s][i], static_cast<float>(v), k);
            // Summing differences from the shift keeps the squares small, so less is lost to
            // cancellation. Example: 100.5 and 101.5 give shift 100.5, d of 0 and 1, sum 1 and
            // squares 1; n = 2 gives mean 101 and deviation sqrt(0.5 - 0.25) = 0.5.
            const double d = Picked(defined[s][i], static_cast<double>(v) - static_cast<double>(k), 0.0);
            total += d;
            square += d * d;
        }
        shift[i] = k;
        sum[i] = total;
        squares[i] = square;
    }
}

template <std::size_t G>
void CStatisticAccumulator::CombineSteps(const CStep* steps, std::uint32_t (*keep)[kBlockValues], std::size_t from,
                                         std::size_t n) {
    // Which values are defined, once for all the statistics' loops.
    for (std::size_t s = 0; s < G; ++s) {
        std::uint32_t* into = keep[s];
        // Marked values are undefined where their mark bit is set; a grid's floats are undefined
        // where they equal its undefined value.
        if (steps[s].marks) {
            const std::uint8_t* marks = steps[s].marks + from;
            const std::uint8_t mark = steps[s].mark;
#pragma omp simd
            for (std::size_t i = 0; i < n; ++i) into[i] = (marks[i] & mark) == 0;
        } else {
            const float* values = steps[s].floats + from;
            const float undef = steps[s].undef;
#pragma omp simd
            for (std::size_t i = 0; i < n; ++i) into[i] = values[i] != undef;
        }
    }
    // The first step sets the kind for all G steps, since CombineBlock groups only steps of one
    // kind.
    if (steps[0].doubles) {
        const double* values[G];
        for (std::size_t s = 0; s < G; ++s) values[s] = steps[s].doubles + from;
        Combine<G>(values, keep, from, n);
    } else {
        const float* values[G];
        for (std::size_t s = 0; s < G; ++s) values[s] = steps[s].floats + from;
        Combine<G>(values, keep, from, n);
    }
}

// Compiled twice, for AVX2 and for any x86-64, with the loops it calls; the
// loader picks the one the processor runs.
__attribute__((target_clones("avx2", "default"), flatten)) void
CStatisticAccumulator::CombineBlock(const CStep* steps, std::size_t count, std::size_t from, std::size_t to) {
    // The masks of up to four timesteps for one block live on each thread's stack, so threads
    // share no scratch space.
    std::uint32_t keep[kTogether][kBlockValues];
    for (std::size_t s = 0; s < count;) {
        // Timesteps of one kind of value that have the whole block go
        // together, up to kTogether of them.
        const auto together = [&](std::size_t k) {
            // The grouped loops read every value of the block from every step, so a timestep
            // ending inside the block cannot join a group.
            return steps[k].n >= to && !steps[k].doubles == !steps[s].doubles;
        };
        std::size_t g = 0;
        while (g < kTogether && s + g < count && together(s + g)) ++g;
        // Example: kinds float, float, float, double give CombineSteps<2>, then <1> for the third
        // float, then <1> for the double.
        if (g >= 4) {
            CombineSteps<4>(steps + s, keep, from, to - from);
            s += 4;
        } else if (g >= 2) {
            CombineSteps<2>(steps + s, keep, from, to - from);
            s += 2;
        } else {
            // Values the timestep does not have are undefined in it.
            const std::size_t have = std::min(to, std::max(from, steps[s].n));
            if (have < to && !m_sum.empty()) {
                // An all-zero mask marks a whole chunk undefined; chunks are capped at 64 values
                // so they stay inside it.
                const std::uint32_t none[64] = {};
                for (std::size_t at = have; at < to; at += 64)
                    CountUndefined(none, at, std::min<std::size_t>(64, to - at));
            }
            if (have > from) CombineSteps<1>(steps + s, keep, from, have - from);
            s += 1;
        }
    }
}

void CStatisticAccumulator::Add(const CStep* steps, std::size_t count) {
    // Promoting before any block runs puts every block and thread on the same extreme arrays.
    for (std::size_t s = 0; s < count; ++s)
        if (steps[s].doubles) PromoteExtremes();
    WidenCounts(m_steps + count);
    const std::size_t n = m_size;
    const long long blocks = static_cast<long long>((n + kBlockValues - 1) / kBlockValues);
#pragma omp parallel for schedule(static) num_threads(m_threads) if (m_threads > 1 && blocks > 1)
    for (long long b = 0; b < blocks; ++b) {
        const std::size_t from = static_cast<std::size_t>(b) * kBlockValues, to = std::min(n, from + kBlockValues);
        CombineBlock(steps, count, from, to);
    }
    // The total grows only after every block has counted this group's undefined values, so the
    // counts and the total stay in step.
    m_steps += count;
}

bool CStatisticAccumulator::Defined(std::size_t i) const {
    if (!m_shift.empty()) return !std::isnan(m_shift[i]);
    // Without a shift, a value with fewer undefined timesteps than timesteps had a defined one;
    // with extremes only, an extreme still NaN had none.
    if (!m_sum.empty()) return UndefinedCount(i) < m_steps;
    const double m = !m_minF.empty() || !m_minD.empty() ? Minimum(i) : Maximum(i);
    return !std::isnan(m);
}

double CStatisticAccumulator::MeanOf(std::size_t i) const {
    // n is the number of defined timesteps; without a shift, m_sum holds the plain values.
    const double n = static_cast<double>(m_steps - UndefinedCount(i));
    return (m_shift.empty() ? 0.0 : static_cast<double>(m_shift[i])) + m_sum[i] / n;
}

double CStatisticAccumulator::StdVarOf(std::size_t i) const {
    // Divides by n, the population form. The variance does not change with the shift, which is
    // therefore not added back; the max with 0 absorbs a small negative result from rounding.
    const double n = static_cast<double>(m_steps - UndefinedCount(i)), mean = m_sum[i] / n;
    return std::sqrt(std::max(0.0, m_squares[i] / n - mean * mean));
}

void CStatisticAccumulator::Release(unsigned done) {
    if (done & Min) {
        std::vector<float>().swap(m_minF);
        std::vector<double>().swap(m_minD);
    }
    if (done & Max) {
        std::vector<float>().swap(m_maxF);
        std::vector<double>().swap(m_maxD);
    }
    if (done & StdVar) std::vector<double>().swap(m_squares);
    // Defined() counts the undefined values from here on.
    if (done & Mean) std::vector<float>().swap(m_shift);
}

std::size_t CStatisticAccumulator::MemoryBytes() const {
    // Capacities are counted because that is what the vectors hold; a released array counts 0
    // after its swap.
    return sizeof(float) * (m_minF.capacity() + m_maxF.capacity() + m_shift.capacity()) +
           sizeof(double) * (m_minD.capacity() + m_maxD.capacity() + m_sum.capacity() + m_squares.capacity()) +
           m_undefined8.capacity() + sizeof(std::uint16_t) * m_undefined16.capacity() +
           sizeof(std::uint32_t) * m_undefined32.capacity();
}

} // namespace Vorn
