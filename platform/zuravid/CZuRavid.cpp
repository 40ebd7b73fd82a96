/*
 * Implements the chart's mapping between world coordinates and pixels, and its drawing pass.
 * GetVisibleView widens the set view to the plot area's aspect ratio, and GetScale derives one
 * pixels-per-unit factor from it. WorldToPixel and PixelToWorld apply that scale with y flipped,
 * so world y grows upward while pixel rows grow downward. Draw clips to the plot area, draws the
 * grid and then each owned overlay, saving and restoring painter state around each one so that
 * settings do not carry over to the next.
 */
#include "zuravid/CZuRavid.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A round step (1, 2 or 5 times a power of ten) giving about `count` lines
// over `range`.
double NiceStep(double range, int count) {
    // Example: range 730 and count 8 give raw 91.25, power 10 and f 9.125, which becomes a step of
    // 100. A zero range gives 0, which DrawGrid rejects.
    const double raw = range / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * power;
}

} // namespace

CZuRavid::CZuRavid() = default;
CZuRavid::~CZuRavid() = default;

void CZuRavid::Resize(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
}

QRect CZuRavid::GetPlotRect() const { return QRect(0, 0, m_width, m_height).marginsRemoved(m_margins); }

CQzRectangle CZuRavid::GetVisibleView() const {
    const QRect plot = GetPlotRect();
    const double w = m_view.Width(), h = m_view.Height();
    // A plot under 2 pixels or an empty view leaves the set view as it is.
    if (plot.width() < 2 || plot.height() < 2 || !(w > 0) || !(h > 0)) return m_view;
    // Pixel centres span one pixel less than the plot, so the borders land on the first and last
    // centres. Example: a 101 x 51 plot and a 10 x 10 view give scale min(10, 5) = 5, so x widens
    // to 100 / 5 = 20 units around its centre while y keeps 10.
    const double pw = plot.width() - 1, ph = plot.height() - 1;
    const double scale = std::min(pw / w, ph / h);
    const double cx = (m_view.x0 + m_view.x1) / 2, cy = (m_view.y0 + m_view.y1) / 2;
    const double hw = pw / scale / 2, hh = ph / scale / 2;
    return {cx - hw, cy - hh, cx + hw, cy + hh};
}

double CZuRavid::GetScale() const {
    const QRect plot = GetPlotRect();
    const CQzRectangle v = GetVisibleView();
    if (plot.width() < 2 || !(v.Width() > 0)) return 0.0;
    // The visible view already has the plot's shape, so this scale also holds for y.
    return (plot.width() - 1) / v.Width();
}

QPointF CZuRavid::WorldToPixel(double x, double y) const {
    const QRect plot = GetPlotRect();
    const CQzRectangle v = GetVisibleView();
    const double s = GetScale();
    // The 0.5 moves a point to a pixel centre. y is measured down from the top border v.y1.
    return {plot.left() + 0.5 + (x - v.x0) * s, plot.top() + 0.5 + (v.y1 - y) * s};
}

CQzPoint CZuRavid::PixelToWorld(const QPointF& position) const {
    const QRect plot = GetPlotRect();
    const CQzRectangle v = GetVisibleView();
    const double s = GetScale();
    // A zero scale returns the top-left corner rather than dividing by zero.
    if (s == 0.0) return {v.x0, v.y1};
    return {v.x0 + (position.x() - 0.5 - plot.left()) / s, v.y1 - (position.y() - 0.5 - plot.top()) / s};
}

CQzPoint CZuRavid::PixelToWorld(const QPoint& pixel) const {
    // An integer pixel is taken at its centre, so the plot's first pixel maps back exactly to v.x0
    // and v.y1.
    return PixelToWorld(QPointF(pixel.x() + 0.5, pixel.y() + 0.5));
}

void CZuRavid::AddOverlay(CQzOverlay* overlay) {
    if (!overlay) return;
    // The chart pointer is set before storing, so the overlay can reach its chart when it draws.
    overlay->SetChart(this);
    m_overlays.emplace_back(overlay);
}

CQzOverlay* CZuRavid::GetOverlay(int index) const {
    if (index < 0 || index >= GetOverlayCount()) return nullptr;
    return m_overlays[static_cast<std::size_t>(index)].get();
}

void CZuRavid::Draw(QPainter* painter) {
    if (!painter) return;
    painter->save();
    painter->setClipRect(GetPlotRect());
    if (m_grid) DrawGrid(painter);
    for (auto& overlay : m_overlays) {
        painter->save();
        overlay->Draw(painter);
        painter->restore();
    }
    painter->restore();
}

void CZuRavid::DrawGrid(QPainter* painter) const {
    const QRect plot = GetPlotRect();
    const CQzRectangle v = GetVisibleView();
    // Both axes share one step, taken from the longer side of the view, giving about 8 lines
    // there.
    const double step = NiceStep(std::max(v.Width(), v.Height()), 8);
    if (GetScale() == 0.0 || !std::isfinite(step) || !(step > 0)) return;
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(10);
    painter->setFont(font);
    const QPen line(QColor(200, 200, 200), 0);
    const QColor text(110, 110, 110);
    // Counted lines: at coordinates far from zero a step may not change a sum.
    const double firstX = std::ceil(v.x0 / step), firstY = std::ceil(v.y0 / step);
    // firstX * step is the smallest multiple of step at or above v.x0, and each axis draws at most
    // 100 lines.
    for (int k = 0; k < 100 && (firstX + k) * step <= v.x1; ++k) {
        const double x = (firstX + k) * step;
        const double px = WorldToPixel(x, v.y0).x();
        painter->setPen(line);
        // QRect::bottom() is one less than top plus height, so the + 1 takes the line to the
        // plot's lower edge.
        painter->drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom() + 1));
        painter->setPen(text);
        // Labels sit just inside the lower edge and use up to 8 significant digits.
        painter->drawText(QPointF(px + 2, plot.bottom() - 2), QString::number(x, 'g', 8));
    }
    for (int k = 0; k < 100 && (firstY + k) * step <= v.y1; ++k) {
        const double y = (firstY + k) * step;
        const double py = WorldToPixel(v.x0, y).y();
        painter->setPen(line);
        painter->drawLine(QPointF(plot.left(), py), QPointF(plot.right() + 1, py));
        painter->setPen(text);
        painter->drawText(QPointF(plot.left() + 2, py - 2), QString::number(y, 'g', 8));
    }
    painter->restore();
}
