// Drawing one timestep of the benchmark file of bench_RvxuBridge (1,000,000
// triangles, element item "Water level" with every 1000th value undefined),
// made by that program when TW_BENCH_RVXU names no existing file, into an
// image of 1600 x 1200 through the mesh overlay: the value range over the
// view, the palette and the fill.
//
// BM_Render/<shading>/<cached>: shading 2 shaded within elements, 1 flat per
//   element; cached 0 with a new overlay each time (the geometry prepared
//   anew), 1 with an overlay that has drawn another timestep of the mesh
//   (a viewer stepping through time). Each iteration runs a baseline in the
//   same process: every element filled as a polygon in its class colour with
//   QPainter (a flat fill as a chart library draws it), the element values
//   and corner positions in pixels prepared outside the timing. Times are
//   of the process's CPU (both threads) and of the wall; budget: the shaded
//   draw at most 1 s. bench/bench_render.py sets `tidewell render` against
//   matplotlib's tripcolor.
#include "BenchClocks.h"
#include "BenchRvxuFile.h"
#include "bridges/rvx/CRvxuBridge.h"
#include "chart/CQzTWFemOverlay.h"
#include "model/CItemDef.h"
#include "model/CTidewell.h"
#include "spatial/CNodeElementData.h"
#include "support/ScratchDir.h"
#include "zuravid/CZuRavid.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace Vorn;
using namespace Vorn::bench;

namespace {

std::string g_path;
constexpr int kWidth = 1600, kHeight = 1200;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "bench_Render: %s\n", why.c_str());
    std::exit(1);
}

// CPU (every thread of the process) and wall seconds of a scope.
class CProcessClock {
public:
    explicit CProcessClock(CClocks& into) : m_into(into), m_cpu(std::clock()), m_wall(CClocks::Wall()) {}
    ~CProcessClock() {
        m_into.cpu += static_cast<double>(std::clock() - m_cpu) / CLOCKS_PER_SEC;
        m_into.wall += CClocks::Wall() - m_wall;
    }
    CProcessClock(const CProcessClock&) = delete;
    CProcessClock& operator=(const CProcessClock&) = delete;

private:
    CClocks& m_into;
    std::clock_t m_cpu;
    double m_wall;
};

// Two timesteps of the file's first item.
struct CTimesteps {
    CTimesteps() : manager(new CTidewell()), bridge(new CRvxuBridge(manager.get())) {
        if (!bridge->Open(CString(g_path.c_str())).IsSuccess()) Die(bridge->LastError().GetString());
        CSmartPtr<CItemDef> item = (*manager->ItemDefs())[0];
        for (int t = 0; t < 2; ++t)
            if (!item->ReadTimestep(t, &data[t]).IsSuccess() || !data[t]) Die(g_path + ": a timestep cannot be read");
    }
    CSmartPtr<CTidewell> manager;
    CRvxuBridge* bridge; // owned by the manager
    CSmartPtr<AData> data[2];
};

// The baseline's input: every element's corners in pixels and its class colour.
struct CPolygons {
    std::vector<QPolygonF> shapes;
    std::vector<QColor> colours;
};

CPolygons Polygons(const CZuRavid& chart, const CQzPalette& palette, AData& data) {
    auto& mesh = dynamic_cast<CNodeElementData&>(data);
    std::vector<double> values(static_cast<std::size_t>(mesh.NumElements()));
    const double undef = std::numeric_limits<double>::quiet_NaN();
    mesh.GetNumbers(false, values, &undef);
    CPolygons p;
    for (int e = 0; e < mesh.NumElements(); ++e) {
        QPolygonF shape;
        for (int n : mesh.ElementNodes(e)) {
            const CCoordinate c = mesh.NodeCoordinate(n);
            shape << chart.WorldToPixel(c.x, c.y);
        }
        p.shapes.push_back(shape);
        const double v = values[static_cast<std::size_t>(e)];
        p.colours.push_back(std::isnan(v) ? Qt::white : palette.GetColor(palette.GetColorIndex(v)));
    }
    return p;
}

void BM_Render(benchmark::State& state) {
    const int shading = static_cast<int>(state.range(0));
    const bool cached = state.range(1) != 0;
    CTimesteps steps;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    CZuRavid chart;
    chart.Resize(kWidth, kHeight);
    chart.EnableGrid(false);
    auto* overlay = new CQzTWFemOverlay;
    chart.AddOverlay(overlay);
    overlay->SetShadingType(shading);
    overlay->EnableBorder(0);
    if (cached) {
        overlay->SetGridData(steps.data[1]);
        QPainter painter(&image);
        chart.Draw(&painter);
    } else {
        overlay->SetGridData(steps.data[0]);
    }
    const CPolygons polygons = Polygons(chart, overlay->GetPalette(), *steps.data[0]);

    CClocks ours, plain;
    for (auto _ : state) {
        image.fill(Qt::white);
        {
            CProcessClock clock(ours);
            if (!cached) {
                // A new overlay: nothing of the mesh prepared.
                chart.RemoveAllOverlays();
                overlay = new CQzTWFemOverlay;
                overlay->SetShadingType(shading);
                overlay->EnableBorder(0);
                chart.AddOverlay(overlay);
            }
            overlay->SetGridData(steps.data[0]);
            QPainter painter(&image);
            chart.Draw(&painter);
        }
        benchmark::DoNotOptimize(image.constBits());
        image.fill(Qt::white);
        CProcessClock clock(plain);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        for (std::size_t e = 0; e < polygons.shapes.size(); ++e) {
            painter.setBrush(polygons.colours[e]);
            painter.drawPolygon(polygons.shapes[e]);
        }
    }
    Report(state, ours, plain, "tidewell", "polygons");
}

BENCHMARK(BM_Render)->ArgsProduct({{2, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const test::CScratchDir dir("tw_bench_render_"); // removed with a file made here
    g_path = BenchRvxuFile(dir.Path());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
