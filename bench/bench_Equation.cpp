// The equation language against its baselines, in one run.
//
// BM_ItemEquations: `a * 2 + b` and `sqrt(u^2 + v^2)` compiled once, with
// variables holding 1,000,000-element items (float values on the elements of
// a 1000 x 500 square mesh split into triangles), evaluated in one call each.
// Counters: a2b_ms and speed_ms, the thread CPU time of one evaluation (the
// best of 20, as for numpy);
// bench/bench_equation.py times numpy's same expressions on float32 arrays
// and prints the ratios (budget: at most 2).
//
// BM_NumberEquations: the same equations over number variables, compiled
// once and evaluated 10,000,000 times with a changing value of a (or u).
// Counters: ns per evaluation; with muParser (libmuparser-dev) the same loop
// through muParser and the ratio Tidewell / muParser (budget: at most 3).
#include "equation/CEqCompiler.h"
#include "equation/CValue.h"
#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"

#include <benchmark/benchmark.h>

#ifdef TW_HAVE_MUPARSER
#include <muParser.h>
#endif

#include <array>
#include <ctime>
#include <vector>

using namespace Vorn;

namespace {

constexpr int kColumns = 1000, kRows = 500; // 1,000,000 triangles
constexpr int kEvaluations = 10000000;

double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

CSmartPtr<CSpatialDef> MakeMesh() {
    const int n = kColumns + 1;
    std::vector<CNodeDescription> nodes;
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i < n; ++i) nodes.push_back({j * n + i + 1, 0, double(i), double(j), 0.0});
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    elementNodes.reserve(2u * kColumns * kRows, 6u * kColumns * kRows);
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            for (const auto& tri : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                CElementDescription e;
                e.code = 21;
                e.id = static_cast<int>(elements.size()) + 1;
                elements.push_back(e);
                elementNodes.push_back(tri);
            }
        }
    CIndexLists nodeElements = elementNodes.Transposed(n * (kRows + 1));
    CString projection("NON-UTM");
    return CSpatialDef::CreateFEMDef(projection, 1000,
                                     new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes),
                                                  std::move(nodeElements), 0),
                                     nullptr);
}

CSmartPtr<CFEMData> Item(const CSmartPtr<CSpatialDef>& def, float scale) {
    CSmartPtr<CFEMData> data = new CFEMData(Elements, 2000, 0, VornVariant(-999.0f), 1, CQzDateTime(45000.0), def);
    std::vector<float> values(static_cast<std::size_t>(data->NumElements()));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = scale * static_cast<float>(i % 1000) / 7.0f - 50.0f;
    data->SetElementValues(values, -999.0f);
    return data;
}

// CPU milliseconds of one evaluation of `text` over items.
double ItemEvaluationMs(const char* text, const CSmartPtr<CFEMData>& first, const CSmartPtr<CFEMData>& second,
                        const char* names[2]) {
    CEqCompiler compiler(text, true);
    compiler.SetVariable(names[0], VornVariant(first.get()), 2000);
    compiler.SetVariable(names[1], VornVariant(second.get()), 2000);
    compiler.Compile();
    // The best of as many evaluations as bench/bench_equation.py takes of numpy.
    double best = 1e30;
    for (int i = 0; i < 20; ++i) {
        const double start = ThreadSeconds();
        VornVariant result = compiler.Calculate();
        benchmark::DoNotOptimize(result);
        result.SetEmpty(); // freed inside the timing, as numpy's result is
        best = std::min(best, ThreadSeconds() - start);
    }
    return 1e3 * best;
}

void BM_ItemEquations(benchmark::State& state) {
    const CSmartPtr<CSpatialDef> def = MakeMesh();
    const CSmartPtr<CFEMData> a = Item(def, 1.0f), b = Item(def, 0.5f);
    const char* ab[2] = {"a", "b"};
    const char* uv[2] = {"u", "v"};
    double a2b = 0, speed = 0;
    for (auto _ : state) {
        a2b = ItemEvaluationMs("a * 2 + b", a, b, ab);
        speed = ItemEvaluationMs("sqrt(u^2 + v^2)", a, b, uv);
    }
    state.counters["a2b_ms"] = a2b;
    state.counters["speed_ms"] = speed;
}
BENCHMARK(BM_ItemEquations)->Iterations(1)->Unit(benchmark::kMillisecond);

// ns per evaluation of `text`, the first variable changing each time.
double NumberEvaluationNs(const char* text, const char* first, const char* second) {
    CEqCompiler compiler(text, true);
    compiler.SetVariable(first, VornVariant(3.0));
    compiler.SetVariable(second, VornVariant(4.0));
    compiler.Compile();
    const CSmartPtr<CEqCompiler::CVariable> x = compiler.GetVariable(first);
    double sum = 0;
    const double start = ThreadSeconds();
    for (int i = 0; i < kEvaluations; ++i) {
        x->SetValue(VornVariant(static_cast<double>(i & 1023)));
        sum += static_cast<double>(compiler.Calculate());
    }
    const double seconds = ThreadSeconds() - start;
    benchmark::DoNotOptimize(sum);
    return 1e9 * seconds / kEvaluations;
}

#ifdef TW_HAVE_MUPARSER
double MuParserEvaluationNs(const char* text, const char* first, const char* second) {
    double x = 3.0, y = 4.0;
    mu::Parser parser;
    parser.DefineVar(first, &x);
    parser.DefineVar(second, &y);
    parser.SetExpr(text);
    parser.Eval();
    double sum = 0;
    const double start = ThreadSeconds();
    for (int i = 0; i < kEvaluations; ++i) {
        x = static_cast<double>(i & 1023);
        sum += parser.Eval();
    }
    const double seconds = ThreadSeconds() - start;
    benchmark::DoNotOptimize(sum);
    return 1e9 * seconds / kEvaluations;
}
#endif

void BM_NumberEquations(benchmark::State& state) {
    double a2b = 0, speed = 0;
    for (auto _ : state) {
        a2b = NumberEvaluationNs("a*2+b", "a", "b");
        speed = NumberEvaluationNs("sqrt(u^2+v^2)", "u", "v");
    }
    state.counters["a2b_ns"] = a2b;
    state.counters["speed_ns"] = speed;
#ifdef TW_HAVE_MUPARSER
    const double muA2b = MuParserEvaluationNs("a*2+b", "a", "b");
    const double muSpeed = MuParserEvaluationNs("sqrt(u^2+v^2)", "u", "v");
    state.counters["muparser_a2b_ns"] = muA2b;
    state.counters["muparser_speed_ns"] = muSpeed;
    state.counters["a2b_ratio_vs_muparser"] = a2b / muA2b;
    state.counters["speed_ratio_vs_muparser"] = speed / muSpeed;
#endif
}
BENCHMARK(BM_NumberEquations)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
