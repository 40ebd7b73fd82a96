/*
 * Draws a mesh or grid data object into the chart through a CFemRenderMesh that Prepared builds or
 * refreshes on demand and keeps in m_render, which every drawing, range and value query reads. The
 * fill is a raster made by CFemRaster; isolines, mesh outlines, border and node labels are lines
 * or texts in device pixels. Each of these is first clipped by ClippedView to the part of the
 * visible view that holds data. Setting data or a layer drops the element finder, which is remade
 * on the next search, and recomputes the value range over the visible view and then the palette.
 */
#include "chart/CQzTWFemOverlay.h"

#include "chart/CFemRaster.h"
#include "chart/CFemRenderMesh.h"
#include "chart/CLabelPlacer.h"
#include "spatial/AElement.h"
#include "spatial/CElementFinder.h"
#include "spatial/CFEMElementFinder.h"
#include "spatial/CGridData.h"
#include "spatial/CGridElementFinder.h"
#include "model/CRegularGridInfo.h"
#include "zuravid/CZuRavid.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Vorn {

namespace {

// Serves as the unbounded start of running minima and maxima, and as the extent of the view when
// there is no chart.
constexpr double kMax = 1.7976931348623157e308;

} // namespace

CQzTWFemOverlay::CQzTWFemOverlay() = default;
CQzTWFemOverlay::~CQzTWFemOverlay() = default;

double CQzTWFemOverlay::GetZMin() const { return m_data ? m_minimum : CQzZOverlay::GetZMin(); }
double CQzTWFemOverlay::GetZMax() const { return m_data ? m_maximum : CQzZOverlay::GetZMax(); }

// Each setter swaps in the new value and returns the old one; none of them redraws or recomputes
// anything.
int CQzTWFemOverlay::SetShadingType(int type) { return std::exchange(m_shadingType, type); }
int CQzTWFemOverlay::EnableIsoline(int enable) { return std::exchange(m_isolines, enable); }
int CQzTWFemOverlay::EnableElementMesh(int enable) { return std::exchange(m_mesh, enable); }
int CQzTWFemOverlay::EnableBorder(int enable) { return std::exchange(m_border, enable); }
int CQzTWFemOverlay::EnableMaskOutDeleteValues(int enable) { return std::exchange(m_maskOut, enable); }
int CQzTWFemOverlay::EnableDrawNodeValues(int enable) { return std::exchange(m_nodeValues, enable); }
int CQzTWFemOverlay::EnableDrawElementNumbers(int enable) { return std::exchange(m_elementNumbers, enable); }
int CQzTWFemOverlay::EnableDrawNodeNumbers(int enable) { return std::exchange(m_nodeNumbers, enable); }

void CQzTWFemOverlay::SetLineThickness(ELineThicknessType kind, float thickness) {
    // Only the three entries of m_thickness can be written, so any other kind leaves them
    // unchanged.
    if (kind >= 0 && kind <= 2) m_thickness[kind] = thickness;
}

float CQzTWFemOverlay::GetLineThickness(ELineThicknessType kind) const {
    return kind >= 0 && kind <= 2 ? m_thickness[kind] : 0.0f;
}

CSmartPtr<AData> CQzTWFemOverlay::SetGridData(CSmartPtr<AData> data) {
    CSmartPtr<AData> previous = m_data;
    // The finder was made from the previous data, so it is dropped and made anew by the next
    // search.
    m_finder = CSmartPtr<CElementFinder>();
    m_data = data;
    if (!m_data) {
        SetDataValid(0);
        // Releasing the prepared mesh makes Prepared build anew for the next data.
        m_render.reset();
        return previous;
    }
    SetDataValid(1);
    const CRectangle& r = m_data->BoundingRect();
    // Ranges, data area and view are set to the data's bounding rectangle before OnDataChanged, so
    // the value range is computed over that view.
    if (CZuRavid* chart = GetChart()) {
        chart->SetXRange(r.Min().x, r.Max().x);
        chart->SetYRange(r.Min().y, r.Max().y);
        chart->SetDataArea({r.Min().x, r.Min().y, r.Max().x, r.Max().y});
        chart->SetView({r.Min().x, r.Min().y, r.Max().x, r.Max().y});
    }
    OnDataChanged();
    return previous;
}

void CQzTWFemOverlay::SetCurrentLayer(int layer) {
    m_layer = layer;
    // The finder is dropped here as well; with data, the value range and palette follow the new
    // layer.
    m_finder = CSmartPtr<CElementFinder>();
    if (m_data) OnDataChanged();
}

void CQzTWFemOverlay::OnDataChanged() {
    CalculateMinMaxValues();
    UpdatePalette();
}

const CFemRenderMesh* CQzTWFemOverlay::Prepared() {
    if (!m_data) return nullptr;
    // The geometry is reused while mesh and layer match, and values are taken again only when the
    // data object differs from the one last prepared; any other change rebuilds geometry and
    // values together.
    if (m_render && m_render->SameGeometry(*m_data, m_layer)) {
        if (m_renderData != m_data.get()) m_render->TakeValues(*m_data);
    } else {
        m_render = std::make_unique<CFemRenderMesh>(*m_data, m_layer);
    }
    // Records where the values came from; CalculateMinMaxValues clears this to force TakeValues on
    // the same object.
    m_renderData = m_data.get();
    return m_render.get();
}

void CQzTWFemOverlay::CalculateMinMaxValues() {
    m_minimum = kMax;
    m_maximum = -kMax;
    // Clearing the record makes Prepared take the values again even for the same data object, so
    // the range follows its current values.
    m_renderData = nullptr;
    const CFemRenderMesh* mesh = Prepared();
    const CZuRavid* chart = GetChart();
    // Without a chart, every position counts as inside the view.
    const CQzRectangle view = chart ? chart->GetVisibleView() : CQzRectangle(-kMax, -kMax, kMax, kMax);
    auto take = [this, &view](double v, double x, double y) {
        if (std::isnan(v) || !view.IsInside(x, y)) return;
        m_minimum = std::min(m_minimum, v);
        m_maximum = std::max(m_maximum, v);
    };
    // Node data takes each node value at its node; other data takes each face value at the average
    // of the face's corners.
    if (mesh && m_data->DataCarrier() == Nodes) {
        // The nodes of the layer's faces, each once.
        std::vector<char> seen(mesh->x.size(), 0);
        for (int f = 0; f < mesh->FaceCount(); ++f)
            for (int k = 0; k < mesh->CornerCount(f); ++k) {
                const auto n = static_cast<std::size_t>(mesh->Corners(f)[k]);
                if (seen[n]) continue;
                seen[n] = 1;
                take(mesh->nodeValue[n], mesh->x[n], mesh->y[n]);
            }
    } else if (mesh) {
        for (int f = 0; f < mesh->FaceCount(); ++f) {
            double cx = 0, cy = 0;
            const int n = mesh->CornerCount(f);
            for (int k = 0; k < n; ++k) {
                cx += mesh->x[static_cast<std::size_t>(mesh->Corners(f)[k])];
                cy += mesh->y[static_cast<std::size_t>(mesh->Corners(f)[k])];
            }
            // A square with corners (0,0), (2,0), (2,2), (0,2) is placed at (1,1); its value
            // counts only when that point lies in the view.
            take(mesh->faceValue[static_cast<std::size_t>(f)], cx / n, cy / n);
        }
    }
    // When no defined value lies in the view, the minimum keeps its start above the maximum, and
    // both become 0.
    if (m_minimum > m_maximum) m_minimum = m_maximum = 0.0;
}

AElement* CQzTWFemOverlay::FindElement(double x, double y) {
    if (!m_data) return nullptr;
    // The finder is made on the first search and kept until data or layer change; null when the
    // data gives none.
    if (!m_finder) m_finder = m_data->GetElementFinder();
    if (!m_finder) return nullptr;
    return m_finder->FindElement(x, y, m_layer);
}

bool CQzTWFemOverlay::GetValueAt(double x, double y, double& value) {
    const CFemRenderMesh* mesh = Prepared();
    if (!mesh) return false;
    if (!m_finder) m_finder = m_data->GetElementFinder();
    int element = -1;
    // A mesh finder searches the layer directly. A grid finder searches by height, the layer's z
    // being ZMin + layer * DZ (ZMin 0, DZ 5, layer 2 gives 10), or 0 without grid info. Any other
    // finder leaves the element at -1.
    if (auto* fem = dynamic_cast<CFEMElementFinder*>(m_finder.get())) {
        element = fem->FindIndexInLayer(x, y, m_layer);
    } else if (auto* grid = dynamic_cast<CGridElementFinder*>(m_finder.get())) {
        CSmartPtr<CRegularGridInfo> g = static_cast<CGridData*>(m_data.get())->Grid();
        element = grid->FindIndex(x, y, g ? g->ZMin() + m_layer * g->DZ() : 0.0);
    }
    // The value is interpolated within the face of that element, as the shaded raster computes it.
    const double v = mesh->ValueInFace(mesh->FaceOfElement(element), x, y);
    if (std::isnan(v)) return false;
    value = v;
    return true;
}

CSmartPtr<ANodeIterator> CQzTWFemOverlay::CreateNodeIterator() {
    return m_data ? m_data->GetNodeIterator(false) : CSmartPtr<ANodeIterator>();
}

void CQzTWFemOverlay::Draw(QPainter* painter) {
    PreRender(painter);
    // PreRender runs before any check, so it happens even when nothing is drawn.
    if (!painter || !m_data || !IsDataValid() || !GetChart() || !Prepared()) return;
    if (!m_nodeValues) {
        switch (m_shadingType) {
        case Flat:
            if (m_maskOut)
                MaskOutDeleteValues(painter);
            else
                DrawTriangularContour(painter);
            break;
        case Shaded:
            DrawShadedContour(painter);
            break;
        case FlatTransparent:
            if (m_maskOut)
                MaskOutDeleteValuesTransparent(painter);
            else
                DrawTriangularContourTransparent(painter);
            break;
        default:
            break;
        }
    }
    // Painting follows this order, so isolines lie over the fill, the mesh over the isolines, and
    // labels on top.
    if (m_isolines) DrawIsolines(painter);
    if (m_mesh) DrawTriangularMesh(painter);
    if (m_border) DrawBorder(painter);
    if (m_nodeValues || m_nodeNumbers) DrawNodes(painter);
}

void CQzTWFemOverlay::DrawShadedContour(QPainter* painter) { DrawRaster(painter, EFill::Shaded, 255); }
void CQzTWFemOverlay::DrawTriangularContour(QPainter* painter) { DrawRaster(painter, EFill::Flat, 255); }
void CQzTWFemOverlay::DrawTriangularContourTransparent(QPainter* painter) { DrawRaster(painter, EFill::Flat, 128); }
// Both masked variants only forward to the flat fills.
void CQzTWFemOverlay::MaskOutDeleteValues(QPainter* painter) { DrawTriangularContour(painter); }
void CQzTWFemOverlay::MaskOutDeleteValuesTransparent(QPainter* painter) { DrawTriangularContourTransparent(painter); }

bool CQzTWFemOverlay::ClippedView(CQzRectangle& view, QRect& pixels) const {
    const CZuRavid* chart = GetChart();
    if (!chart || !m_render || m_render->FaceCount() == 0) return false;
    const double s = chart->GetScale();
    // This test also fails for a NaN scale, since s > 0 is false then.
    if (!(s > 0)) return false;
    // The intersection keeps drawing to where the mesh lies; an empty one has a negative width or
    // height.
    view = chart->GetVisibleView().Intersected(m_render->extent);
    if (view.Width() < 0 || view.Height() < 0) return false;
    // The pixels whose centres lie in the clipped view.
    const QPointF a = chart->WorldToPixel(view.x0, view.y1);
    const QPointF b = chart->WorldToPixel(view.x1, view.y0);
    const QRect plot = chart->GetPlotRect();
    // Pixel c has its centre at c + 0.5, so ceil(a - 0.5) is the first pixel whose centre is at or
    // past a, and floor(b - 0.5) the last at or before b; the 1e-9 lets a centre lying on the edge
    // count. For a.x = 10.5 and b.x = 20.5 the columns are 10 to 20, then kept within the plot.
    const int c0 = std::max(plot.left(), static_cast<int>(std::ceil(a.x() - 0.5 - 1e-9)));
    const int r0 = std::max(plot.top(), static_cast<int>(std::ceil(a.y() - 0.5 - 1e-9)));
    const int c1 = std::min(plot.right(), static_cast<int>(std::floor(b.x() - 0.5 + 1e-9)));
    const int r1 = std::min(plot.bottom(), static_cast<int>(std::floor(b.y() - 0.5 + 1e-9)));
    if (c1 < c0 || r1 < r0) return false;
    pixels = QRect(QPoint(c0, r0), QPoint(c1, r1));
    return true;
}

void CQzTWFemOverlay::DrawRaster(QPainter* painter, EFill fill, int alpha) {
    CQzRectangle view;
    QRect pixels;
    if (!Prepared() || !ClippedView(view, pixels)) return;
    const CZuRavid& chart = *GetChart();
    const int step = GetPrinterStep();
    // One image pixel spans step device pixels each way, rounded up: 101 pixels at step 2 give 51
    // image pixels, drawn over 102 device pixels.
    const int width = (pixels.width() + step - 1) / step;
    const int height = (pixels.height() + step - 1) / step;
    if (width < 1 || height < 1) return;
    // Image pixel (i, j) covers step x step device pixels from the clipped
    // view's first pixel; world (x, y) lies at image position
    // ((x - x0) k, (y0 - y) k).
    const double s = chart.GetScale();
    // The raster is anchored at the world position of the clipped view's first pixel, and its
    // scale is the chart scale divided by step.
    const CQzPoint origin = chart.PixelToWorld(QPointF(pixels.left(), pixels.top()));
    CFemRaster raster(width, height, origin.x, origin.y, s / step);
    raster.Fill(*m_render, GetPalette(), fill == EFill::Shaded, alpha);
    painter->drawImage(QRectF(pixels.left(), pixels.top(), double(width) * step, double(height) * step),
                       raster.Image());
}

double CQzTWFemOverlay::LineWidth(ELineThicknessType kind) const {
    // Millimetres over 0.125 give pixels, at least one, times the printer step: the border's 0.25
    // gives 2 pixels, and the 0.1 of isolines and mesh gives 0.8 and so 1.
    return std::max(1.0, GetLineThickness(kind) / 0.125) * GetPrinterStep();
}

void CQzTWFemOverlay::DrawIsolines(QPainter* painter) {
    CQzRectangle view;
    QRect pixels;
    if (!Prepared() || !ClippedView(view, pixels)) return;
    const CZuRavid& chart = *GetChart();
    const CQzPalette& palette = GetPalette();
    const int classes = palette.GetNumberOfClasses();
    const CFemRenderMesh& mesh = *m_render;
    QVector<QLineF> lines;
    // Places the point where the value along edge a-b reaches the level; callers pass only edges
    // whose ends lie on opposite sides, so qa differs from qb and t lies between 0 and 1.
    auto point = [&](std::size_t a, std::size_t b, double level) {
        const double qa = mesh.nodeValue[a], qb = mesh.nodeValue[b];
        const double t = (level - qa) / (qb - qa);
        return chart.WorldToPixel(mesh.x[a] + t * (mesh.x[b] - mesh.x[a]), mesh.y[a] + t * (mesh.y[b] - mesh.y[a]));
    };
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        // A face with an undefined value gets no isolines, and neither does a triangle with any
        // undefined corner, which the NaN sum detects.
        if (std::isnan(mesh.faceValue[static_cast<std::size_t>(f)])) continue;
        mesh.ForEachTriangle(f, [&](int i, int j, int k) {
            const std::size_t t[3] = {static_cast<std::size_t>(i), static_cast<std::size_t>(j),
                                      static_cast<std::size_t>(k)};
            if (std::isnan(mesh.nodeValue[t[0]] + mesh.nodeValue[t[1]] + mesh.nodeValue[t[2]])) return;
            double lo = mesh.nodeValue[t[0]], hi = lo;
            double xMin = mesh.x[t[0]], xMax = xMin, yMin = mesh.y[t[0]], yMax = yMin;
            for (std::size_t n : t) {
                lo = std::min(lo, mesh.nodeValue[n]);
                hi = std::max(hi, mesh.nodeValue[n]);
                xMin = std::min(xMin, mesh.x[n]), xMax = std::max(xMax, mesh.x[n]);
                yMin = std::min(yMin, mesh.y[n]), yMax = std::max(yMax, mesh.y[n]);
            }
            // A flat triangle has no crossing, and one whose box misses the view is skipped before
            // any level is tested.
            if (lo == hi || !view.Overlaps({xMin, yMin, xMax, yMax})) return;
            for (int b = 1; b < classes; ++b) {
                const double level = palette.GetClassBoundary(b);
                // A level equal to lo would put every corner at or above it, so it is skipped; a
                // level equal to hi still splits the top corner from the rest. For corners 1, 2, 3
                // and level 2, corners 2 and 3 are above, and the edges from 1 to each of them
                // cross.
                if (level <= lo || level > hi) continue;
                // A corner at or above the level is above it: two edges cross.
                QPointF ends[2];
                int found = 0;
                for (int e = 0; e < 3 && found < 2; ++e) {
                    const std::size_t a = t[e], d = t[(e + 1) % 3];
                    if ((mesh.nodeValue[a] >= level) != (mesh.nodeValue[d] >= level))
                        ends[found++] = point(a, d, level);
                }
                if (found == 2) lines.append(QLineF(ends[0], ends[1]));
            }
        });
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QColor(30, 30, 30), LineWidth(IsolineThickness)));
    painter->drawLines(lines);
}

void CQzTWFemOverlay::DrawTriangularMesh(QPainter* painter) {
    CQzRectangle view;
    QRect pixels;
    if (!Prepared() || !ClippedView(view, pixels)) return;
    const CZuRavid& chart = *GetChart();
    const CFemRenderMesh& mesh = *m_render;
    QVector<QLineF> lines;
    std::vector<std::pair<QPointF, int>> numbers;
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        const int* c = mesh.Corners(f);
        const int n = mesh.CornerCount(f);
        // Bounding box and corner sum are taken in one pass; the corner average places the element
        // number.
        double xMin = kMax, xMax = -kMax, yMin = kMax, yMax = -kMax, cx = 0, cy = 0;
        for (int k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(c[k]);
            xMin = std::min(xMin, mesh.x[i]), xMax = std::max(xMax, mesh.x[i]);
            yMin = std::min(yMin, mesh.y[i]), yMax = std::max(yMax, mesh.y[i]);
            cx += mesh.x[i], cy += mesh.y[i];
        }
        if (!view.Overlaps({xMin, yMin, xMax, yMax})) continue;
        // Every face draws all its edges, so an edge shared by two faces is drawn twice.
        for (int k = 0; k < n; ++k) {
            const auto a = static_cast<std::size_t>(c[k]), b = static_cast<std::size_t>(c[(k + 1) % n]);
            lines.append(QLineF(chart.WorldToPixel(mesh.x[a], mesh.y[a]), chart.WorldToPixel(mesh.x[b], mesh.y[b])));
        }
        if (m_elementNumbers)
            numbers.emplace_back(chart.WorldToPixel(cx / n, cy / n), mesh.faceId[static_cast<std::size_t>(f)]);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QColor(70, 70, 70), LineWidth(MeshThickness)));
    painter->drawLines(lines);
    if (!numbers.empty()) {
        // Labels go after the lines; a number that would overlap an earlier one or leave the plot
        // is skipped.
        CLabelPlacer labels(chart.GetPlotRect(), *painter, GetPrinterStep());
        for (const auto& [at, id] : numbers) labels.Draw(at, QString::number(id));
    }
}

void CQzTWFemOverlay::DrawBorder(QPainter* painter) {
    CQzRectangle view;
    QRect pixels;
    if (!Prepared() || !ClippedView(view, pixels)) return;
    const CZuRavid& chart = *GetChart();
    // Not const, as Boundary builds its edge list on the first call and keeps it.
    CFemRenderMesh& mesh = *m_render;
    QVector<QLineF> lines;
    for (const auto& [a, b] : mesh.Boundary()) {
        const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
        // An edge is kept when its bounding box overlaps the view, even where the segment itself
        // misses it.
        const CQzRectangle box(std::min(mesh.x[i], mesh.x[j]), std::min(mesh.y[i], mesh.y[j]),
                               std::max(mesh.x[i], mesh.x[j]), std::max(mesh.y[i], mesh.y[j]));
        if (view.Overlaps(box))
            lines.append(QLineF(chart.WorldToPixel(mesh.x[i], mesh.y[i]), chart.WorldToPixel(mesh.x[j], mesh.y[j])));
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::black, LineWidth(BorderThickness), Qt::SolidLine, Qt::SquareCap));
    painter->drawLines(lines);
}

void CQzTWFemOverlay::DrawNodes(QPainter* painter) {
    CQzRectangle view;
    QRect pixels;
    if (!Prepared() || !ClippedView(view, pixels)) return;
    const CZuRavid& chart = *GetChart();
    const CFemRenderMesh& mesh = *m_render;
    CLabelPlacer labels(chart.GetPlotRect(), *painter, GetPrinterStep());
    // Each node is labelled at most once though it is a corner of several faces, and only when it
    // lies in the view; centre nodes are not corners and get no label.
    std::vector<char> seen(mesh.x.size(), 0);
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int k = 0; k < mesh.CornerCount(f); ++k) {
            const auto n = static_cast<std::size_t>(mesh.Corners(f)[k]);
            if (seen[n] || !view.IsInside(mesh.x[n], mesh.y[n])) continue;
            seen[n] = 1;
            const QPointF at = chart.WorldToPixel(mesh.x[n], mesh.y[n]);
            if (m_nodeValues) {
                const double v = mesh.nodeValue[n];
                // An undefined value gets no label, while node numbers are drawn for every node in
                // the view.
                if (!std::isnan(v)) labels.Draw(at, QString::number(v, 'g', 4));
            } else {
                labels.Draw(at, QString::number(mesh.nodeId[n]));
            }
        }
}

} // namespace Vorn
