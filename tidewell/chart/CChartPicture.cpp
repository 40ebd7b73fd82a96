/*
 * Renders a chart and its mesh overlay into an image for a file, and saves that image as PNG. The
 * constructor sizes the chart and reserves margins scaled from a single text size, m_font. Render
 * draws the chart on white, frames the plot area, writes the elided title in the top margin and
 * then draws the colour bar in the right margin. The colour bar reads the overlay's palette each
 * time it is drawn, so palette changes made between renders appear in the next image. SavePng
 * encodes the whole image in memory before any file is touched.
 */
#include "chart/CChartPicture.h"

#include "runtime/CAtomicReplace.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Vorn {

namespace {

// Texts of class bounds that tell neighbouring bounds apart.
QString BoundText(double value, double step) {
    // Fixed-point text for zero and for magnitudes from 0.001 up to 1e7, with one decimal more
    // than the class step needs, clamped to 0..6: step 0.25 gives ceil(0.60)+1 = 2 decimals, so
    // 1.5 prints as "1.50"; step 10 gives ceil(-1)+1 = 0, so it prints "10".
    if (value == 0.0 || (std::fabs(value) >= 1e-3 && std::fabs(value) < 1e7)) {
        const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step))) + 1, 0, 6);
        // A value smaller than a billionth of the step prints as 0.
        return QString::number(std::fabs(value) < step * 1e-9 ? 0.0 : value, 'f', decimals);
    }
    // Other magnitudes use four significant digits in general format, such as "2.5e-05" or
    // "1.235e+08".
    return QString::number(value, 'g', 4);
}

} // namespace

// m_font is the smaller side over 45, at least 9 pixels: a 900 x 600 picture gives 13. It reads
// m_width and m_height, which are set first because the class declares them before m_font.
CChartPicture::CChartPicture(int width, int height)
    : m_overlay(new CQzTWFemOverlay), m_width(std::max(64, width)), m_height(std::max(48, height)),
      m_font(std::max(9, std::min(m_width, m_height) / 45)) {
    // Margins are left m_font, top 3 m_font for the title, right 9 m_font for the bar and its
    // labels, and bottom m_font.
    m_chart.Resize(m_width, m_height);
    m_chart.EnableGrid(false);
    // The title above the map, the colour bar and its labels on the right.
    m_chart.SetMargins(QMargins(m_font, m_font * 3, m_font * 9, m_font));
    // The chart takes ownership of the overlay; the raw pointer stays valid for Overlay() and for
    // the colour bar.
    m_chart.AddOverlay(m_overlay);
}

QImage CChartPicture::Render() {
    QImage image(m_width, m_height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_chart.Draw(&painter);
    painter.setPen(QColor(150, 150, 150));
    // Shrunk by one pixel because a one-pixel pen draws a rectangle one pixel wider and higher
    // than the QRect, so the frame stays inside the plot area.
    painter.drawRect(m_chart.GetPlotRect().adjusted(0, 0, -1, -1));

    QFont font = painter.font();
    font.setPixelSize(m_font * 3 / 2);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The title box spans the top margin, in text 1.5 times m_font, and the text is cut with an
    // ellipsis to fit the width.
    painter.drawText(QRect(m_font, 0, m_width - 2 * m_font, m_font * 3), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_title, Qt::ElideRight, m_width - 2 * m_font));
    DrawColourBar(painter);
    return image;
}

void CChartPicture::DrawColourBar(QPainter& painter) const {
    const CQzPalette& palette = m_overlay->GetPalette();
    const int n = palette.GetNumberOfClasses();
    const QRect plot = m_chart.GetPlotRect();
    QFont font = painter.font();
    font.setPixelSize(m_font);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // The bar starts 2 m_font right of the plot and is 2 m_font wide, leaving about 5 m_font of
    // the margin for ticks and labels.
    const int left = plot.right() + m_font * 2, width = m_font * 2;
    // Two text lines above the bar hold the unit; one line below it lets the lowest label stay
    // within the plot height.
    const int top = plot.top() + metrics.height() * 2, bottom = plot.bottom() - metrics.height();
    // Without at least one pixel per class, nothing is drawn, not even the unit.
    if (bottom - top < n) return;
    painter.setPen(Qt::black);
    painter.drawText(QRect(left - m_font, plot.top(), m_font * 8, metrics.height() * 2),
                     Qt::AlignLeft | Qt::AlignVCenter, m_unit);
    // Class 0 at the bottom; a bound labelled only where its text has room.
    const double classHeight = double(bottom - top) / n;
    // The value span of one class, which sets the decimals of every label.
    const double step = (palette.GetMaximum() - palette.GetMinimum()) / n;
    // Starting one text height below the bottom, so bound 0 is always labelled.
    int lastLabel = bottom + metrics.height();
    for (int k = 0; k <= n; ++k) {
        // Each bound is rounded once and shared by the classes on either side of it, so
        // neighbouring fills meet without a gap.
        const int y = static_cast<int>(std::lround(bottom - k * classHeight));
        if (k < n) {
            const int above = static_cast<int>(std::lround(bottom - (k + 1) * classHeight));
            painter.fillRect(QRect(left, above, width, y - above), palette.GetColor(k));
        }
        // A bound is labelled only when it lies a full text height above the last label: with 10
        // classes over 100 px and 14 px text, bounds 0, 2, 4, 6, 8 and 10 get labels.
        if (lastLabel - y >= metrics.height()) {
            painter.drawLine(left + width, y, left + width + m_font / 3, y);
            painter.drawText(QRect(left + width + m_font / 2, y - metrics.height() / 2, m_font * 6, metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, BoundText(palette.GetClassBoundary(k), step));
            lastLabel = y;
        }
    }
    painter.setPen(QColor(90, 90, 90));
    // The outline is drawn after the fills, so it lies over their edges.
    painter.drawRect(QRect(left, top, width, bottom - top));
}

bool CChartPicture::SavePng(const QImage& image, const CString& path, CString& error,
                            const std::function<bool()>& cancelled) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding fails before any file is touched, so nothing needs cleaning up.
    if (!image.save(&buffer, "PNG")) {
        error = CString::Formatted("%s: the picture cannot be encoded as PNG", path.GetString());
        return false;
    }
    CAtomicReplace replace;
    if (!replace.Begin(path, error) ||
        !replace.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()), error))
        return false;
    // Cancellation is checked after all bytes are written but before the commit, so a cancelled
    // save abandons the temporary and leaves the target as it was.
    if (cancelled && cancelled()) {
        replace.Abandon();
        error = CString::Formatted("%s: interrupted; nothing was written", path.GetString());
        return false;
    }
    return replace.Commit(error);
}

} // namespace Vorn
