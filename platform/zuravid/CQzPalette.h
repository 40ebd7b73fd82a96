// CQzPalette: colour classes over a value range. n classes of equal width
// divide [minimum, maximum]; a value below the range takes class 0 and one
// above it class n - 1. Colours 0..n-1 are the classes' colours from a named
// scheme, colour n the one for a value that has no class (grey) and colour
// n + 1 the background, transparent unless set, so that what lies beneath
// shows where nothing is drawn.
#pragma once

#include "tidewell_chart_export.h"

#include <QColor>
#include <QRgb>

#include <cmath>
#include <string>
#include <vector>

class TIDEWELL_CHART_EXPORT CQzPalette {
public:
    // 16 classes of the "rainbow" scheme over [0, 1].
    CQzPalette();

    int GetNumberOfClasses() const { return m_classes; }
    // At least 1; the boundaries and colours follow.
    void SetNumberOfClasses(int n);
    // The class of a defined value, 0..n-1; NaN takes class 0.
    int GetColorIndex(double value) const {
        const double k = std::floor((value - m_min) * m_inverseWidth);
        if (!(k > 0.0)) return 0;
        return k >= m_classes - 1 ? m_classes - 1 : static_cast<int>(k);
    }
    // Colour 0..n+1; black for any other index.
    QColor GetColor(int index) const;
    // The n + 2 colours as ARGB words, for loops that write pixels.
    const std::vector<QRgb>& GetColorTable() const { return m_table; }
    void SetBackgroundColor(const QColor& c);

    // Takes [zmin, zmax] as the range unless the palette is locked. A range
    // of zero width is widened around its value so that classes stay apart;
    // a non-finite bound leaves the palette as it is.
    void Update(double zmin, double zmax);
    // A locked palette keeps its range through Update.
    void LockPalette(bool lock) { m_locked = lock; }
    bool IsLocked() const { return m_locked; }
    double GetMinimum() const { return m_min; }
    double GetMaximum() const { return m_max; }
    // The lower bound of class k (k = n gives the maximum).
    double GetClassBoundary(int k) const { return m_min + (m_max - m_min) * k / m_classes; }

    // Named colour schemes; false, with the palette unchanged, for an unknown
    // name.
    bool SetScheme(const std::string& name);
    const std::string& GetScheme() const { return m_scheme; }
    static std::vector<std::string> SchemeNames();

private:
    void Rebuild();

    int m_classes = 16;
    double m_min = 0.0;
    double m_max = 1.0;
    double m_inverseWidth = 16.0;
    bool m_locked = false;
    std::string m_scheme = "rainbow";
    QColor m_background = Qt::transparent;
    std::vector<QRgb> m_table;
};
