#include "statistics/CStatisticAccumulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Vorn {

namespace {

// Values per block: the block's running state stays in the cache while the
// timesteps and each statistic's loop run over it.
constexpr std::size_t kBlock = 8192;

// Selections written as bit masks (take = 0 or 1), which the compiler
// vectorises where it leaves a conditional expression as a branch.
template <typename T> T Picked(std::uint32_t take, T a, T b) {
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    const Bits mask = Bits{0} - Bits{take};
    return std::bit_cast<T>((std::bit_cast<Bits>(a) & mask) | (std::bit_cast<Bits>(b) & ~mask));
}

// The extremes of the defined values so far (NaN while none), value i of the
// block being values[i], defined where keep[i] is 1. Minimum and maximum in
// one loop when both are kept.
template <typename M, typename V>
void Extremes(M* minimum, M* maximum, const V* values, const std::uint32_t* keep, std::size_t n) {
    const auto lower = [](M v, M m) { return static_cast<std::uint32_t>(v < m) | static_cast<std::uint32_t>(m != m); };
    const auto higher = [](M v, M m) { return static_cast<std::uint32_t>(v > m) | static_cast<std::uint32_t>(m != m); };
    if (minimum && maximum) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            const M v = static_cast<M>(values[i]), lo = minimum[i], hi = maximum[i];
            minimum[i] = Picked(keep[i] & lower(v, lo), v, lo);
            maximum[i] = Picked(keep[i] & higher(v, hi), v, hi);
        }
    } else if (minimum) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            const M v = static_cast<M>(values[i]), lo = minimum[i];
            minimum[i] = Picked(keep[i] & lower(v, lo), v, lo);
        }
    } else if (maximum) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) {
            const M v = static_cast<M>(values[i]), hi = maximum[i];
            maximum[i] = Picked(keep[i] & higher(v, hi), v, hi);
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
        if (defined == m) continue;
        for (std::size_t i = 0; i < m; ++i) counts[g + i] = static_cast<C>(counts[g + i] + (1 - keep[g + i]));
    }
}

} // namespace

CStatisticAccumulator::CStatisticAccumulator(std::size_t size, unsigned which, int threads)
    : m_size(size), m_threads(std::max(1, threads)) {
    const float none = std::numeric_limits<float>::quiet_NaN();
    if (which & Min) m_minF.assign(size, none);
    if (which & Max) m_maxF.assign(size, none);
    if (which & (Mean | StdVar)) {
        m_undefined8.assign(size, 0);
        m_sum.assign(size, 0.0);
    }
    if (which & StdVar) {
        m_shift.assign(size, none);
        m_squares.assign(size, 0.0);
    }
}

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

template <typename V>
void CStatisticAccumulator::Combine(const V* values, const std::uint32_t* keep, std::size_t from, std::size_t n) {
    values += from;
    if (!m_minF.empty() || !m_maxF.empty())
        Extremes(m_minF.empty() ? nullptr : m_minF.data() + from, m_maxF.empty() ? nullptr : m_maxF.data() + from,
                 values, keep, n);
    if (!m_minD.empty() || !m_maxD.empty())
        Extremes(m_minD.empty() ? nullptr : m_minD.data() + from, m_maxD.empty() ? nullptr : m_maxD.data() + from,
                 values, keep, n);
    if (m_sum.empty()) return;
    CountUndefined(keep, from, n);
    double* sum = m_sum.data() + from;
    if (m_shift.empty()) {
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) sum[i] += Picked(keep[i], static_cast<double>(values[i]), 0.0);
        return;
    }
    // The shift is NaN until the value's first defined timestep sets it.
    float* shift = m_shift.data() + from;
    double* squares = m_squares.data() + from;
#pragma omp simd
    for (std::size_t i = 0; i < n; ++i) {
        const V v = values[i];
        const float s = shift[i];
        const float k = Picked(static_cast<std::uint32_t>(s != s) & keep[i], static_cast<float>(v), s);
        const double d = Picked(keep[i], static_cast<double>(v) - static_cast<double>(k), 0.0);
        shift[i] = k;
        sum[i] += d;
        squares[i] += d * d;
    }
}

// Compiled twice, for AVX2 and for any x86-64, with the loops it calls; the
// loader picks the one the processor runs.
__attribute__((target_clones("avx2", "default"), flatten)) void
CStatisticAccumulator::CombineStep(const CStep& step, std::size_t from, std::size_t to) {
    // Values the timestep does not have are undefined in it.
    const std::size_t have = std::min(to, std::max(from, step.n));
    if (have < to && !m_sum.empty()) {
        std::uint32_t none[64] = {};
        for (std::size_t at = have; at < to; at += 64) CountUndefined(none, at, std::min<std::size_t>(64, to - at));
    }
    to = have;
    if (from >= to) return;
    const std::size_t n = to - from;
    // Which values are defined, once for all the statistics' loops.
    std::uint32_t keep[kBlock];
    if (step.marks) {
        const std::uint8_t* marks = step.marks + from;
        const std::uint8_t mark = step.mark;
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) keep[i] = (marks[i] & mark) == 0;
    } else {
        const float* values = step.floats + from;
        const float undef = step.undef;
#pragma omp simd
        for (std::size_t i = 0; i < n; ++i) keep[i] = values[i] != undef;
    }
    if (step.doubles) Combine(step.doubles, keep, from, n);
    else Combine(step.floats, keep, from, n);
}

void CStatisticAccumulator::Add(const CStep* steps, std::size_t count) {
    for (std::size_t s = 0; s < count; ++s)
        if (steps[s].doubles) PromoteExtremes();
    WidenCounts(m_steps + count);
    const std::size_t n = m_size;
    const long long blocks = static_cast<long long>((n + kBlock - 1) / kBlock);
#pragma omp parallel for schedule(static) num_threads(m_threads) if (m_threads > 1 && blocks > 1)
    for (long long b = 0; b < blocks; ++b) {
        const std::size_t from = static_cast<std::size_t>(b) * kBlock, to = std::min(n, from + kBlock);
        for (std::size_t s = 0; s < count; ++s) CombineStep(steps[s], from, to);
    }
    m_steps += count;
}

bool CStatisticAccumulator::Defined(std::size_t i) const {
    if (!m_shift.empty()) return !std::isnan(m_shift[i]);
    if (!m_sum.empty()) return UndefinedCount(i) < m_steps;
    const double m = !m_minF.empty() || !m_minD.empty() ? Minimum(i) : Maximum(i);
    return !std::isnan(m);
}

double CStatisticAccumulator::MeanOf(std::size_t i) const {
    const double n = static_cast<double>(m_steps - UndefinedCount(i));
    return (m_shift.empty() ? 0.0 : static_cast<double>(m_shift[i])) + m_sum[i] / n;
}

double CStatisticAccumulator::StdVarOf(std::size_t i) const {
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
}

std::size_t CStatisticAccumulator::MemoryBytes() const {
    return sizeof(float) * (m_minF.capacity() + m_maxF.capacity() + m_shift.capacity()) +
           sizeof(double) * (m_minD.capacity() + m_maxD.capacity() + m_sum.capacity() + m_squares.capacity()) +
           m_undefined8.capacity() + sizeof(std::uint16_t) * m_undefined16.capacity() +
           sizeof(std::uint32_t) * m_undefined32.capacity();
}

} // namespace Vorn
