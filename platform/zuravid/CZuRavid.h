// CZuRavid: a chart of map overlays. It maps a world rectangle (the view)
// onto its plot area in pixels, at one scale for x and y: the view shown is
// the one set, widened in x or y around its centre to the plot area's shape
// (GetVisibleView). Pixel (c, r) is the unit square from (c, r), whose
// centre shows the world point that PixelToWorld gives for it; the plot's
// first and last pixel centres show the visible view's borders.
//
// The chart owns its overlays and draws them in the order added, above an
// optional coordinate grid.
#pragma once

#include "tidewell_chart_export.h"
#include "zuravid/CQzOverlay.h"
#include "zuravid/CQzRectangle.h"

#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <memory>
#include <vector>

class QPainter;

class TIDEWELL_CHART_EXPORT CZuRavid {
public:
    CZuRavid();
    CZuRavid(const CZuRavid&) = delete;
    CZuRavid& operator=(const CZuRavid&) = delete;
    ~CZuRavid();

    const CQzRectangle& GetView() const { return m_view; }
    void SetView(const CQzRectangle& view) { m_view = view; }
    // The view widened to the plot area's shape: what is drawn.
    CQzRectangle GetVisibleView() const;
    // The extent of the data shown; "zoom full" returns the view to it.
    const CQzRectangle& GetDataArea() const { return m_dataArea; }
    void SetDataArea(const CQzRectangle& area) { m_dataArea = area; }
    // The axes' ranges.
    void SetXRange(double min, double max) { m_xMin = min, m_xMax = max; }
    void SetYRange(double min, double max) { m_yMin = min, m_yMax = max; }
    double GetXMin() const { return m_xMin; }
    double GetXMax() const { return m_xMax; }
    double GetYMin() const { return m_yMin; }
    double GetYMax() const { return m_yMax; }

    // The client size in pixels; the plot area is the client less the margins.
    void Resize(int width, int height);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetMargins(const QMargins& margins) { m_margins = margins; }
    QRect GetPlotRect() const;

    CQzPoint PixelToWorld(const QPoint& pixel) const;
    // The inverse of WorldToPixel.
    CQzPoint PixelToWorld(const QPointF& position) const;
    QPointF WorldToPixel(double x, double y) const;
    // Pixels per world unit (the same in x and y); 0 for an empty view or plot.
    double GetScale() const;

    // The grid (when enabled), then every overlay in order, clipped to the
    // plot area.
    void Draw(QPainter* painter);
    // Takes ownership; null is ignored.
    void AddOverlay(CQzOverlay* overlay);
    int GetOverlayCount() const { return static_cast<int>(m_overlays.size()); }
    // Null out of range.
    CQzOverlay* GetOverlay(int index) const;
    void RemoveAllOverlays() { m_overlays.clear(); }
    void EnableGrid(bool enable) { m_grid = enable; }
    bool IsGridEnabled() const { return m_grid; }

private:
    void DrawGrid(QPainter* painter) const;

    CQzRectangle m_view{0, 0, 1, 1};
    CQzRectangle m_dataArea{0, 0, 1, 1};
    double m_xMin = 0, m_xMax = 1, m_yMin = 0, m_yMax = 1;
    int m_width = 0;
    int m_height = 0;
    QMargins m_margins;
    bool m_grid = true;
    std::vector<std::unique_ptr<CQzOverlay>> m_overlays;
};
