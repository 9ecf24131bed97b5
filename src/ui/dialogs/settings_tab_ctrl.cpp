/*
 * A tab bar that hosts the three settings pages itself, as children placed below its tab row, and
 * paints the tab-widget frame around them. The page on view is tracked in currentPage_, apart from
 * the bar's current index. Only a mouse press brings the two together, through ShowPage. The
 * keyboard only moves the highlight, and wheel events are ignored. CreatePages must follow addTab,
 * because the page area is measured from the first tab's rectangle.
 */
#include "ui/dialogs/settings_tab_ctrl.h"

#include <QMouseEvent>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QWheelEvent>

#include "ui/dialogs/settings_pages.h"

namespace updrift {

namespace {

// First control of the page that takes the focus by tabbing, as a dialog's focus goes.
void FocusFirstControl(QWidget* page) {
    // Only direct children are tried, in the order findChildren returns them. A page with no
    // focusable, enabled, visible child takes the focus itself.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() &&
            child->isVisibleTo(page)) {
            child->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    page->setFocus(Qt::TabFocusReason);
}

}  // namespace

CSettingsTabCtrl::CSettingsTabCtrl(QWidget* parent) : QTabBar(parent) {
    // Tabs keep their text width and get no scroll buttons. The base line is not drawn, because
    // paintEvent draws the whole frame.
    setExpanding(false);
    setUsesScrollButtons(false);
    setDrawBase(false);
}

QWidget* CSettingsTabCtrl::Page(int index) const {
    switch (index) {
        case 0:
            return general_;
        case 1:
            return results_;
        case 2:
            return advanced_;
        default:
            return nullptr;
    }
}

void CSettingsTabCtrl::CreatePages(CUpdriftApp& app) {
    currentPage_ = 0;
    general_ = new CTabGeneralDlg(app, this);
    results_ = new CTabResultsDlg(app, this);
    advanced_ = new CTabAdvancedDlg(app, this);
    PlacePages();
}

void CSettingsTabCtrl::PlacePages() {
    const QRect tab0 = tabRect(0);
    const int tabBottom = tab0.y() + tab0.height();
    // With tab 0 at (0, 0), 20 pixels high, in a 400 x 250 bar, the area is QRect(1, 21, 398,
    // 227), just inside the frame's lines.
    const QRect area(1, tabBottom + 1, width() - tab0.x() - 2, height() - tabBottom - 3);
    for (int i = 0; i < kPageCount; ++i) {
        QWidget* page = Page(i);
        page->setGeometry(area);
        // Opaque, so nothing the tab row draws below its tabs shows through the page.
        page->setAutoFillBackground(true);
        // raise() puts each page above anything the bar draws in its own area.
        page->raise();
        page->setVisible(i == currentPage_);
    }
}

void CSettingsTabCtrl::ShowPage(int index) {
    // Page(currentPage_) must not be null here, so ShowPage needs CreatePages to have run.
    Page(currentPage_)->hide();
    currentPage_ = index;
    QWidget* page = Page(currentPage_);
    page->show();
    FocusFirstControl(page);
}

void CSettingsTabCtrl::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so currentIndex() already shows the pressed tab. The page
    // follows only when that index is a valid page other than the one on view.
    QTabBar::mousePressEvent(event);
    const int focused = currentIndex();
    if (focused < 0 || focused >= kPageCount || focused == currentPage_ || !Page(focused))
        return;
    ShowPage(focused);
}

void CSettingsTabCtrl::wheelEvent(QWheelEvent* event) {
    // The wheel would move the highlighted tab away from the page on view.
    event->ignore();
}

void CSettingsTabCtrl::paintEvent(QPaintEvent* event) {
    {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(this);
        const QRect tab0 = count() > 0 ? tabRect(0) : QRect();
        const int tabBottom = tab0.y() + tab0.height();
        // The frame starts one pixel above the bottom of the tabs, so they sit on its top line. It
        // is painted first, so the tabs are drawn over it.
        frame.rect = QRect(0, tabBottom - 1, width(), height() - tabBottom + 1);
        frame.shape = shape();
        frame.tabBarSize = QSize(width(), tabBottom);
        frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
    }
    QTabBar::paintEvent(event);
}

}  // namespace updrift
