// The chart library's platform layer: mapping between world and pixels,
// palette classes, view and data area, drawing order.
#include "zuravid/CQzDoubleBuffer.h"
#include "zuravid/CQzPalette.h"
#include "zuravid/CZuRavid.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The 101 x 51 plot has 50 pixel steps between its top and bottom row centres, so 100 world units
// in height give 0.5 pixels per unit. The 100 steps across then hold 200 units centred on the
// view's 50, from -50 to 150.
TEST(CZuRavid, MapsTheViewOntoThePixelCentresAtOneScale) {
    CZuRavid chart;
    chart.Resize(101, 51);
    chart.SetView({0, 0, 100, 100});
    // The 101 x 51 plot shows 100 world units in its height: x is widened.
    const CQzRectangle visible = chart.GetVisibleView();
    EXPECT_DOUBLE_EQ(visible.y0, 0);
    EXPECT_DOUBLE_EQ(visible.y1, 100);
    EXPECT_DOUBLE_EQ(visible.x0, -50);
    EXPECT_DOUBLE_EQ(visible.x1, 150);
    EXPECT_DOUBLE_EQ(chart.GetScale(), 0.5);
    // Widening changes only the visible view; the view as set is kept.
    EXPECT_EQ(chart.GetView(), CQzRectangle(0, 0, 100, 100));

    // The top-left pixel's centre is the visible view's top-left corner, y upwards.
    const QPointF topLeft = chart.WorldToPixel(-50, 100);
    EXPECT_DOUBLE_EQ(topLeft.x(), 0.5);
    EXPECT_DOUBLE_EQ(topLeft.y(), 0.5);
    // At half a pixel per unit, x 150 lies (150 + 50) * 0.5 = 100 pixels right of the first centre
    // and y 0 lies 100 * 0.5 = 50 below it, which is the last pixel's centre.
    const QPointF bottomRight = chart.WorldToPixel(150, 0);
    EXPECT_DOUBLE_EQ(bottomRight.x(), 100.5);
    EXPECT_DOUBLE_EQ(bottomRight.y(), 50.5);

    // PixelToWorld yields the world point at the pixel's centre, so each round trip returns the
    // pixel plus one half.
    for (QPoint p : {QPoint(0, 0), QPoint(37, 12), QPoint(100, 50)}) {
        const CQzPoint w = chart.PixelToWorld(p);
        const QPointF back = chart.WorldToPixel(w.x, w.y);
        EXPECT_DOUBLE_EQ(back.x(), p.x() + 0.5);
        EXPECT_DOUBLE_EQ(back.y(), p.y() + 0.5);
    }
    // Column 50 gives -50 + 50 / 0.5 = 50, and row 25 gives 100 - 25 / 0.5 = 50.
    const CQzPoint centre = chart.PixelToWorld(QPoint(50, 25));
    EXPECT_DOUBLE_EQ(centre.x, 50);
    EXPECT_DOUBLE_EQ(centre.y, 50);
}

// Margins of 10 left, 5 top, 9 right and 4 bottom leave 120 - 19 = 101 by 60 - 9 = 51 pixels. The
// 100 x 50 view fits them at one pixel per unit, so pixel centres are shifted only by the left and
// top margins.
TEST(CZuRavid, MarginsMoveThePlotArea) {
    CZuRavid chart;
    chart.Resize(120, 60);
    chart.SetMargins(QMargins(10, 5, 9, 4));
    chart.SetView({0, 0, 100, 50});
    EXPECT_EQ(chart.GetPlotRect(), QRect(10, 5, 101, 51));
    EXPECT_DOUBLE_EQ(chart.WorldToPixel(0, 50).x(), 10.5);
    EXPECT_DOUBLE_EQ(chart.WorldToPixel(0, 50).y(), 5.5);
    // Pixel (110, 55) is 100 columns and 50 rows into the plot, its last pixel, and maps to the
    // view's bottom-right corner.
    EXPECT_DOUBLE_EQ(chart.PixelToWorld(QPoint(110, 55)).x, 100);
    EXPECT_DOUBLE_EQ(chart.PixelToWorld(QPoint(110, 55)).y, 0);
}

// The data area, the view and the axis ranges are stored apart: setting the ranges after the view
// leaves both the view and the data area as they were set.
TEST(CZuRavid, KeepsViewDataAreaRangesAndOverlays) {
    CZuRavid chart;
    EXPECT_TRUE(chart.IsGridEnabled());
    chart.EnableGrid(false);
    EXPECT_FALSE(chart.IsGridEnabled());
    chart.SetDataArea({1, 2, 3, 4});
    chart.SetView({0, 0, 5, 5});
    chart.SetXRange(1, 3);
    chart.SetYRange(2, 4);
    EXPECT_EQ(chart.GetDataArea(), CQzRectangle(1, 2, 3, 4));
    EXPECT_EQ(chart.GetView(), CQzRectangle(0, 0, 5, 5));
    EXPECT_EQ(chart.GetXMax(), 3);
    EXPECT_EQ(chart.GetYMin(), 2);

    auto* overlay = new CQzZOverlay;
    chart.AddOverlay(overlay);
    // A null overlay is not added, so the count stays at 1.
    chart.AddOverlay(nullptr);
    EXPECT_EQ(chart.GetOverlayCount(), 1);
    EXPECT_EQ(chart.GetOverlay(0), overlay);
    // An index past the last overlay gives nullptr.
    EXPECT_EQ(chart.GetOverlay(1), nullptr);
    // Adding an overlay points it back at the chart it was added to.
    EXPECT_EQ(overlay->GetChart(), &chart);
    EXPECT_NE(dynamic_cast<CQzZOverlay*>(chart.GetOverlay(0)), nullptr);
}

// Edges count as inside, so rectangles that touch only at the corner (10, 5) still overlap.
TEST(CQzRectangle, InsideOverlapsAndIntersection) {
    const CQzRectangle r(0, 0, 10, 5);
    EXPECT_TRUE(r.IsInside(0, 0));
    EXPECT_TRUE(r.IsInside(10, 5));
    EXPECT_FALSE(r.IsInside(10.01, 1));
    EXPECT_TRUE(r.Overlaps({10, 5, 12, 7}));
    EXPECT_FALSE(r.Overlaps({10.5, 0, 12, 7}));
    EXPECT_EQ(r.Intersected({5, -1, 20, 2}), CQzRectangle(5, 0, 10, 2));
    // Disjoint rectangles intersect to a reversed one: x runs from 11 to 10, a width of -1.
    EXPECT_LT(r.Intersected({11, 0, 12, 1}).Width(), 0);
}

// Four classes over 0 to 8 are each 2 wide, and the index counts the widths the value lies above
// the minimum, so 5 gives 2. The maximum 8 falls in the last class, 3, not in a fifth one. Values
// below the range give 0, values above it give 3, and NaN gives 0.
TEST(CQzPalette, ClassesDivideTheRangeEvenly) {
    CQzPalette p;
    p.SetNumberOfClasses(4);
    p.Update(0, 8);
    struct Case {
        double value;
        int index;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{1.99, 0}, Case{2, 1}, Case{5, 2}, Case{6, 3}, Case{8, 3},
                         Case{1e300, 3}, Case{nan, 0}})
        EXPECT_EQ(p.GetColorIndex(c.value), c.index) << c.value;
    // Boundary i is the minimum plus i class widths: 0 + 1 * 2 = 2. Boundary 4 is the maximum.
    EXPECT_DOUBLE_EQ(p.GetClassBoundary(1), 2);
    EXPECT_DOUBLE_EQ(p.GetClassBoundary(4), 8);

    // n + 2 colours: the classes, the one without class, the background.
    ASSERT_EQ(p.GetColorTable().size(), 6u);
    // Index 5, the background, is transparent until a colour is set for it.
    EXPECT_EQ(p.GetColor(5).alpha(), 0);
    EXPECT_NE(p.GetColor(0), p.GetColor(3));
    p.SetBackgroundColor(Qt::white);
    EXPECT_EQ(p.GetColor(5), QColor(Qt::white));
    // An index past the table reads as black.
    EXPECT_EQ(p.GetColor(6), QColor(Qt::black));
}

// While the palette is locked, Update leaves the range as it was.
TEST(CQzPalette, LockingKeepsTheRangeAndSchemesAreNamed) {
    CQzPalette p;
    p.Update(10, 20);
    p.LockPalette(true);
    EXPECT_TRUE(p.IsLocked());
    p.Update(0, 1);
    EXPECT_EQ(p.GetMinimum(), 10);
    EXPECT_EQ(p.GetMaximum(), 20);
    p.LockPalette(false);
    // A range of one value is widened so that the value has a class.
    p.Update(3, 3);
    EXPECT_LT(p.GetMinimum(), 3);
    EXPECT_GT(p.GetMaximum(), 3);

    const QColor before = p.GetColor(0);
    // An unknown name is refused, and the colours stay as they were.
    EXPECT_FALSE(p.SetScheme("no such"));
    EXPECT_EQ(p.GetColor(0), before);
    // Every name that SchemeNames lists is accepted.
    for (const std::string& name : CQzPalette::SchemeNames()) EXPECT_TRUE(p.SetScheme(name)) << name;
    EXPECT_TRUE(p.SetScheme("grey"));
    EXPECT_NE(p.GetColor(0), before);
}

// Records the order in which the chart draws its overlays.
class CRecordingOverlay : public CQzOverlay {
public:
    // The overlay keeps a reference to the log, so the log must outlive it.
    CRecordingOverlay(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void Draw(QPainter* painter) override {
        m_log.push_back(m_id);
        // Both overlays fill the same 4 x 4 corner, overlay 1 in red and any other in blue, so the
        // pixel there shows which one drew last.
        painter->fillRect(QRect(0, 0, 4, 4), m_id == 1 ? Qt::red : Qt::blue);
    }

private:
    std::vector<int>& m_log;
    int m_id;
};

TEST(CZuRavid, DrawsOverlaysInOrderThroughADoubleBuffer) {
    std::vector<int> log;
    CZuRavid chart;
    chart.Resize(8, 8);
    // With the grid off, the overlays are the only things drawn.
    chart.EnableGrid(false);
    chart.AddOverlay(new CRecordingOverlay(log, 1));
    chart.AddOverlay(new CRecordingOverlay(log, 2));

    QImage screen(8, 8, QImage::Format_ARGB32);
    screen.fill(Qt::white);
    {
        QPainter painter(&screen);
        // The chart draws through the buffer's memory painter; the screen's painter receives the
        // result only on SwapBuffer.
        CQzDoubleBuffer buffer(nullptr, &painter);
        chart.Draw(buffer.GetMemDC());
        // Nothing reaches the screen before the swap.
        EXPECT_EQ(screen.pixelColor(1, 1), QColor(Qt::white));
        buffer.SwapBuffer();
    }
    // Overlays draw in the order they were added. The painter's scope has ended here, so the image
    // holds everything that was drawn.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    // The pixel is blue because overlay 2 painted over overlay 1's red.
    EXPECT_EQ(screen.pixelColor(1, 1), QColor(Qt::blue));
    // Outside the 4 x 4 square the screen keeps its white.
    EXPECT_EQ(screen.pixelColor(6, 6), QColor(Qt::white));
}

} // namespace
