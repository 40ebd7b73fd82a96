// Reading node values of mesh data, derived from the elements, against the
// same walk over stored node values.
//
// BM_DerivedNodeValues builds a 500 x 500 square mesh split into 500,000
// triangles, with values on the elements, and reads every node value through
// the node iterator; each read derives the node's value from its elements.
// Every iteration first empties the node values (clock paused), then times the
// derived walk and the baseline walk over a node-carried object on the same
// mesh, whose values are stored. Counters: ns per node for both walks and
// ratio_vs_stored. It also reports the memory of the data object per node and
// per element (heap bytes including the pointer slot in the data object's
// vectors; the shared mesh geometry is not counted) and the object sizes.
#include "model/CFEMInfo.h"
#include "model/CSpatialDef.h"
#include "spatial/CFEMData.h"
#include "spatial/CFEMElement.h"
#include "spatial/CFEMNode.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>

using namespace Vorn;

namespace {

constexpr int kSquares = 500;

struct Fixture {
    CSmartPtr<CSpatialDef> def;
    CSmartPtr<CFEMData> onElements;
    CSmartPtr<CFEMData> onNodes;
    double bytesPerNode = 0;
    double bytesPerElement = 0;
};

CSmartPtr<CSpatialDef> MakeMesh() {
    const int n = kSquares + 1;
    std::vector<CNodeDescription> nodes;
    nodes.reserve(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) nodes.push_back({j * n + i + 1, 0, double(i), double(j), -0.01 * (i + j)});
    std::vector<CElementDescription> elements;
    CIndexLists elementNodes;
    elementNodes.reserve(2u * kSquares * kSquares, 6u * kSquares * kSquares);
    for (int j = 0; j < kSquares; ++j)
        for (int i = 0; i < kSquares; ++i) {
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            for (const auto& tri : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                CElementDescription e;
                e.code = 21;
                e.id = static_cast<int>(elements.size()) + 1;
                CCoordinate sum;
                for (int k : tri) {
                    const CNodeDescription& p = nodes[static_cast<std::size_t>(k)];
                    sum = CCoordinate(sum.x + p.x / 3, sum.y + p.y / 3, sum.z + p.z / 3);
                }
                e.centre = sum;
                elements.push_back(e);
                elementNodes.push_back(tri);
            }
        }
    CIndexLists nodeElements = elementNodes.Transposed(n * n);
    CSmartPtr<CFEMInfo> info = new CFEMInfo(std::move(elements), std::move(nodes), std::move(elementNodes),
                                            std::move(nodeElements), 0);
    CString projection("NON-UTM");
    return CSpatialDef::CreateFEMDef(projection, 1000, info, nullptr);
}

CSmartPtr<CFEMData> MakeData(const CSmartPtr<CSpatialDef>& def, EDataCarrier carrier, double* bytesPerNode,
                             double* bytesPerElement) {
    const CFEMInfo& info = *def->FEMInfo();
    const std::size_t before = mallinfo2().uordblks;
    std::vector<CSmartPtr<ANode>> nodes;
    nodes.reserve(info.Nodes().size());
    for (const CNodeDescription& d : info.Nodes())
        nodes.push_back(new CFEMNode(nullptr, d, carrier == Nodes ? VornVariant(d.x + 2 * d.y) : VornVariant()));
    const std::size_t middle = mallinfo2().uordblks;
    std::vector<CSmartPtr<AElement>> elements;
    elements.reserve(info.Elements().size());
    for (const CElementDescription& d : info.Elements())
        elements.push_back(new CFEMElement(nullptr, d,
                                           carrier == Elements ? VornVariant(d.centre.x + 2 * d.centre.y)
                                                               : VornVariant()));
    const std::size_t after = mallinfo2().uordblks;
    if (bytesPerNode) *bytesPerNode = double(middle - before) / double(nodes.size());
    if (bytesPerElement) *bytesPerElement = double(after - middle) / double(elements.size());
    return new CFEMData(carrier, 1000, elements, nodes, 0, VornVariant(-1e30), 1, CQzDateTime(45000.0), def);
}

Fixture& GetFixture() {
    static Fixture f = [] {
        Fixture x;
        x.def = MakeMesh();
        x.onElements = MakeData(x.def, Elements, &x.bytesPerNode, &x.bytesPerElement);
        x.onNodes = MakeData(x.def, Nodes, nullptr, nullptr);
        return x;
    }();
    return f;
}

double SumNodeValues(CFEMData& data) {
    double sum = 0.0;
    CSmartPtr<ANodeIterator> it = data.GetNodeIterator(false);
    while (it->next()) sum += static_cast<double>(it->value());
    return sum;
}

void BM_DerivedNodeValues(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Fixture& f = GetFixture();
    const double nodes = f.onElements->NumNodes();
    std::chrono::duration<double> derived{0}, stored{0};
    for (auto _ : state) {
        state.PauseTiming();
        for (const CSmartPtr<ANode>& n : *f.onElements->Nodes()) n->Value(VornVariant::Empty());
        const auto t0 = Clock::now();
        double s = SumNodeValues(*f.onNodes);
        benchmark::DoNotOptimize(s);
        stored += Clock::now() - t0;
        state.ResumeTiming();

        const auto t1 = Clock::now();
        double d = SumNodeValues(*f.onElements);
        benchmark::DoNotOptimize(d);
        derived += Clock::now() - t1;
    }
    const double runs = double(state.iterations());
    state.counters["derived_ns_per_node"] = derived.count() * 1e9 / (runs * nodes);
    state.counters["stored_ns_per_node"] = stored.count() * 1e9 / (runs * nodes);
    state.counters["ratio_vs_stored"] = derived.count() / stored.count();
    state.counters["bytes_per_node"] = f.bytesPerNode;
    state.counters["bytes_per_element"] = f.bytesPerElement;
    state.counters["sizeof_CFEMNode"] = sizeof(CFEMNode);
    state.counters["sizeof_CFEMElement"] = sizeof(CFEMElement);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes));
}
BENCHMARK(BM_DerivedNodeValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
