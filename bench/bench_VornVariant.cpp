// Arithmetic on variants against the same loop on plain doubles.
//
// BM_VornVariantVsDouble times both loops in every iteration (the double loop
// with the benchmark clock paused) on the thread's CPU clock and reports
// ratio_vs_double, the variant loop's time over the double loop's, so that
// drift and other processes on a shared machine affect both sides alike.
// Budget: at most 3.
#include "BenchClocks.h"
#include "foundation/VornVariant.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using Vorn::VornVariant;

namespace {

constexpr std::size_t kCount = 1000000;

struct Inputs {
    std::vector<double> v, w;
    std::vector<VornVariant> vv, ww;
};

const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        in.v.reserve(kCount);
        in.w.reserve(kCount);
        in.vv.reserve(kCount);
        in.ww.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            const double a = 0.5 + static_cast<double>(i % 1000) * 1e-3;
            const double b = 1.0 - static_cast<double>(i % 777) * 1e-4;
            in.v.push_back(a);
            in.w.push_back(b);
            in.vv.emplace_back(a);
            in.ww.emplace_back(b);
        }
        return in;
    }();
    return inputs;
}

double SumDoubles(const Inputs& in) {
    double acc = 0.0;
    for (std::size_t i = 0; i < kCount; ++i) acc = acc + in.v[i] * in.w[i];
    return acc;
}

// Returns a double, as a caller reading the result would: returning the
// variant itself would make the accumulator the caller's return slot, kept in
// memory for the whole loop.
double SumVariants(const Inputs& in) {
    VornVariant acc = 0.0;
    for (std::size_t i = 0; i < kCount; ++i) acc = acc + in.vv[i] * in.ww[i];
    return static_cast<double>(acc);
}

void BM_PlainDouble(benchmark::State& state) {
    const Inputs& in = GetInputs();
    for (auto _ : state) {
        double r = SumDoubles(in);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}
BENCHMARK(BM_PlainDouble)->Unit(benchmark::kMillisecond);

void BM_VornVariantVsDouble(benchmark::State& state) {
    const Inputs& in = GetInputs();
    Vorn::bench::CClocks plain, variant;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Vorn::bench::CTimed timed(plain);
            double d = SumDoubles(in);
            benchmark::DoNotOptimize(d);
        }
        state.ResumeTiming();
        {
            Vorn::bench::CTimed timed(variant);
            double r = SumVariants(in);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
    state.counters["ratio_vs_double"] = plain.cpu > 0 ? variant.cpu / plain.cpu : 0.0;
    state.counters["sizeof"] = static_cast<double>(sizeof(VornVariant));
}
BENCHMARK(BM_VornVariantVsDouble)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::printf("sizeof(VornVariant) = %zu bytes\n", sizeof(VornVariant));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
