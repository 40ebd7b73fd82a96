// CQzRectangle and CQzPoint: the chart's world rectangle and point. A
// rectangle keeps its corners as given; x0 <= x1 and y0 <= y1 for a proper one.
#pragma once

#include "tidewell_chart_export.h"

#include <algorithm>

struct CQzPoint {
    double x = 0.0;
    double y = 0.0;
};

struct TIDEWELL_CHART_EXPORT CQzRectangle {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    CQzRectangle() = default;
    CQzRectangle(double ax0, double ay0, double ax1, double ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}

    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    // Borders count as inside.
    bool IsInside(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    // Rectangles that touch overlap.
    bool Overlaps(const CQzRectangle& r) const { return r.x0 <= x1 && r.x1 >= x0 && r.y0 <= y1 && r.y1 >= y0; }
    // The common part; Width() or Height() below 0 when there is none.
    CQzRectangle Intersected(const CQzRectangle& r) const {
        return {std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    }
    bool operator==(const CQzRectangle&) const = default;
};
