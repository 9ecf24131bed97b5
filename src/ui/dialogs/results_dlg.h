// The results dialog: one row per program that the last completed run got a release for, each
// with a choice of what future results may show of it. Every choice edits the hide lists and is
// saved at once, so closing the dialog by any means saves nothing more.
#pragma once

#include <QDialog>
#include <QRect>
#include <QSize>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace updrift {

struct CUpdriftApp;
class CListBoxEx;

// A control's distances from the client edges, measured once when the dialog opens: left and
// top from the client's top-left corner, right and bottom (zero or negative) from its
// bottom-right corner.
struct ControlAnchor {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class CResultsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 131;

    CResultsDlg(CUpdriftApp& app, QWidget* parent = nullptr);

    CListBoxEx* ResultsList() const { return list_; }
    QComboBox* ChangeAllBox() const { return changeAll_; }
    QPushButton* CloseButton() const { return close_; }
    QLabel* EmptyText() const { return emptyText_; }
    QStatusBar* StatusBar() const { return statusBar_; }
    QSize MinimumWindowSize() const { return minimumSize_; }

    // WM_RESULT_CHOICE from the row drop-down: 1 when handled.
    Q_INVOKABLE int OnResultChoice(int row, int choice);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    // Keeps every control at its distances from the client edges; the empty-list text centred.
    void LayoutControls(const QSize& client);
    void FillRows();
    void OnChangeAll(int index);
    // Hands the hide lists to CurrentSettings and the settings file when they changed.
    void SaveIfChanged();

    CUpdriftApp& app_;
    CListBoxEx* list_ = nullptr;
    QComboBox* changeAll_ = nullptr;
    QPushButton* close_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QSize minimumSize_;
    ControlAnchor listAnchor_, changeAllAnchor_, closeAnchor_, statusBarAnchor_;
    bool anchored_ = false;
};

}  // namespace updrift
