// The window of tidewell view on the estuary mesh, offscreen: the status line
// follows the mouse over the chart, a click keeps the value, the arrow keys
// pan.
#include "CViewWindow.h"
#include "ItemChoice.h"

#include "chart/CChartWnd.h"
#include "spatial/AData.h"

#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QtTest/QtTest>

using namespace Vorn;

class TestViewWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CViewWindow> m_window;

    QString Position() const { return m_window->findChild<QStatusBar*>()->findChild<QLabel*>()->text(); }
    void Move(const QPoint& at) {
        QWidget* chart = &m_window->ChartWnd();
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(chart->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(chart, &e);
    }

private slots:
    void init() {
        const CString path(TW_TEST_DATA_DIR "/mesh/estuary.mesh");
        CString why;
        CSmartPtr<CTidewell> manager;
        QVERIFY2(OpenModelFile(path, manager, why), why.GetString());
        CSmartPtr<AData> values;
        QVERIFY2(CViewWindow::Read(*manager, path, 1, 0, values, why), why.GetString());
        m_window = std::make_unique<CViewWindow>(manager, path);
        m_window->Show(1, 0, values);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() { m_window.reset(); }

    // Over the mesh: the position and a depth in metres; off it, no value.
    void statusFollowsMouse() {
        CZuRavid& chart = m_window->ChartWnd().Chart();
        // Node 13 lies inside the estuary, at a depth of 7 m.
        const QPoint inside = chart.WorldToPixel(481000.0, 5960282.8).toPoint();
        const CQzPoint w = chart.PixelToWorld(inside);
        Move(inside);
        const QStringList parts = Position().split(' ', Qt::SkipEmptyParts);
        QCOMPARE(parts.size(), 7);
        QCOMPARE(parts[0] + parts[2] + parts[4], QString("xyvalue"));
        QCOMPARE(parts[1], QString::number(w.x, 'f', 2));
        QCOMPARE(parts[3], QString::number(w.y, 'f', 2));
        QVERIFY2(std::abs(parts[5].toDouble() + 7.0) < 0.1, qPrintable(Position()));
        QCOMPARE(parts[6], QString("m"));

        // The estuary's northern bank at its mouth lies below the view's top.
        const QPoint outside = chart.WorldToPixel(478000.0, 5961500.0).toPoint();
        Move(outside);
        QVERIFY2(Position().endsWith("value none"), qPrintable(Position()));

        QTest::mouseClick(&m_window->ChartWnd(), Qt::LeftButton, {}, inside);
        QVERIFY2(m_window->findChild<QStatusBar*>()->currentMessage().startsWith("identified: x " + parts[1]),
                 qPrintable(m_window->findChild<QStatusBar*>()->currentMessage()));
    }

    // Each arrow key moves the view by a quarter of its size.
    void arrowKeysPan() {
        CZuRavid& chart = m_window->ChartWnd().Chart();
        const CQzRectangle before = chart.GetView();
        QTest::keyClick(&m_window->ChartWnd(), Qt::Key_Right);
        QTest::keyClick(&m_window->ChartWnd(), Qt::Key_Down);
        const CQzRectangle after = chart.GetView();
        QCOMPARE(after.x0, before.x0 + before.Width() / 4);
        QCOMPARE(after.x1, before.x1 + before.Width() / 4);
        QCOMPARE(after.y0, before.y0 - before.Height() / 4);
        QCOMPARE(after.y1, before.y1 - before.Height() / 4);
    }
};

QTEST_MAIN(TestViewWindow)
#include "test_CViewWindow.moc"
