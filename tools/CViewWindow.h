// CViewWindow: the window of `tidewell view`. An item and timestep chooser
// above a chart window with the mesh overlay of the chosen timestep, and a
// status line with the position and value under the cursor. The chart window
// hands it key presses (the arrow keys pan) and mouse moves.
#pragma once

#include "foundation/CSmartPtr.h"
#include "model/CTidewell.h"
#include "runtime/CString.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QSpinBox;
class QStatusBar;

namespace Vorn {

class AData;
class CChartWnd;
class CQzTWFemOverlay;

class CViewWindow : public QWidget {
public:
    // Shows `manager`'s items; `path` names the file in messages.
    CViewWindow(CSmartPtr<CTidewell> manager, const CString& path);
    ~CViewWindow() override;

    // Reads timestep `timestep` (from 0) of item `item` (from 1) of the file
    // `path` that `manager` has open; false with the reason in `why`.
    static bool Read(CTidewell& manager, const CString& path, int item, int timestep, CSmartPtr<AData>& values,
                     CString& why);
    // Draws `data`, read as timestep `timestep` of item `item`.
    void Show(int item, int timestep, CSmartPtr<AData> values);
    CChartWnd& ChartWnd() { return *m_chart; }

protected:
    bool event(QEvent* e) override;

private:
    // Shows the world position and value under a pixel of the chart window.
    void ShowPosition(const QPoint& pixel);
    // Moves the view by a quarter of its size in the arrow key's direction.
    void Pan(int key);
    // Shows the chosen timestep or the reason it cannot be.
    void ShowChosen();

    CSmartPtr<CTidewell> m_manager;
    CString m_path;
    CChartWnd* m_chart;
    CQzTWFemOverlay* m_overlay;
    QComboBox* m_items;
    QSpinBox* m_timestep;
    QLabel* m_date;
    QLabel* m_position;
    QStatusBar* m_status;
    CString m_unit;
    bool m_shown = false;
};

} // namespace Vorn
