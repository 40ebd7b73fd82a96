// CLabelPlacer: draws short texts centred on points, skipping a text whose
// box would overlap one drawn already or leave the area, so that labels stay
// readable at any zoom. Occupied space is kept in blocks of a few pixels.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "chart/CLabelPlacer.h is internal to Tidewell; include its public headers only"
#endif

#include <QFontMetricsF>
#include <QRect>

#include <vector>

class QPainter;
class QPointF;
class QString;

namespace Vorn {

class CLabelPlacer {
public:
    // Sets the painter's font (10 pixels, times `step`) and pen for the labels.
    CLabelPlacer(const QRect& area, QPainter& painter, int step);

    // False when the text was skipped.
    bool Draw(const QPointF& at, const QString& text);

private:
    static constexpr int kBlock = 4;

    QRect m_area;
    QPainter& m_painter;
    QFontMetricsF m_metrics;
    int m_columns, m_rows;
    std::vector<char> m_used;
};

} // namespace Vorn
