/*
 * Builds the palette's colour table from linearly interpolated colour stops. The setters that
 * change the class count, background, range or scheme each end with Rebuild. Rebuild also
 * refreshes the inverse class width that GetColorIndex multiplies by, which keeps the table and
 * the class mapping in step.
 */
#include "zuravid/CQzPalette.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

struct Stop {
    double t;
    int r, g, b;
};

struct Scheme {
    const char* name;
    std::vector<Stop> stops;
};

// Colour stops from low to high values.
const std::array<Scheme, 4>& Schemes() {
    static const std::array<Scheme, 4> schemes{{
        {"rainbow", {{0.0, 0, 0, 160}, {0.2, 0, 96, 255}, {0.4, 0, 210, 210}, {0.6, 120, 230, 40},
                     {0.8, 255, 200, 0}, {1.0, 200, 0, 0}}},
        {"viridis", {{0.0, 68, 1, 84}, {0.25, 59, 82, 139}, {0.5, 33, 145, 140}, {0.75, 94, 201, 98},
                     {1.0, 253, 231, 37}}},
        {"grey", {{0.0, 20, 20, 20}, {1.0, 240, 240, 240}}},
        {"diverging", {{0.0, 33, 102, 172}, {0.5, 247, 247, 247}, {1.0, 178, 24, 43}}},
    }};
    return schemes;
}

// Finds the first stop at or above t (or the last stop), then mixes it with the stop before it.
// Example with viridis at t = 0.6: the 0.75 stop is found, f = (0.6 - 0.5) / 0.25 = 0.4, and red =
// round(33 + 61 * 0.4) = 57.
QRgb ColourAt(const std::vector<Stop>& stops, double t) {
    std::size_t i = 1;
    while (i + 1 < stops.size() && stops[i].t < t) ++i;
    const Stop& a = stops[i - 1];
    const Stop& b = stops[i];
    const double f = std::clamp((t - a.t) / (b.t - a.t), 0.0, 1.0);
    auto mix = [f](int u, int v) { return static_cast<int>(std::lround(u + (v - u) * f)); };
    return qRgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

} // namespace

CQzPalette::CQzPalette() { Rebuild(); }

void CQzPalette::SetNumberOfClasses(int n) {
    m_classes = std::max(1, n);
    Rebuild();
}

QColor CQzPalette::GetColor(int index) const {
    // Valid indices are 0..n+1: the n classes, then the no-class grey, then the background.
    if (index < 0 || index > m_classes + 1) return Qt::black;
    return QColor::fromRgba(m_table[static_cast<std::size_t>(index)]);
}

void CQzPalette::SetBackgroundColor(const QColor& c) {
    m_background = c;
    Rebuild();
}

void CQzPalette::Update(double zmin, double zmax) {
    if (m_locked || !std::isfinite(zmin) || !std::isfinite(zmax)) return;
    if (zmax < zmin) std::swap(zmin, zmax);
    // Example: Update(5, 5) becomes [4.5, 5.5], and Update(1000, 1000) becomes [990, 1010],
    // because half is 1% of |zmin| when that exceeds 0.5.
    if (zmax - zmin <= std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(zmin))) {
        const double half = std::max(0.5, std::fabs(zmin) * 0.01);
        zmin -= half;
        zmax += half;
    }
    m_min = zmin;
    m_max = zmax;
    Rebuild();
}

bool CQzPalette::SetScheme(const std::string& name) {
    for (const Scheme& s : Schemes())
        if (name == s.name) {
            m_scheme = name;
            Rebuild();
            return true;
        }
    return false;
}

std::vector<std::string> CQzPalette::SchemeNames() {
    std::vector<std::string> names;
    for (const Scheme& s : Schemes()) names.emplace_back(s.name);
    return names;
}

void CQzPalette::Rebuild() {
    // Update and the defaults keep m_max above m_min, so this width is finite.
    m_inverseWidth = m_classes / (m_max - m_min);
    // An unmatched scheme name falls back to the first scheme, although SetScheme only stores
    // known names.
    const std::vector<Stop>* stops = &Schemes()[0].stops;
    for (const Scheme& s : Schemes())
        if (m_scheme == s.name) stops = &s.stops;
    m_table.assign(static_cast<std::size_t>(m_classes) + 2, 0);
    for (int i = 0; i < m_classes; ++i)
        m_table[static_cast<std::size_t>(i)] = ColourAt(*stops, m_classes == 1 ? 0.5 : double(i) / (m_classes - 1));
    m_table[static_cast<std::size_t>(m_classes)] = qRgb(160, 160, 160);
    m_table[static_cast<std::size_t>(m_classes) + 1] = m_background.rgba();
}
