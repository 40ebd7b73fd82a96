// The window of tidewell view, offscreen: the status line follows the mouse
// over the chart, a click keeps the value, the arrow keys pan, the timestep
// chooser shows another timestep in the same view.
#include "CViewWindow.h"
#include "ItemChoice.h"

#include "chart/CChartWnd.h"
#include "chart/GuiApplication.h"
#include "spatial/AData.h"
#include "support/RvxTestSupport.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// A shown window on timestep 0 of item 1 of the file `path`.
std::unique_ptr<CViewWindow> Open(const std::string& path) {
    CString why;
    const CString file(path.c_str());
    CSmartPtr<CTidewell> manager;
    CSmartPtr<AData> values;
    if (!OpenModelFile(file, manager, why) || !CViewWindow::Read(*manager, file, 1, 0, values, why)) {
        ADD_FAILURE() << why.GetString();
        return nullptr;
    }
    auto window = std::make_unique<CViewWindow>(manager, file);
    window->Show(1, 0, values);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

QString Position(CViewWindow& w) { return w.findChild<QStatusBar*>()->findChild<QLabel*>()->text(); }

// A mouse move over the chart window at `at`, as the window system sends it.
void Move(CViewWindow& w, const QPoint& at) {
    QWidget* chart = &w.ChartWnd();
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(chart->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(chart, &e);
}

const std::string kEstuary = std::string(TW_TEST_DATA_DIR) + "/mesh/estuary.mesh";

} // namespace

// Over the mesh: the position and a depth in metres; off it, no value; a
// click keeps them in the status line.
TEST(ViewWindow, StatusFollowsMouse) {
    std::unique_ptr<CViewWindow> window = Open(kEstuary);
    ASSERT_TRUE(window);
    CZuRavid& chart = window->ChartWnd().Chart();
    // Node 13 lies inside the estuary, at a depth of 7 m.
    const QPoint inside = chart.WorldToPixel(481000.0, 5960282.8).toPoint();
    const CQzPoint w = chart.PixelToWorld(inside);
    Move(*window, inside);
    const QStringList parts = Position(*window).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 7) << Position(*window).toStdString();
    EXPECT_EQ(parts[0] + parts[2] + parts[4], "xyvalue");
    EXPECT_EQ(parts[1], QString::number(w.x, 'f', 2));
    EXPECT_EQ(parts[3], QString::number(w.y, 'f', 2));
    EXPECT_NEAR(parts[5].toDouble(), -7.0, 0.1);
    EXPECT_EQ(parts[6], "m");

    // The estuary's northern bank at its mouth lies below the view's top.
    Move(*window, chart.WorldToPixel(478000.0, 5961500.0).toPoint());
    EXPECT_TRUE(Position(*window).endsWith("value none")) << Position(*window).toStdString();

    QTest::mouseClick(&window->ChartWnd(), Qt::LeftButton, {}, inside);
    const QString kept = window->findChild<QStatusBar*>()->currentMessage();
    EXPECT_TRUE(kept.startsWith("identified: x " + parts[1])) << kept.toStdString();
}

// Each arrow key moves the view by a quarter of its size.
TEST(ViewWindow, ArrowKeysPan) {
    std::unique_ptr<CViewWindow> window = Open(kEstuary);
    ASSERT_TRUE(window);
    CZuRavid& chart = window->ChartWnd().Chart();
    const CQzRectangle before = chart.GetView();
    QTest::keyClick(&window->ChartWnd(), Qt::Key_Right);
    QTest::keyClick(&window->ChartWnd(), Qt::Key_Down);
    const CQzRectangle after = chart.GetView();
    EXPECT_DOUBLE_EQ(after.x0, before.x0 + before.Width() / 4);
    EXPECT_DOUBLE_EQ(after.x1, before.x1 + before.Width() / 4);
    EXPECT_DOUBLE_EQ(after.y0, before.y0 - before.Height() / 4);
    EXPECT_DOUBLE_EQ(after.y1, before.y1 - before.Height() / 4);
}

// Another timestep from the chooser: its values and date, in the view the
// user had.
TEST(ViewWindow, TimestepChooserKeepsView) {
    CPrivateTmp tmp("view_window_");
    const std::string path = tmp.File("waves.rvx2");
    WriteWaveGrid(path);
    std::unique_ptr<CViewWindow> window = Open(path);
    ASSERT_TRUE(window);
    CZuRavid& chart = window->ChartWnd().Chart();
    // Cell 0 is centred at (500005, 6099990) and holds 100 t; its neighbour in
    // x, 25 m on, one more.
    const CQzRectangle zoomed(499990, 6099970, 500020, 6100010);
    chart.SetView(zoomed);
    QSpinBox* timestep = window->findChild<QSpinBox*>();
    ASSERT_TRUE(timestep);
    EXPECT_EQ(timestep->maximum(), 1);
    timestep->setValue(1);
    EXPECT_EQ(chart.GetView(), zoomed);
    EXPECT_TRUE(window->findChild<QStatusBar*>()->currentMessage().isEmpty());
    bool dated = false;
    for (QLabel* label : window->findChildren<QLabel*>()) dated |= label->text() == "2026-03-01 07:00:00";
    EXPECT_TRUE(dated);
    Move(*window, chart.WorldToPixel(500005, 6099990).toPoint());
    const QStringList parts = Position(*window).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 7) << Position(*window).toStdString();
    EXPECT_NEAR(parts[5].toDouble(), 100.0, 0.1);
}
