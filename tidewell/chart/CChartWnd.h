// CChartWnd: a child window that shows a chart with its overlays and lets the
// user zoom, pan and identify with the left button and switch display options
// through a context menu. It paints through a double buffer and hands key
// presses and mouse moves to its parent window, which typically shows the
// position under the cursor.
#pragma once

#include "tidewell_chart_export.h"
#include "zuravid/CZuRavid.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QRubberBand;

namespace Vorn {

class TIDEWELL_CHART_EXPORT CChartWnd : public QWidget {
public:
    // What a left click does.
    enum EChartFunc { FuncNone = 0, FuncZoomIn = 1, FuncZoomOut = 2, FuncPan = 3, FuncIdentify = 4 };
    // The commands of the context menu "Chart Context", by their ids.
    enum ECommand {
        CmdZoomIn = 32771,
        CmdZoomOut = 32772,
        CmdZoomFull = 32773,
        CmdPan = 32774,
        CmdLockPalette = 32781,
        CmdShowGrid = 32782,
        CmdShowMesh = 32783
    };
    // A world point and the value the first mesh overlay draws there, if any.
    struct CPick {
        CQzPoint world;
        bool hasValue = false;
        double value = 0;
    };

    // `parent` holds the window and receives its forwarded key presses and
    // mouse moves (those without a button held only when it has mouse
    // tracking on, as Qt sends them to any widget).
    explicit CChartWnd(QWidget* parent);
    ~CChartWnd() override;
    CChartWnd(const CChartWnd&) = delete;
    CChartWnd& operator=(const CChartWnd&) = delete;

    CZuRavid& Chart() { return m_chart; }
    void SetChartFunc(EChartFunc func) { m_chartFunc = func; }
    EChartFunc GetChartFunc() const { return m_chartFunc; }

    // Starts a rubber band at `point`; releasing the button after dragging a
    // rectangle makes that rectangle the view. False when `point` lies
    // outside the window, and nothing is tracked.
    bool ZoomInTrack(const QPoint& point);
    // A view twice as wide and high as the current one, centred on `point`.
    bool ZoomOut(const QPoint& point);
    // The view keeps its size and is centred on `point`.
    bool ReCenter(const QPoint& point);
    // Reports Pick(point) to the identify handler.
    bool Identify(const QPoint& point);
    // The world position of a pixel and the value there.
    CPick Pick(const QPoint& point);
    void SetIdentifyHandler(std::function<void(const CPick&)> handler) { m_onIdentify = std::move(handler); }

    // Runs a context menu command; false for an id that is not one.
    bool OnCommand(int id);
    // The "Chart Context" menu with the check marks of the three display
    // flags; each action's data is its command id.
    std::unique_ptr<QMenu> CreateContextMenu();
    bool IsPaletteLocked() const { return m_lockPalette; }
    bool IsGridShown() const { return m_showGrid; }
    bool IsMeshShown() const { return m_showMesh; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Sets the view and repaints.
    void ShowView(const CQzRectangle& view);
    void EndTracking(const QPoint& end);
    // Hands a key press or mouse move to the parent.
    bool Forward(QEvent* e);

    CZuRavid m_chart;
    EChartFunc m_chartFunc = FuncNone;
    QWidget* m_parent;
    bool m_lockPalette = false;
    bool m_showGrid = true;
    bool m_showMesh = false;
    // The rubber band of ZoomInTrack while the button is down.
    std::unique_ptr<QRubberBand> m_band;
    bool m_tracking = false;
    QPoint m_bandOrigin;
    std::function<void(const CPick&)> m_onIdentify;
};

} // namespace Vorn
