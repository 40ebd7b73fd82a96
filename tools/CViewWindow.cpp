/*
 * Runs the `tidewell view` window. The item and timestep choosers signal ShowChosen. ShowChosen
 * clamps the timestep to the item's axis, reads it through Read and draws it through Show. Show
 * syncs the choosers with their signals blocked, so drawing does not trigger another read. Mouse
 * moves and arrow keys reach `event`, which updates the position label or pans. The position and
 * identify texts use the unit that the last Show stored in m_unit.
 */
#include "CViewWindow.h"
#include "ItemChoice.h"

#include "chart/CChartWnd.h"
#include "chart/CQzTWFemOverlay.h"
#include "model/CItemDef.h"
#include "model/CTemporalDef.h"
#include "qty/qty.h"
#include "spatial/AData.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace Vorn {

namespace {

// "x 481000.5  y 5960123.2  value -5.32 m", or "value none" where nothing is
// defined.
QString PositionText(const CChartWnd::CPick& pick, const CString& unit) {
    // Coordinates are shown with two decimals and the value with six significant digits.
    QString text = QString("x %1  y %2  value ").arg(pick.world.x, 0, 'f', 2).arg(pick.world.y, 0, 'f', 2);
    if (!pick.hasValue) return text + "none";
    text += QString::number(pick.value, 'g', 6);
    if (!unit.IsEmpty()) text += " " + QString::fromUtf8(unit.GetString());
    return text;
}

CString UnitText(long unit) {
    const char* text = "";
    // `text` stays empty when the call leaves it unset, so an unknown unit shows as "[]".
    qtyGetUnitAbbreviation(static_cast<int>(unit), &text);
    return CString(text);
}

} // namespace

CViewWindow::CViewWindow(CSmartPtr<CTidewell> manager, const CString& path)
    : m_manager(manager), m_path(path) {
    setWindowTitle(QString("tidewell view: %1").arg(QString::fromLocal8Bit(path.GetString())));
    auto* layout = new QVBoxLayout(this);
    auto* choosers = new QHBoxLayout;
    m_items = new QComboBox(this);
    CSmartPtr<CItemDefinitions> items = m_manager->ItemDefs();
    // Combo entry i is item i + 1; missing item definitions leave the combo empty.
    for (int i = 0; items && i < items->Count(); ++i) {
        CSmartPtr<CItemDef> item = (*items)[i];
        m_items->addItem(QString("%1  %2 [%3]")
                             .arg(i + 1)
                             .arg(QString::fromUtf8(item->Name().GetString()))
                             .arg(QString::fromUtf8(UnitText(item->QTYUnit()).GetString())));
    }
    m_timestep = new QSpinBox(this);
    m_date = new QLabel(this);
    choosers->addWidget(new QLabel("Item", this));
    choosers->addWidget(m_items);
    choosers->addSpacing(12);
    choosers->addWidget(new QLabel("Timestep", this));
    choosers->addWidget(m_timestep);
    choosers->addWidget(m_date);
    choosers->addStretch();
    layout->addLayout(choosers);

    m_chart = new CChartWnd(this);
    // Stretch factor 1 gives the chart all spare height.
    layout->addWidget(m_chart, 1);
    m_overlay = new CQzTWFemOverlay();
    m_chart->Chart().AddOverlay(m_overlay);
    // A click pins the position and value in the status line until a menu
    // command gives the left button another task.
    m_chart->SetChartFunc(CChartWnd::FuncIdentify);
    // m_status is created below; the handler runs only on a later click, by which time it is set.
    m_chart->SetIdentifyHandler([this](const CChartWnd::CPick& pick) {
        m_status->showMessage("identified: " + PositionText(pick, m_unit));
    });

    m_status = new QStatusBar(this);
    m_position = new QLabel(m_status);
    m_status->addPermanentWidget(m_position);
    layout->addWidget(m_status);

    // Either chooser changing reads and draws the chosen timestep again.
    connect(m_items, &QComboBox::currentIndexChanged, this, [this] { ShowChosen(); });
    connect(m_timestep, &QSpinBox::valueChanged, this, [this] { ShowChosen(); });
    // The chart window's mouse moves reach this window without a button held.
    setMouseTracking(true);
    resize(900, 700);
}

CViewWindow::~CViewWindow() = default;

bool CViewWindow::Read(CTidewell& manager, const CString& path, int item, int timestep, CSmartPtr<AData>& values,
                       CString& why) {
    // ChooseItem and HasTimestep fill `why` themselves when they refuse.
    CSmartPtr<CItemDef> def = ChooseItem(manager, path, item, why);
    if (!def || !HasTimestep(*def, path, item, timestep, why)) return false;
    const CTWError error = def->ReadTimestep(timestep, &values);
    // A nonzero error code or null data counts as unreadable.
    if (error.code != 0 || !values) {
        why = CString::Formatted("%s: timestep %d of item %d cannot be read", path.GetString(), timestep, item);
        return false;
    }
    return true;
}

void CViewWindow::Show(int item, int timestep, CSmartPtr<AData> values) {
    // `item` counts from 1, so the definition is at item - 1.
    CSmartPtr<CItemDef> def = (*m_manager->ItemDefs())[item - 1];
    CSmartPtr<CTemporalDef> time = def->TemporalDef();
    // The same mesh at another item or timestep keeps the user's view.
    const bool keepView = m_shown;
    // The view is taken before SetGridData, so it can be restored to what was shown before.
    const CQzRectangle view = m_chart->Chart().GetView();
    m_overlay->SetGridData(values);
    if (keepView) m_chart->Chart().SetView(view);
    m_shown = true;
    // Later position texts show this item's unit.
    m_unit = UnitText(def->QTYUnit());

    // The choosers follow without asking for the timestep again.
    const QSignalBlocker itemsQuiet(m_items), timestepQuiet(m_timestep);
    m_items->setCurrentIndex(item - 1);
    // The range is set before the value because QSpinBox::setValue clamps to the range in force.
    // An old, shorter range would cut the timestep.
    m_timestep->setRange(0, time->count - 1);
    m_timestep->setValue(timestep);
    // The date is shown only for axes with a fixed start date; otherwise the label is cleared.
    m_date->setText(time->HasFixedStartDate()
                        ? QString::fromUtf8(values->Timestep().Format("%Y-%m-%d %H:%M:%S").GetString())
                        : QString());
    m_chart->update();
}

void CViewWindow::ShowChosen() {
    CString why;
    const int item = m_items->currentIndex() + 1;
    int timestep = m_timestep->value();
    // Another item may have fewer timesteps.
    CSmartPtr<CItemDefinitions> items = m_manager->ItemDefs();
    if (CSmartPtr<CTemporalDef> time = (*items)[item - 1]->TemporalDef())
        timestep = std::min(timestep, std::max(time->count - 1, 0));
    CSmartPtr<AData> values;
    // On failure the chart keeps the previous data and only the message changes.
    if (!Read(*m_manager, m_path, item, timestep, values, why)) {
        m_status->showMessage(QString::fromLocal8Bit(why.GetString()));
        return;
    }
    Show(item, timestep, values);
    // This clears an earlier error or identify text.
    m_status->clearMessage();
}

void CViewWindow::ShowPosition(const QPoint& pixel) {
    m_position->setText(PositionText(m_chart->Pick(pixel), m_unit));
}

void CViewWindow::Pan(int key) {
    CZuRavid& chart = m_chart->Chart();
    CQzRectangle view = chart.GetView();
    // A view 1000 wide and 800 high moves by 250 sideways or 200 up or down. Up increases y.
    const double dx = view.Width() / 4, dy = view.Height() / 4;
    const double sx = key == Qt::Key_Left ? -dx : key == Qt::Key_Right ? dx : 0;
    const double sy = key == Qt::Key_Down ? -dy : key == Qt::Key_Up ? dy : 0;
    chart.SetView(CQzRectangle(view.x0 + sx, view.y0 + sy, view.x1 + sx, view.y1 + sy));
    m_chart->update();
}

bool CViewWindow::event(QEvent* e) {
    if (e->type() == QEvent::MouseMove) {
        // The chart window's moves and this window's own (dragged from
        // elsewhere) alike, placed by their screen position.
        const QPoint pixel =
            m_chart->mapFromGlobal(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
        // Moves outside the chart leave the label as it was, but are still taken here.
        if (m_chart->rect().contains(pixel)) ShowPosition(pixel);
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
            Pan(key);
            return true;
        }
    }
    // Other keys and events take QWidget's usual handling.
    return QWidget::event(e);
}

} // namespace Vorn
