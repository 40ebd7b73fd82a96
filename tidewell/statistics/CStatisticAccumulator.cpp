#include "statistics/CStatisticAccumulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vorn {

namespace {

// Values per block: the block's running state stays in the cache while the
// timesteps and each statistic's loop run over it.
constexpr std::size_t kBlock = 8192;

template <typename M, typename V> void Extremes(M* extreme, const V* values, std::size_t from, std::size_t to,
                                                const auto& undefined, bool minimum) {
    if (minimum) {
#pragma omp simd
        for (std::size_t i = from; i < to; ++i) {
            const M v = static_cast<M>(values[i]), m = extreme[i];
            extreme[i] = !undefined(i) && (v < m || m != m) ? v : m;
        }
    } else {
#pragma omp simd
        for (std::size_t i = from; i < to; ++i) {
            const M v = static_cast<M>(values[i]), m = extreme[i];
            extreme[i] = !undefined(i) && (v > m || m != m) ? v : m;
        }
    }
}

} // namespace

CStatisticAccumulator::CStatisticAccumulator(std::size_t size, unsigned which, int threads)
    : m_size(size), m_which(which), m_threads(std::max(1, threads)) {
    const float none = std::numeric_limits<float>::quiet_NaN();
    if (which & Min) m_minF.assign(size, none);
    if (which & Max) m_maxF.assign(size, none);
    if (which & (Mean | StdVar)) {
        m_count.assign(size, 0);
        m_sum.assign(size, 0.0);
    }
    if (which & StdVar) {
        m_shift.assign(size, 0.0f);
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

template <typename V, typename Undefined>
void CStatisticAccumulator::Combine(const V* values, std::size_t from, std::size_t to, Undefined undefined) {
    if (!m_minF.empty()) Extremes(m_minF.data(), values, from, to, undefined, true);
    if (!m_minD.empty()) Extremes(m_minD.data(), values, from, to, undefined, true);
    if (!m_maxF.empty()) Extremes(m_maxF.data(), values, from, to, undefined, false);
    if (!m_maxD.empty()) Extremes(m_maxD.data(), values, from, to, undefined, false);
    if (m_count.empty()) return;
    std::uint32_t* count = m_count.data();
    double* sum = m_sum.data();
    if (m_shift.empty()) {
#pragma omp simd
        for (std::size_t i = from; i < to; ++i) {
            const bool defined = !undefined(i);
            sum[i] += defined ? static_cast<double>(values[i]) : 0.0;
            count[i] += defined ? 1u : 0u;
        }
        return;
    }
    float* shift = m_shift.data();
    double* squares = m_squares.data();
#pragma omp simd
    for (std::size_t i = from; i < to; ++i) {
        const bool defined = !undefined(i);
        const std::uint32_t c = count[i];
        const float k = c == 0 && defined ? static_cast<float>(values[i]) : shift[i];
        const double d = defined ? static_cast<double>(values[i]) - static_cast<double>(k) : 0.0;
        shift[i] = k;
        sum[i] += d;
        squares[i] += d * d;
        count[i] = c + (defined ? 1u : 0u);
    }
}

void CStatisticAccumulator::CombineStep(const CStep& step, std::size_t from, std::size_t to) {
    to = std::min(to, step.n);
    if (from >= to) return;
    const std::uint8_t* marks = step.marks;
    const std::uint8_t mark = step.mark;
    const auto marked = [marks, mark](std::size_t i) { return (marks[i] & mark) != 0; };
    if (step.doubles) {
        Combine(step.doubles, from, to, marked);
    } else if (marks) {
        Combine(step.floats, from, to, marked);
    } else {
        const float* values = step.floats;
        const float undef = step.undef;
        Combine(values, from, to, [values, undef](std::size_t i) { return values[i] == undef; });
    }
}

void CStatisticAccumulator::Add(const CStep* steps, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t s = 0; s < count; ++s) {
        if (steps[s].doubles) PromoteExtremes();
        n = std::max(n, std::min(steps[s].n, m_size));
    }
    const long long blocks = static_cast<long long>((n + kBlock - 1) / kBlock);
#pragma omp parallel for schedule(static) num_threads(m_threads) if (m_threads > 1 && blocks > 1)
    for (long long b = 0; b < blocks; ++b) {
        const std::size_t from = static_cast<std::size_t>(b) * kBlock, to = std::min(n, from + kBlock);
        for (std::size_t s = 0; s < count; ++s) CombineStep(steps[s], from, to);
    }
}

bool CStatisticAccumulator::Defined(std::size_t i) const {
    if (!m_count.empty()) return m_count[i] > 0;
    const double m = (m_which & Min) ? Minimum(i) : Maximum(i);
    return !std::isnan(m);
}

double CStatisticAccumulator::MeanOf(std::size_t i) const {
    const double n = m_count[i];
    return (m_shift.empty() ? 0.0 : static_cast<double>(m_shift[i])) + m_sum[i] / n;
}

double CStatisticAccumulator::StdVarOf(std::size_t i) const {
    const double n = m_count[i], mean = m_sum[i] / n;
    return std::sqrt(std::max(0.0, m_squares[i] / n - mean * mean));
}

std::size_t CStatisticAccumulator::MemoryBytes() const {
    return sizeof(float) * (m_minF.capacity() + m_maxF.capacity() + m_shift.capacity()) +
           sizeof(double) * (m_minD.capacity() + m_maxD.capacity() + m_sum.capacity() + m_squares.capacity()) +
           sizeof(std::uint32_t) * m_count.capacity();
}

} // namespace Vorn
