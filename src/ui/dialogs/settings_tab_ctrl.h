// The settings dialog's tab control and its three pages. A page changes only when a tab is
// pressed with the mouse: the keyboard moves the highlighted tab but keeps the page on view.
#pragma once

#include <QTabBar>
#include <array>

namespace updrift {

struct CUpdriftApp;
class CTabGeneralDlg;
class CTabResultsDlg;
class CTabAdvancedDlg;

class CSettingsTabCtrl : public QTabBar {
    Q_OBJECT
public:
    static constexpr int kPageCount = 3;

    explicit CSettingsTabCtrl(QWidget* parent);

    // Creates the pages below the tabs (the tabs must exist) and shows the first.
    void CreatePages(CUpdriftApp& app);

    int CurrentPage() const { return currentPage_; }
    QWidget* Page(int index) const;
    CTabGeneralDlg* GeneralPage() const { return general_; }
    CTabResultsDlg* ResultsPage() const { return results_; }
    CTabAdvancedDlg* AdvancedPage() const { return advanced_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PlacePages();
    void ShowPage(int index);

    CTabGeneralDlg* general_ = nullptr;
    CTabResultsDlg* results_ = nullptr;
    CTabAdvancedDlg* advanced_ = nullptr;
    int currentPage_ = 0;
};

}  // namespace updrift
