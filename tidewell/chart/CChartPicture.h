// CChartPicture: a picture of one chart with a mesh overlay, for files: the
// map in the plot area, a title line above it and the palette's colour bar
// (classes, their bounds and the unit) on its right. Saving writes the PNG
// whole or not at all.
#pragma once

#include "chart/CQzTWFemOverlay.h"
#include "runtime/CString.h"
#include "tidewell_chart_export.h"
#include "zuravid/CZuRavid.h"

#include <QImage>
#include <QString>

#include <functional>

namespace Vorn {

class TIDEWELL_CHART_EXPORT CChartPicture {
public:
    // A picture of width x height pixels (at least 64 x 48).
    CChartPicture(int width, int height);

    CZuRavid& Chart() { return m_chart; }
    // The overlay, owned by the chart.
    CQzTWFemOverlay& Overlay() { return *m_overlay; }
    void SetTitle(const QString& title) { m_title = title; }
    void SetUnit(const QString& unit) { m_unit = unit; }

    // The picture on a white ground.
    QImage Render();
    // Writes `image` as PNG to `path` through a temporary beside it, renamed
    // into place unless `cancelled` says so at the end; false with `error`
    // ("PATH: what is wrong") when it cannot be written or was cancelled,
    // leaving nothing behind.
    static bool SavePng(const QImage& image, const CString& path, CString& error,
                        const std::function<bool()>& cancelled = {});

private:
    void DrawColourBar(QPainter& painter) const;

    CZuRavid m_chart;
    CQzTWFemOverlay* m_overlay;
    QString m_title;
    QString m_unit;
    int m_width, m_height;
    // The size of text and spacing, from the picture's size.
    int m_font;
};

} // namespace Vorn
