/*
 * A chart widget whose left clicks act according to m_chartFunc: a rubber-band zoom, zoom out,
 * re-centre or identify. Every view change goes through ShowView, which sets the chart's view and
 * schedules a repaint. The context menu switches the mode or toggles three display flags, and each
 * toggle is applied to every overlay of the matching type. The tracking state (m_tracking,
 * m_bandOrigin, m_band) lasts from a press, through the mouse moves, to the release or Escape. Key
 * presses and mouse moves go to the parent window after this widget handles them.
 */
#include "chart/CChartWnd.h"

#include "chart/CQzTWFemOverlay.h"
#include "zuravid/CQzDoubleBuffer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

#include <algorithm>
#include <cstdlib>

namespace Vorn {

// The rubber band is a child of this window, so it is drawn over the chart and is deleted with the
// window.
CChartWnd::CChartWnd(QWidget* parent)
    : QWidget(parent), m_parent(parent), m_band(std::make_unique<QRubberBand>(QRubberBand::Rectangle, this)) {
    // Arrow keys come here (and on to the parent) once the window has focus;
    // mouse moves come without a button held, for the parent to follow.
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, mouse moves would arrive only while a button is held, and the parent could
    // not follow the cursor.
    setMouseTracking(true);
    // Painting covers every pixel with the button-face colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // This goes with the opaque-paint flag: paintEvent fills with this role's colour because Qt
    // does not clear the widget first.
    setBackgroundRole(QPalette::Button);
    // The grid starts on, which matches the initial check mark in the menu.
    m_chart.EnableGrid(m_showGrid);
}

CChartWnd::~CChartWnd() = default;

bool CChartWnd::ZoomInTrack(const QPoint& point) {
    // Returning false lets mousePressEvent pass the press on to QWidget.
    if (!rect().contains(point)) return false;
    m_tracking = true;
    m_bandOrigin = point;
    // An empty rectangle, so the band stays invisible until the first move.
    m_band->setGeometry(QRect(point, QSize()));
    m_band->show();
    return true;
}

void CChartWnd::EndTracking(const QPoint& end) {
    m_tracking = false;
    m_band->hide();
    // A click without a drag is not a rectangle.
    const int least = QApplication::startDragDistance();
    // Both sides must reach the drag distance: with a distance of 10, a 50 x 4 pixel drag is
    // dropped.
    if (std::abs(end.x() - m_bandOrigin.x()) < least || std::abs(end.y() - m_bandOrigin.y()) < least) return;
    // Both corners are converted and then ordered with min and max, because the drag can go in any
    // direction and pixel y grows downwards.
    const CQzPoint a = m_chart.PixelToWorld(m_bandOrigin), b = m_chart.PixelToWorld(end);
    ShowView(CQzRectangle(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)));
}

bool CChartWnd::ZoomOut(const QPoint& point) {
    const CQzPoint w = m_chart.PixelToWorld(point);
    const CQzRectangle view = m_chart.GetView();
    const double width = view.Width(), height = view.Height();
    // Half-extents equal to the current width and height double the view: a 100 x 60 view clicked
    // at world (500, 200) becomes (400, 140)-(600, 260).
    ShowView(CQzRectangle(w.x - width, w.y - height, w.x + width, w.y + height));
    return true;
}

bool CChartWnd::ReCenter(const QPoint& point) {
    const CQzPoint w = m_chart.PixelToWorld(point);
    const CQzRectangle view = m_chart.GetView();
    const double width = view.Width(), height = view.Height();
    ShowView(CQzRectangle(w.x - width / 2, w.y - height / 2, w.x + width / 2, w.y + height / 2));
    return true;
}

bool CChartWnd::Identify(const QPoint& point) {
    // The handler is called even where no value exists; pick.hasValue tells the two cases apart.
    const CPick pick = Pick(point);
    if (m_onIdentify) m_onIdentify(pick);
    return true;
}

CChartWnd::CPick CChartWnd::Pick(const QPoint& point) {
    CPick pick;
    pick.world = m_chart.PixelToWorld(point);
    // Only the first mesh overlay is asked for a value; later ones are ignored.
    for (int i = 0; i < m_chart.GetOverlayCount(); ++i) {
        if (auto* mesh = dynamic_cast<CQzTWFemOverlay*>(m_chart.GetOverlay(i))) {
            pick.hasValue = mesh->GetValueAt(pick.world.x, pick.world.y, pick.value);
            break;
        }
    }
    return pick;
}

void CChartWnd::ShowView(const CQzRectangle& view) {
    m_chart.SetView(view);
    update();
}

bool CChartWnd::OnCommand(int id) {
    switch (id) {
    // The three mode commands only change what the next left click does.
    case CmdZoomIn:
        m_chartFunc = FuncZoomIn;
        return true;
    case CmdZoomOut:
        m_chartFunc = FuncZoomOut;
        return true;
    case CmdPan:
        m_chartFunc = FuncPan;
        return true;
    case CmdZoomFull:
        // Shows the chart's whole data area.
        ShowView(m_chart.GetDataArea());
        return true;
    case CmdLockPalette:
        m_lockPalette = !m_lockPalette;
        // The lock applies to the palette of every CQzZOverlay found among the overlays.
        for (int i = 0; i < m_chart.GetOverlayCount(); ++i)
            if (auto* values = dynamic_cast<CQzZOverlay*>(m_chart.GetOverlay(i)))
                values->GetPalette().LockPalette(m_lockPalette);
        update();
        return true;
    case CmdShowGrid:
        m_showGrid = !m_showGrid;
        m_chart.EnableGrid(m_showGrid);
        update();
        return true;
    case CmdShowMesh:
        m_showMesh = !m_showMesh;
        for (int i = 0; i < m_chart.GetOverlayCount(); ++i)
            if (auto* mesh = dynamic_cast<CQzTWFemOverlay*>(m_chart.GetOverlay(i)))
                mesh->EnableElementMesh(m_showMesh ? 1 : 0);
        update();
        return true;
    default:
        return false;
    }
}

std::unique_ptr<QMenu> CChartWnd::CreateContextMenu() {
    // The menu is a child of this window, but the returned unique_ptr deletes it once the caller
    // is done with it.
    auto menu = std::make_unique<QMenu>(QStringLiteral("Chart Context"), this);
    const auto add = [&](ECommand id, const char* text, const bool* checked) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(static_cast<int>(id));
        if (checked) {
            action->setCheckable(true);
            // The check state is taken when the menu is built, so every menu shows the current
            // flags.
            action->setChecked(*checked);
        }
        // With this window as the context object, the connection ends if the window is destroyed.
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    add(CmdZoomIn, "Zoom in", nullptr);
    add(CmdZoomOut, "Zoom out", nullptr);
    add(CmdZoomFull, "Zoom full", nullptr);
    add(CmdPan, "Pan", nullptr);
    menu->addSeparator();
    add(CmdLockPalette, "Lock palette", &m_lockPalette);
    menu->addSeparator();
    add(CmdShowGrid, "Show grid", &m_showGrid);
    add(CmdShowMesh, "Show mesh", &m_showMesh);
    return menu;
}

void CChartWnd::contextMenuEvent(QContextMenuEvent* e) {
    // exec blocks until the menu closes, and a chosen action runs OnCommand before the temporary
    // menu is deleted at the end of this statement.
    CreateContextMenu()->exec(e->globalPos());
}

void CChartWnd::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    CQzDoubleBuffer buffer(this, &screen);
    QPainter* memory = buffer.GetMemDC();
    // The whole rectangle is filled first, because the opaque-paint flag tells Qt not to clear it.
    memory->fillRect(rect(), palette().color(QPalette::Button));
    m_chart.Draw(memory);
    buffer.SwapBuffer();
}

void CChartWnd::resizeEvent(QResizeEvent* e) {
    // The chart learns the new pixel size before the base handler runs, so the next paint uses it.
    m_chart.Resize(width(), height());
    QWidget::resizeEvent(e);
}

void CChartWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const QPoint point = e->position().toPoint();
        switch (m_chartFunc) {
        case FuncZoomIn:
            // A press that starts no band falls through to the base handler.
            if (ZoomInTrack(point)) return;
            break;
        case FuncZoomOut:
            ZoomOut(point);
            return;
        case FuncPan:
            ReCenter(point);
            return;
        case FuncIdentify:
            Identify(point);
            return;
        case FuncNone:
            break;
        }
    }
    QWidget::mousePressEvent(e);
}

void CChartWnd::mouseReleaseEvent(QMouseEvent* e) {
    // Only a left-button release ends a band; other releases go to the base handler.
    if (m_tracking && e->button() == Qt::LeftButton) {
        EndTracking(e->position().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

// The second press of a double click is not a click of its own: the chart
// function is not run again, and the parent may take it.
void CChartWnd::mouseDoubleClickEvent(QMouseEvent* e) { e->ignore(); }

bool CChartWnd::Forward(QEvent* e) {
    // Without a parent, the event gets the default handling.
    if (!m_parent) return QWidget::event(e);
    // The parent (and, as Qt does with an event a widget leaves, its own
    // parents) has now seen the event: it is not to reach it a second time.
    QCoreApplication::sendEvent(m_parent, e);
    e->accept();
    return true;
}

bool CChartWnd::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Escape during a drag cancels the band without zooming, and the key is not forwarded.
        if (key == Qt::Key_Escape && m_tracking) {
            m_tracking = false;
            m_band->hide();
            return true;
        }
        // Tab keeps moving the focus.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) break;
        return Forward(e);
    }
    case QEvent::MouseMove:
        if (m_tracking)
            m_band->setGeometry(QRect::span(m_bandOrigin, static_cast<QMouseEvent*>(e)->position().toPoint()));
        // Moves are forwarded whether a band is being dragged or not.
        return Forward(e);
    default:
        break;
    }
    return QWidget::event(e);
}

} // namespace Vorn
