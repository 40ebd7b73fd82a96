/*
 * Draws labels centred on points while a grid of kBlock-pixel blocks over the area records where
 * text already is. Draw tests the blocks a label's box touches and marks them only when all are
 * free, so labels drawn earlier win over later ones.
 */
#include "chart/CLabelPlacer.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace Vorn {

namespace {

QFont LabelFont(const QPainter& painter, int step) {
    QFont font = painter.font();
    font.setPixelSize(10 * step);
    return font;
}

} // namespace

// The metrics use the same font the painter gets, so measured boxes match the drawn text. Columns
// and rows round up and are at least one each: an area 101 pixels wide has 26 columns.
CLabelPlacer::CLabelPlacer(const QRect& area, QPainter& painter, int step)
    : m_area(area), m_painter(painter), m_metrics(LabelFont(painter, step)),
      m_columns(std::max(1, (area.width() + kBlock - 1) / kBlock)),
      m_rows(std::max(1, (area.height() + kBlock - 1) / kBlock)),
      m_used(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows), 0) {
    m_painter.setFont(LabelFont(painter, step));
    m_painter.setPen(Qt::black);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
}

bool CLabelPlacer::Draw(const QPointF& at, const QString& text) {
    const double w = m_metrics.horizontalAdvance(text), h = m_metrics.height();
    const QRectF box(at.x() - w / 2, at.y() - h / 2, w, h);
    if (!QRectF(m_area).contains(box)) return false;
    // A margin of one pixel keeps neighbours apart.
    const int c0 = std::max(0, static_cast<int>((box.left() - 1 - m_area.left()) / kBlock));
    const int c1 = std::min(m_columns - 1, static_cast<int>((box.right() + 1 - m_area.left()) / kBlock));
    const int r0 = std::max(0, static_cast<int>((box.top() - 1 - m_area.top()) / kBlock));
    const int r1 = std::min(m_rows - 1, static_cast<int>((box.bottom() + 1 - m_area.top()) / kBlock));
    // All blocks are tested before any is marked, so a skipped label reserves nothing.
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (m_used[static_cast<std::size_t>(r) * m_columns + c]) return false;
    for (int r = r0; r <= r1; ++r)
        std::fill_n(m_used.begin() + static_cast<std::ptrdiff_t>(r) * m_columns + c0, c1 - c0 + 1, 1);
    m_painter.drawText(box, Qt::AlignCenter, text);
    return true;
}

} // namespace Vorn
