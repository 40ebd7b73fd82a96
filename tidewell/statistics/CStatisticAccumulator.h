// CStatisticAccumulator: the running per-value state of the temporal
// statistics, fed one timestep at a time as a plain array of numbers with
// their undefined marks. It keeps only what the statistics asked for need:
// the extremes (in the values' own precision, NaN until a value is defined);
// for the mean and standard deviation, sums of the defined values, shifted
// for the deviation by each value's first defined one (NaN until then) so
// that the variance keeps its digits when the values lie far from zero; and
// how often each value was undefined, in the narrowest integer that holds
// the timesteps so far, touched only where a value is undefined.
//
// Values are combined in blocks over the cores (OpenMP), each block for every
// timestep given at once; each loop over a block is a plain array loop that
// the compiler vectorises, taking up to four timesteps per load and store of
// a value's state.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "statistics/CStatisticAccumulator.h is internal to Tidewell; include its public headers only"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vorn {

class CStatisticAccumulator {
public:
    // Which statistics to keep, as bits.
    enum : unsigned { Min = 1, Max = 2, Mean = 4, StdVar = 8 };

    CStatisticAccumulator(std::size_t size, unsigned which, int threads);

    std::size_t size() const { return m_size; }

    // One timestep's values: n floats or doubles, value i undefined where
    // (marks[i] & mark) != 0, or without marks where it equals `undef`.
    struct CStep {
        const float* floats = nullptr;
        const double* doubles = nullptr;
        const std::uint8_t* marks = nullptr;
        std::uint8_t mark = 0;
        float undef = 0.0f;
        std::size_t n = 0;
    };
    // Adds timesteps (values beyond size() are left out; values beyond a
    // timestep's n are undefined in it). Several at once are combined block
    // by block, so that each block of the running state is read and written
    // once for all of them.
    void Add(const CStep* steps, std::size_t count);

    // Whether any timestep defined value i (for the statistics kept).
    bool Defined(std::size_t i) const;
    // Whether the extremes are kept as floats: every value so far was one.
    bool FloatExtremes() const { return m_minD.empty() && m_maxD.empty(); }
    double Minimum(std::size_t i) const { return m_minF.empty() ? m_minD[i] : m_minF[i]; }
    double Maximum(std::size_t i) const { return m_maxF.empty() ? m_maxD[i] : m_maxF[i]; }
    // Over the defined values of value i; meaningful where Defined(i).
    double MeanOf(std::size_t i) const;
    // The standard deviation with divisor n, the count of defined values.
    double StdVarOf(std::size_t i) const;

    // Frees what only the results of `done` (bits) still need, once they are
    // read or not wanted: their extremes, the squares of the deviation, the
    // shifts of its sums (the mean adds them back).
    void Release(unsigned done);

    // Heap bytes held.
    std::size_t MemoryBytes() const;

    // Values per block: the block's running state stays in the cache while
    // the timesteps and each statistic's loop run over it.
    static constexpr std::size_t kBlockValues = 4096;

private:
    // Values from..from+n of G timesteps, defined where keep[s][i - from] is 1.
    template <std::size_t G, typename V>
    void Combine(const V* const* values, const std::uint32_t (*keep)[kBlockValues], std::size_t from, std::size_t n);
    // G timesteps of one kind of value over values from..from+n, each of
    // which they have.
    template <std::size_t G>
    void CombineSteps(const CStep* steps, std::uint32_t (*keep)[kBlockValues], std::size_t from, std::size_t n);
    // Timesteps over the values from..to.
    void CombineBlock(const CStep* steps, std::size_t count, std::size_t from, std::size_t to);
    void PromoteExtremes();
    // Counts value from+i as undefined where keep[i] is 0.
    void CountUndefined(const std::uint32_t* keep, std::size_t from, std::size_t n);
    // Widens the undefined counts to hold `steps` timesteps.
    void WidenCounts(std::size_t steps);
    std::size_t UndefinedCount(std::size_t i) const;

    std::size_t m_size;
    int m_threads;
    std::size_t m_steps = 0; // timesteps added
    std::vector<float> m_minF, m_maxF;
    std::vector<double> m_minD, m_maxD;
    std::vector<std::uint8_t> m_undefined8;
    std::vector<std::uint16_t> m_undefined16;
    std::vector<std::uint32_t> m_undefined32;
    std::vector<float> m_shift;
    std::vector<double> m_sum, m_squares;
};

} // namespace Vorn
