// CFemRaster: the colour-class image of a render mesh: each pixel whose
// centre lies in a face takes the class colour of the face's value (flat) or
// of the value interpolated there (shaded, linear within each triangle, a
// quadrilateral split along its first diagonal); a face without a defined
// value, or a triangle with an undefined corner when shaded, takes the
// background, as does every pixel outside the faces. Both cores share the
// work by bands of rows.
#pragma once
#ifndef TIDEWELL_INTERNAL
#error "chart/CFemRaster.h is internal to Tidewell; include its public headers only"
#endif

#include <QImage>

class CQzPalette;

namespace Vorn {

class CFemRenderMesh;

class CFemRaster {
public:
    // A width x height image whose top-left corner lies at world (x0, y0),
    // `scale` pixels per world unit, y growing downwards.
    CFemRaster(int width, int height, double x0, double y0, double scale);

    // Draws every face; defined colours take `alpha` (0..255).
    void Fill(const CFemRenderMesh& mesh, const CQzPalette& palette, bool shaded, int alpha);
    const QImage& Image() const { return m_image; }

private:
    QImage m_image;
    double m_x0, m_y0, m_scale;
};

} // namespace Vorn
