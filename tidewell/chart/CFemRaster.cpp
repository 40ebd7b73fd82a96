/*
 * Rasterises a render mesh into a premultiplied ARGB image by sampling at pixel centres. Fill
 * builds a colour table from the palette with alpha applied, turns node positions into pixel
 * coordinates and node values into fractional class positions. It then gives each OpenMP thread a
 * band of rows. Each thread walks all faces, skips those whose bounds miss its band, and hands
 * each triangle to a CTriangleWriter limited to its rows, so no pixel is written twice. Below
 * kParallelFaces faces both parallel regions run on one thread.
 */
#include "chart/CFemRaster.h"

#include "chart/CFemRenderMesh.h"
#include "zuravid/CQzPalette.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vorn {

namespace {

// Pixel centres this close outside a face still count as inside, so that no
// pixel falls between two faces by rounding.
constexpr double kEdge = 1e-7;
// Below this many faces one core does the work.
constexpr int kParallelFaces = 20000;

// u and v are pixel x and y, with y growing downwards; q is the position in classes, whose integer
// part is the class.
struct Corner {
    double u, v, q;
};

// Writes the pixels of one triangle within rows [rowBegin, rowEnd): a
// constant colour when `flat`, else the class of the plane through the
// corners' class positions q (value less minimum, over class width).
class CTriangleWriter {
public:
    CTriangleWriter(uchar* bits, qsizetype bytesPerLine, int width, int rowBegin, int rowEnd, const QRgb* table,
                    int classes)
        : m_bits(bits), m_stride(bytesPerLine), m_width(width), m_rowBegin(rowBegin), m_rowEnd(rowEnd), m_table(table),
          m_classes(classes) {}

    void Write(Corner a, Corner b, Corner c, bool flat, QRgb colour) const {
        // Three swaps sort the corners by v, so a is the top, c the bottom and b in between.
        if (b.v < a.v) std::swap(a, b);
        if (c.v < b.v) std::swap(b, c);
        if (b.v < a.v) std::swap(a, b);
        // Clamped before the conversion: far outside the image a position
        // exceeds what an int holds.
        const int j0 = static_cast<int>(std::ceil(std::max<double>(m_rowBegin, a.v - 0.5 - kEdge)));
        // Rows are those whose centre j + 0.5 lies within [a.v, c.v], give or take kEdge, clipped
        // to this writer's band.
        const int j1 = static_cast<int>(std::floor(std::min<double>(m_rowEnd - 1, c.v - 0.5 + kEdge)));
        // This also skips zero-height triangles and NaN rows, because comparisons with NaN are
        // false.
        if (j1 < j0 || !(c.v > a.v)) return;
        double du = 0, dv = 0, t0 = 0;
        if (!flat) {
            // d is twice the signed area; a collinear triangle has no plane and draws nothing.
            const double d = (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v);
            if (std::fabs(d) < 1e-12) return;
            // The plane is q = t0 + du u + dv v: corners (0,0,0), (10,0,5) and (0,10,2) give d =
            // 100, du = 0.5, dv = 0.2 and t0 = 0.
            du = ((b.q - a.q) * (c.v - a.v) - (c.q - a.q) * (b.v - a.v)) / d;
            dv = ((b.u - a.u) * (c.q - a.q) - (c.u - a.u) * (b.q - a.q)) / d;
            t0 = a.q - du * a.u - dv * a.v;
        }
        // The long edge a to c spans every row; the other side comes from a to b above b.v and
        // from b to c below it.
        const double longSlope = (c.u - a.u) / (c.v - a.v);
        const int last = m_classes - 1;
        for (int j = j0; j <= j1; ++j) {
            const double vc = j + 0.5;
            const double uLong = a.u + (vc - a.v) * longSlope;
            double uShort;
            if (vc < b.v)
                uShort = b.v > a.v ? a.u + (vc - a.v) * (b.u - a.u) / (b.v - a.v) : b.u;
            else
                uShort = c.v > b.v ? b.u + (vc - b.v) * (c.u - b.u) / (c.v - b.v) : b.u;
            const double left = std::min(uLong, uShort), right = std::max(uLong, uShort);
            const int i0 = static_cast<int>(std::ceil(std::max(0.0, left - 0.5 - kEdge)));
            const int i1 = static_cast<int>(std::floor(std::min<double>(m_width - 1, right - 0.5 + kEdge)));
            if (i1 < i0) continue;
            // Rows are reached through bytesPerLine, which can exceed width times 4.
            auto* row = reinterpret_cast<QRgb*>(m_bits + m_stride * j);
            if (flat) {
                std::fill(row + i0, row + i1 + 1, colour);
                continue;
            }
            // q at the first pixel centre, stepped by du per pixel.
            double t = t0 + du * (i0 + 0.5) + dv * vc;
            for (int i = i0; i <= i1; ++i, t += du) {
                // Zero, negative and NaN values give class 0, values at or above the last class
                // give the last class, and others are truncated: with 10 classes, 3.7 gives 3 and
                // 12 gives 9.
                const int k = !(t > 0.0) ? 0 : t >= last ? last : static_cast<int>(t);
                row[i] = m_table[k];
            }
        }
    }

private:
    uchar* m_bits;
    qsizetype m_stride;
    int m_width, m_rowBegin, m_rowEnd;
    const QRgb* m_table;
    int m_classes;
};

} // namespace

CFemRaster::CFemRaster(int width, int height, double x0, double y0, double scale)
    : m_image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied), m_x0(x0), m_y0(y0),
      m_scale(scale) {}

void CFemRaster::Fill(const CFemRenderMesh& mesh, const CQzPalette& palette, bool shaded, int alpha) {
    const int classes = palette.GetNumberOfClasses();
    // A copy, because the colours are rewritten here. Entries 0..classes take alpha, and entry
    // classes + 1 is the background.
    std::vector<QRgb> table(palette.GetColorTable());
    for (int k = 0; k <= classes; ++k) {
        QRgb& c = table[static_cast<std::size_t>(k)];
        // Alpha scales each colour's own alpha: alpha 128 on an opaque colour gives 255 * 128 /
        // 255 = 128.
        c = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) * alpha / 255));
    }
    QRgb& background = table[static_cast<std::size_t>(classes) + 1];
    // The background is premultiplied but not scaled by alpha.
    background = qPremultiply(background);
    m_image.fill(Qt::transparent);
    // A background of 0 (transparent) leaves the transparent fill in place.
    if (background != 0) m_image.fill(QColor::fromRgba(qUnpremultiply(background)));

    // Node positions in pixels and values in class units.
    const double minimum = palette.GetMinimum();
    // Classes per value unit: minimum 0, maximum 5 and 10 classes give 2, so a value of 1.85
    // becomes q 3.7, which is class 3.
    const double perClass = classes / (palette.GetMaximum() - minimum);
    const std::size_t nodes = mesh.x.size();
    std::vector<Corner> corners(nodes);
    const int faces = mesh.FaceCount();
#pragma omp parallel for if (faces >= kParallelFaces) schedule(static)
    for (std::ptrdiff_t n = 0; n < static_cast<std::ptrdiff_t>(nodes); ++n) {
        const auto i = static_cast<std::size_t>(n);
        // v subtracts from m_y0 because image rows grow downwards while world y grows upwards.
        corners[i] = {(mesh.x[i] - m_x0) * m_scale, (m_y0 - mesh.y[i]) * m_scale,
                      (mesh.nodeValue[i] - minimum) * perClass};
    }

    uchar* bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const int width = m_image.width(), height = m_image.height();
#pragma omp parallel if (faces >= kParallelFaces)
    {
        // Each thread writes its own band of rows, so no pixel is written by two.
        const int threads = omp_get_num_threads(), thread = omp_get_thread_num();
        // The products are computed in long long so they cannot overflow; a height of 1000 on 3
        // threads gives rows 0-333, 333-666 and 666-1000.
        const int rowBegin = static_cast<int>(static_cast<long long>(height) * thread / threads);
        const int rowEnd = static_cast<int>(static_cast<long long>(height) * (thread + 1) / threads);
        const CTriangleWriter writer(bits, stride, width, rowBegin, rowEnd, table.data(), classes);
        // One row of margin on each side, so faces that touch the band edge are not culled.
        const double top = rowBegin - 1.0, bottom = rowEnd + 1.0;
        for (int f = 0; f < faces; ++f) {
            const int* c = mesh.Corners(f);
            const int count = mesh.CornerCount(f);
            double vMin = corners[static_cast<std::size_t>(c[0])].v, vMax = vMin;
            double uMin = corners[static_cast<std::size_t>(c[0])].u, uMax = uMin;
            for (int k = 1; k < count; ++k) {
                const Corner& p = corners[static_cast<std::size_t>(c[k])];
                vMin = std::min(vMin, p.v), vMax = std::max(vMax, p.v);
                uMin = std::min(uMin, p.u), uMax = std::max(uMax, p.u);
            }
            // Faces whose bounding box misses this band or the image width are skipped.
            if (vMax < top || vMin > bottom || uMax < -1.0 || uMin > width + 1.0) continue;
            const double value = mesh.faceValue[static_cast<std::size_t>(f)];
            const bool undefined = std::isnan(value);
            QRgb flatColour = background;
            // Flat mode picks the face colour once. An undefined face keeps the background in
            // either mode.
            if (!undefined && !shaded) flatColour = table[static_cast<std::size_t>(palette.GetColorIndex(value))];
            mesh.ForEachTriangle(f, [&](int i, int j, int k) {
                const Corner& a = corners[static_cast<std::size_t>(i)];
                const Corner& b = corners[static_cast<std::size_t>(j)];
                const Corner& d = corners[static_cast<std::size_t>(k)];
                // In shaded mode a triangle with a NaN corner is drawn flat in the background, and
                // a defined one is drawn with the interpolated classes.
                const bool flat = !shaded || undefined || std::isnan(a.q) || std::isnan(b.q) || std::isnan(d.q);
                writer.Write(a, b, d, flat, shaded && flat ? background : flatColour);
            });
        }
    }
}

} // namespace Vorn
