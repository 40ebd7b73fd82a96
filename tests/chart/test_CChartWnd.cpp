// The chart window driven as a user drives it: clicks for zooming and
// panning, a dragged rubber band, the context menu and its check marks, and
// what reaches the parent window. Runs on Qt's offscreen platform.
#include "chart/CChartWnd.h"
#include "chart/CQzTWFemOverlay.h"
#include "spatial/MeshFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QTimer>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

using namespace Vorn;
using namespace Vorn::test;

namespace {

// A mesh overlay over the window's world, 0..200 by 0..100 in triangles, with
// the node values x + 2y, which interpolate exactly.
CQzTWFemOverlay* LinearOverlay() {
    const Mesh mesh = TriangleGrid({0, 50, 100, 150, 200}, {0, 50, 100});
    std::vector<VornVariant> values;
    for (const CCoordinate& c : mesh.nodes) values.emplace_back(c.x + 2 * c.y);
    auto* overlay = new CQzTWFemOverlay;
    overlay->SetGridData(CSmartPtr<AData>(MakeData(mesh, Nodes, values).get()));
    return overlay;
}

// A parent window that counts what it is sent; it follows the mouse, as a
// widget must to be sent moves without a button held.
class CParentProbe : public QWidget {
public:
    CParentProbe() { setMouseTracking(true); }
    std::vector<int> keys;
    std::vector<QPoint> moves;
    int presses = 0;

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
            keys.push_back(static_cast<QKeyEvent*>(e)->key());
            return true;
        case QEvent::MouseMove:
            moves.push_back(static_cast<QMouseEvent*>(e)->position().toPoint());
            return true;
        case QEvent::MouseButtonPress:
            ++presses;
            return true;
        default:
            return QWidget::event(e);
        }
    }
};

// A value overlay that fills a world rectangle in red.
class CRedBox : public CQzZOverlay {
public:
    CRedBox(CZuRavid& chart, const CQzRectangle& box) : m_chart(chart), m_box(box) {}
    void Draw(QPainter* painter) override {
        const QPointF a = m_chart.WorldToPixel(m_box.x0, m_box.y0), b = m_chart.WorldToPixel(m_box.x1, m_box.y1);
        painter->fillRect(QRectF(a, b).normalized(), Qt::red);
    }

private:
    CZuRavid& m_chart;
    CQzRectangle m_box;
};

// Sends a mouse event as the window system would.
void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, const QPoint& at) {
    Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

QAction* ActionOf(QMenu& menu, int id) {
    for (QAction* a : menu.actions())
        if (!a->isSeparator() && a->data().toInt() == id) return a;
    return nullptr;
}

void ExpectView(const CQzRectangle& v, double x0, double y0, double x1, double y1) {
    QCOMPARE(v.x0, x0);
    QCOMPARE(v.y0, y0);
    QCOMPARE(v.x1, x1);
    QCOMPARE(v.y1, y1);
}

} // namespace

class TestChartWnd : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CParentProbe> m_parent;
    CChartWnd* m_wnd = nullptr;

    // Runs a context menu command as the user does, through the menu.
    void Choose(int id) {
        std::unique_ptr<QMenu> menu = m_wnd->CreateContextMenu();
        QAction* action = ActionOf(*menu, id);
        QVERIFY(action);
        action->trigger();
    }

private slots:
    // A 200 x 100 window on a 200 x 100 world, in a parent of its own.
    void init() {
        m_parent = std::make_unique<CParentProbe>();
        m_wnd = new CChartWnd(m_parent.get());
        m_wnd->setGeometry(0, 0, 200, 100);
        CZuRavid& chart = m_wnd->Chart();
        chart.SetXRange(0, 200);
        chart.SetYRange(0, 100);
        chart.SetDataArea(CQzRectangle(0, 0, 200, 100));
        chart.SetView(CQzRectangle(0, 0, 200, 100));
        m_parent->resize(200, 100);
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
    }
    void cleanup() { m_parent.reset(); }

    // The menu's texts, ids and separators, and its checks on a new window.
    void newWindowMenu() {
        QCOMPARE(m_wnd->GetChartFunc(), CChartWnd::FuncNone);
        QVERIFY(m_wnd->Chart().IsGridEnabled());
        std::unique_ptr<QMenu> menu = m_wnd->CreateContextMenu();
        QCOMPARE(menu->title(), QString("Chart Context"));
        struct CEntry {
            int id;
            const char* text;
            bool checkable, checked;
        };
        const CEntry expected[] = {{32771, "Zoom in", false, false},  {32772, "Zoom out", false, false},
                                   {32773, "Zoom full", false, false}, {32774, "Pan", false, false},
                                   {0, nullptr, false, false},         {32781, "Lock palette", true, false},
                                   {0, nullptr, false, false},         {32782, "Show grid", true, true},
                                   {32783, "Show mesh", true, false}};
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const CEntry& e = expected[i];
            QCOMPARE(actions[i]->isSeparator(), e.text == nullptr);
            if (!e.text) continue;
            QCOMPARE(actions[i]->text(), QString(e.text));
            QCOMPARE(actions[i]->data().toInt(), e.id);
            QCOMPARE(actions[i]->isCheckable(), e.checkable);
            QCOMPARE(actions[i]->isChecked(), e.checked);
        }
    }

    // The popup itself, opened by a right click: its command reaches the window.
    void contextMenuPopup() {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            seen = menu->title() == "Chart Context";
            if (QAction* pan = ActionOf(*menu, CChartWnd::CmdPan)) pan->trigger();
            menu->close();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(50, 50), m_wnd->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(m_wnd, &e);
        QVERIFY(seen);
        QCOMPARE(m_wnd->GetChartFunc(), CChartWnd::FuncPan);
    }

    // Without a chart function a click leaves the view and goes on to the parent.
    void clickWithoutFunction() {
        Click(m_wnd, QPoint(30, 40));
        ExpectView(m_wnd->Chart().GetView(), 0, 0, 200, 100);
        QCOMPARE(m_parent->presses, 1);
    }

    // Each click after "Zoom out" doubles the view around the clicked point.
    void zoomOutDoublesAroundClick() {
        Choose(CChartWnd::CmdZoomOut);
        QCOMPARE(m_wnd->GetChartFunc(), CChartWnd::FuncZoomOut);
        CZuRavid& chart = m_wnd->Chart();
        double width = 200, height = 100;
        for (const QPoint at : {QPoint(150, 25), QPoint(20, 80)}) {
            const CQzPoint w = chart.PixelToWorld(at);
            Click(m_wnd, at);
            width *= 2;
            height *= 2;
            ExpectView(chart.GetView(), w.x - width / 2, w.y - height / 2, w.x + width / 2, w.y + height / 2);
        }
        QCOMPARE(m_parent->presses, 0);
        // A double click zooms out once.
        const CQzRectangle before = chart.GetView();
        Click(m_wnd, QPoint(100, 50));
        Mouse(m_wnd, QEvent::MouseButtonDblClick, QPoint(100, 50), Qt::LeftButton, Qt::LeftButton);
        Mouse(m_wnd, QEvent::MouseButtonRelease, QPoint(100, 50), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(chart.GetView().Width(), 2 * before.Width());
        // Zoom full returns to the data area.
        Choose(CChartWnd::CmdZoomFull);
        ExpectView(chart.GetView(), 0, 0, 200, 100);
    }

    // After "Pan" a click centres the view on it at the same size.
    void panRecentres() {
        Choose(CChartWnd::CmdPan);
        CZuRavid& chart = m_wnd->Chart();
        const CQzPoint w = chart.PixelToWorld(QPoint(150, 25));
        QVERIFY(w.x > 100 && w.y > 50);
        Click(m_wnd, QPoint(150, 25));
        ExpectView(chart.GetView(), w.x - 100, w.y - 50, w.x + 100, w.y + 50);
    }

    // The dragged rectangle becomes the view; a click without a drag or a
    // band cancelled with Escape changes nothing.
    void rubberBandZoom() {
        Choose(CChartWnd::CmdZoomIn);
        CZuRavid& chart = m_wnd->Chart();
        const QPoint from(120, 70), to(20, 20);
        const CQzPoint a = chart.PixelToWorld(from), b = chart.PixelToWorld(to);

        Click(m_wnd, QPoint(60, 60));
        ExpectView(chart.GetView(), 0, 0, 200, 100);

        Mouse(m_wnd, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(m_wnd, QEvent::MouseMove, QPoint(70, 40), Qt::NoButton, Qt::LeftButton);
        auto* band = m_wnd->findChild<QRubberBand*>();
        QVERIFY(band && band->isVisible());
        QCOMPARE(band->geometry(), QRect(QPoint(70, 40), from));
        QTest::keyClick(m_wnd, Qt::Key_Escape);
        QVERIFY(!band->isVisible());
        Mouse(m_wnd, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        ExpectView(chart.GetView(), 0, 0, 200, 100);

        Mouse(m_wnd, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Mouse(m_wnd, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Mouse(m_wnd, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!band->isVisible());
        ExpectView(chart.GetView(), std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    }

    // Key presses and mouse moves reach the parent once, unchanged; Tab
    // still moves the focus.
    void forwardsKeysAndMoves() {
        m_wnd->setFocus();
        QTest::keyClick(m_wnd, Qt::Key_Left);
        QTest::keyClick(m_wnd, Qt::Key_A);
        QCOMPARE(m_parent->keys, (std::vector<int>{Qt::Key_Left, Qt::Key_A}));
        Mouse(m_wnd, QEvent::MouseMove, QPoint(33, 44), Qt::NoButton, Qt::NoButton);
        QCOMPARE(m_parent->moves, (std::vector<QPoint>{QPoint(33, 44)}));
        QCOMPARE(m_wnd->focusPolicy(), Qt::StrongFocus);
    }

    // Lock palette reaches the palette of every value overlay; the menu
    // shows each flag's new state.
    void lockPaletteAndGrid() {
        CZuRavid& chart = m_wnd->Chart();
        auto* first = new CRedBox(chart, CQzRectangle(0, 0, 10, 10));
        auto* second = new CRedBox(chart, CQzRectangle(0, 0, 10, 10));
        chart.AddOverlay(first);
        chart.AddOverlay(second);
        for (const bool locked : {true, false}) {
            Choose(CChartWnd::CmdLockPalette);
            QCOMPARE(first->GetPalette().IsLocked(), locked);
            QCOMPARE(second->GetPalette().IsLocked(), locked);
            QCOMPARE(ActionOf(*m_wnd->CreateContextMenu(), CChartWnd::CmdLockPalette)->isChecked(), locked);
        }
        Choose(CChartWnd::CmdShowGrid);
        QVERIFY(!chart.IsGridEnabled());
        QVERIFY(!ActionOf(*m_wnd->CreateContextMenu(), CChartWnd::CmdShowGrid)->isChecked());
    }

    // The window shows what the chart draws on the button face.
    void paintsChartOnButtonFace() {
        CZuRavid& chart = m_wnd->Chart();
        Choose(CChartWnd::CmdShowGrid);
        chart.AddOverlay(new CRedBox(chart, CQzRectangle(100, 0, 200, 50)));
        const QImage shot = m_wnd->grab().toImage();
        const QPointF inside = chart.WorldToPixel(150, 25), outside = chart.WorldToPixel(50, 75);
        QCOMPARE(shot.pixelColor(inside.toPoint()), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(outside.toPoint()), m_wnd->palette().color(QPalette::Button));
    }

    // Show mesh switches the mesh of every mesh overlay, and of those only.
    void showMeshOnEveryMeshOverlay() {
        CZuRavid& chart = m_wnd->Chart();
        CQzTWFemOverlay* first = LinearOverlay();
        CQzTWFemOverlay* second = LinearOverlay();
        chart.AddOverlay(first);
        chart.AddOverlay(new CRedBox(chart, CQzRectangle(0, 0, 10, 10)));
        chart.AddOverlay(second);
        for (const int shown : {1, 0}) {
            Choose(CChartWnd::CmdShowMesh);
            QCOMPARE(first->IsElementMeshEnabled(), shown);
            QCOMPARE(second->IsElementMeshEnabled(), shown);
            QCOMPARE(ActionOf(*m_wnd->CreateContextMenu(), CChartWnd::CmdShowMesh)->isChecked(), shown == 1);
        }
    }

    // Identify reports the clicked world point and the mesh overlay's value
    // there; outside the mesh there is none.
    void identifyReportsPointAndValue() {
        CZuRavid& chart = m_wnd->Chart();
        chart.AddOverlay(LinearOverlay());
        std::vector<CChartWnd::CPick> picks;
        m_wnd->SetIdentifyHandler([&](const CChartWnd::CPick& p) { picks.push_back(p); });
        m_wnd->SetChartFunc(CChartWnd::FuncIdentify);
        const CQzPoint w = chart.PixelToWorld(QPoint(40, 30));
        Click(m_wnd, QPoint(40, 30));
        QCOMPARE(picks.size(), std::size_t(1));
        QCOMPARE(picks[0].world.x, w.x);
        QCOMPARE(picks[0].world.y, w.y);
        QVERIFY(picks[0].hasValue);
        QVERIFY(std::abs(picks[0].value - (w.x + 2 * w.y)) < 1e-9);
        QCOMPARE(m_parent->presses, 0);

        chart.SetView(CQzRectangle(-400, -200, 0, 0));
        Click(m_wnd, QPoint(40, 30));
        QCOMPARE(picks.size(), std::size_t(2));
        QVERIFY(!picks[1].hasValue);
    }
};

QTEST_MAIN(TestChartWnd)
#include "test_CChartWnd.moc"
