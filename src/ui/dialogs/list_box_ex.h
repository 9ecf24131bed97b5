// The results list: one 45-pixel row per reported release with the program's icon, its name and
// version in large bold type and, at the right, a cell showing the row's choice. A single real
// drop-down (CComboBoxX) is laid over the selected row's cell; it leaves whenever the rows move.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QListWidget>
#include <QRect>
#include <cstdint>
#include <string_view>

#include "core/icon_image.h"
#include "core/text.h"

class QPainter;

namespace updrift {

class CListBoxEx;

// What the list keeps for each row; it lives and dies with the row's item.
struct ResultRow {
    FixedText<260> name;
    FixedText<32> version;
    FixedText<32> releaseId;
    IconHandle icon;  // shared with the store, so it outlives neither
    std::int32_t choice = 0;
};

// The drop-down of the selected row. Every choice the user makes is sent as WM_RESULT_CHOICE
// to the list's window; choices set by the program are not.
class CComboBoxX : public QComboBox {
    Q_OBJECT
public:
    explicit CComboBoxX(QWidget* parent);

    CListBoxEx* Owner() const { return owner_; }
    int Row() const { return row_; }
    void Attach(CListBoxEx* owner, int row);

private:
    void OnSelChange(int index);

    CListBoxEx* owner_ = nullptr;
    int row_ = -1;
};

class CListBoxEx : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 45;
    static constexpr int kChoiceCellWidth = 165;
    static constexpr int kChoiceCellRightGap = 10;
    static constexpr int kIconSize = 32;

    explicit CListBoxEx(QWidget* parent = nullptr);

    // Appends a row and returns its index. Texts longer than their fields are cut.
    int AddRow(std::u16string_view name, std::u16string_view version, std::u16string_view releaseId,
               IconHandle icon, std::int32_t choice);
    // Stores a row's choice and repaints; row -1 means every row (the drop-down leaves too).
    // 1 when applied, 0 for a negative choice or a row without a record.
    int SetRowChoice(int row, std::int32_t choice);
    // The row's choice cell in the list's client (viewport) coordinates.
    QRect ChoiceCellRect(int row) const;

    // The record of a row, or none.
    const ResultRow* RowRecord(int row) const;
    CComboBoxX& ChoiceBox() const { return *choiceBox_; }
    int ChoiceBoxHeight() const { return choiceBoxHeight_; }
    const QFont& RowFont() const { return rowFont_; }

    // Draws one row into its rectangle (client coordinates).
    void DrawItem(QPainter& painter, const QRect& itemRect, int row) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnSelChange();
    // The drop-down leaves its row (row -1), hides, and every cell is drawn again.
    void DetachChoiceBox();

    QFont rowFont_;
    int choiceBoxHeight_ = 20;
    CComboBoxX* choiceBox_ = nullptr;
};

}  // namespace updrift
