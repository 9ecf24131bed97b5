/*
 * The results list keeps each row's record inside its own item type and paints every row itself,
 * through a delegate that calls DrawItem. One shared drop-down is laid over the selected row's
 * choice cell. Selecting a row moves the drop-down to that row and sets its index with signals
 * blocked. Scrolling, wheeling or resizing detaches and hides it, so the painted cell shows again.
 * A pick the user makes goes to the owning window through SendResultChoice, while SetRowChoice
 * only stores choices and repaints.
 */
#include "ui/dialogs/list_box_ex.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "ui/dialogs/result_choice.h"
#include "ui/dialogs/row_icon.h"

namespace updrift {

namespace {

// The custom type lets RecordOf tell this list's items from any other QListWidgetItem before it
// casts.
constexpr int kResultRowItemType = QListWidgetItem::UserType + 1;
// Pixel offsets inside a row's rectangle. kTextRightGap (180) keeps the name clear of the choice
// cell, which takes 165 + 10 pixels at the right edge.
constexpr int kTextLeft = 52;
constexpr int kTextTop = 13;
constexpr int kTextRightGap = 180;
constexpr int kIconLeft = 8;
constexpr int kIconTop = 6;
constexpr int kMaxRowTextChars = 259;

// The array position is the choice value: entries 0, 1 and 2 fill both the drop-down and LookOf's
// labels.
const char16_t* const kChoiceLabels[] = {u"Show all releases", u"Hide this release",
                                         u"Hide all releases"};

QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// An item that owns its row's record, so the record goes wherever the item goes.
class ResultRowItem : public QListWidgetItem {
public:
    // The item is created without a list; addItem in AddRow places it in the list, which then owns
    // it.
    ResultRowItem() : QListWidgetItem(nullptr, kResultRowItemType) {}
    ResultRow record;
};

ResultRow* RecordOf(QListWidgetItem* item) {
    // A null item, such as item(-1) or a row past the end, or an item of another type gives
    // nullptr instead of an unchecked cast.
    if (!item || item->type() != kResultRowItemType)
        return nullptr;
    return &static_cast<ResultRowItem*>(item)->record;
}

// Every row is painted by the list itself: never highlighted, no focus frame.
class ResultRowDelegate : public QAbstractItemDelegate {
public:
    explicit ResultRowDelegate(CListBoxEx* list) : QAbstractItemDelegate(list), list_(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Painting is handed back to the list, because DrawItem needs the drop-down's row and
        // visibility.
        list_->DrawItem(*painter, option.rect, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Every row reports the same 45-pixel height, which matches the uniform item sizes the
        // list is set to.
        return QSize(1, CListBoxEx::kRowHeight);
    }

private:
    CListBoxEx* list_;
};

struct ChoiceLook {
    QColor colour;
    QString label;
};

// The name's colour greys as more is hidden. Any value other than 0 and 1, negatives included, is
// drawn as "Hide all releases".
ChoiceLook LookOf(std::int32_t choice) {
    switch (choice) {
        case 0:
            return {QColor(0, 0, 0), Q(kChoiceLabels[0])};
        case 1:
            return {QColor(128, 128, 128), Q(kChoiceLabels[1])};
        default:
            return {QColor(211, 211, 211), Q(kChoiceLabels[2])};
    }
}

}  // namespace

CComboBoxX::CComboBoxX(QWidget* parent) : QComboBox(parent) {
    // Every index change reaches OnSelChange, so code that sets the index blocks signals first to
    // keep it from being sent as a user's choice.
    connect(this, &QComboBox::currentIndexChanged, this, &CComboBoxX::OnSelChange);
}

void CComboBoxX::Attach(CListBoxEx* owner, int row) {
    owner_ = owner;
    row_ = row;
}

void CComboBoxX::OnSelChange(int index) {
    if (!owner_)
        return;
    // While the drop-down is detached, row_ is -1, and that value is what gets sent.
    SendResultChoice(owner_->window(), row_, index);
}

CListBoxEx::CListBoxEx(QWidget* parent) : QListWidget(parent) {
    // The row font is sized in pixels, so the row text does not follow the dialog font.
    rowFont_.setFamily(QStringLiteral("Arial"));
    rowFont_.setStyleHint(QFont::SansSerif);
    rowFont_.setPixelSize(19);
    rowFont_.setBold(true);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(new ResultRowDelegate(this));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    setPalette(colours);

    // The drop-down starts outside the visible area, detached and hidden.
    choiceBox_ = new CComboBoxX(viewport());
    choiceBox_->setFocusPolicy(Qt::ClickFocus);
    choiceBox_->hide();
    {
        // Filling the box changes its index; blocking keeps those changes from reaching
        // OnSelChange.
        const QSignalBlocker quiet(choiceBox_);
        for (const char16_t* label : kChoiceLabels) choiceBox_->addItem(Q(label));
        choiceBox_->setCurrentIndex(0);
    }
    // -175 is the cell width plus its right gap, which puts the box just outside the viewport's
    // left edge.
    choiceBox_->setGeometry(-175, 0, kChoiceCellWidth, choiceBox_->sizeHint().height());
    choiceBox_->Attach(this, 0);
    // The height is measured once and used both by ChoiceCellRect and for every painted cell, so a
    // painted cell matches the real drop-down.
    choiceBoxHeight_ = choiceBox_->height();

    connect(this, &QListWidget::itemSelectionChanged, this, &CListBoxEx::OnSelChange);
    // Any scroll-bar action moves rows out from under the drop-down, so it detaches.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int) { DetachChoiceBox(); });
}

int CListBoxEx::AddRow(std::u16string_view name, std::u16string_view version,
                       std::u16string_view releaseId, IconHandle icon, std::int32_t choice) {
    auto* item = new ResultRowItem;
    item->record.name = name;
    item->record.version = version;
    item->record.releaseId = releaseId;
    item->record.icon = std::move(icon);
    item->record.choice = choice;
    addItem(item);
    // Because every row is appended, the returned index is the last row.
    return row(item);
}

const ResultRow* CListBoxEx::RowRecord(int row) const {
    return RecordOf(item(row));
}

int CListBoxEx::SetRowChoice(int row, std::int32_t choice) {
    // A negative choice is refused before any row is looked at.
    if (choice < 0)
        return 0;
    if (row >= 0) {
        ResultRow* record = RecordOf(item(row));
        if (!record)
            return 0;
        record->choice = choice;
        viewport()->update();
        return 1;
    }
    // For all rows, the drop-down detaches first, so no open drop-down can show an index that
    // differs from the new choice.
    DetachChoiceBox();
    for (int i = 0; i < count(); ++i) {
        if (ResultRow* record = RecordOf(item(i)))
            record->choice = choice;
    }
    viewport()->update();
    return 1;
}

QRect CListBoxEx::ChoiceCellRect(int row) const {
    QListWidgetItem* rowItem = item(row);
    if (!rowItem)
        return {};
    const QRect itemRect = visualItemRect(rowItem);
    const int right = itemRect.x() + itemRect.width();
    // The cell is centred vertically: with a 22-pixel drop-down, top = y + (45 - 22)/2 = y + 11.
    const int top = itemRect.y() + (kRowHeight - choiceBoxHeight_) / 2;
    return QRect(right - kChoiceCellRightGap - kChoiceCellWidth, top, kChoiceCellWidth,
                 choiceBoxHeight_);
}

void CListBoxEx::DrawItem(QPainter& painter, const QRect& itemRect, int row) const {
    if (row < 0 || count() == 0)
        return;
    const ResultRow* record = RowRecord(row);
    if (!record)
        return;

    painter.save();
    painter.fillRect(itemRect, Qt::white);

    // A null pixmap leaves the icon area blank.
    const QPixmap icon = RowIconPixmap(record->icon, kIconSize);
    if (!icon.isNull()) {
        painter.drawPixmap(itemRect.x() + kIconLeft, itemRect.y() + kIconTop, icon);
    }

    const int right = itemRect.x() + itemRect.width();
    // For a row 600 pixels wide at x 0, the text starts at x 52 and is 600 - 180 - 52 = 368 pixels
    // wide.
    const QRect textRect(itemRect.x() + kTextLeft, itemRect.y() + kTextTop,
                         right - kTextRightGap - (itemRect.x() + kTextLeft),
                         itemRect.height() - kTextTop);
    const ChoiceLook look = LookOf(record->choice);
    QString text = Q(record->name.View()) + QLatin1Char(' ') + Q(record->version.View());
    // The text is first cut to kMaxRowTextChars, then elided with "…" to the pixel width.
    text.truncate(kMaxRowTextChars);
    painter.setFont(rowFont_);
    painter.setPen(look.colour);
    const QFontMetrics rowMetrics(rowFont_);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     rowMetrics.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));

    painter.setFont(font());
    // When the real drop-down sits over this row, the painted cell is skipped so it cannot show
    // around the drop-down.
    const bool coveredByChoiceBox = choiceBox_->Row() == row && choiceBox_->isVisible();
    if (!coveredByChoiceBox) {
        // The cell has the same geometry as ChoiceCellRect, but it is taken from the rectangle Qt
        // passes in, not from visualItemRect.
        const int cellTop = itemRect.y() + (kRowHeight - choiceBoxHeight_) / 2;
        const QRect cell(right - kChoiceCellRightGap - kChoiceCellWidth, cellTop, kChoiceCellWidth,
                         choiceBoxHeight_);
        // A flat push-button face: the button colour inside a thin dark frame.
        painter.fillRect(cell, palette().color(QPalette::Button));
        painter.setPen(QColor(105, 105, 105));
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        const QRect labelRect = cell.adjusted(4, 0, 0, 0);
        painter.setPen(Qt::black);
        painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(look.label, Qt::ElideRight,
                                                          std::max(0, labelRect.width())));
    }
    painter.restore();
}

void CListBoxEx::OnSelChange() {
    const QList<QListWidgetItem*> selected = selectedItems();
    // The list is in single-selection mode, so the first selected item is the only one; no
    // selection gives row -1 and a detach.
    const int row = selected.isEmpty() ? -1 : this->row(selected.first());
    const ResultRow* record = RowRecord(row);
    if (!record) {
        DetachChoiceBox();
        return;
    }
    choiceBox_->Attach(this, row);
    // The stored choice is shown with signals blocked, so showing it is not sent as a user's
    // choice. An out-of-range stored value leaves the previous index.
    if (choiceBox_->currentIndex() != record->choice && record->choice >= 0 &&
        record->choice < choiceBox_->count()) {
        const QSignalBlocker quiet(choiceBox_);
        choiceBox_->setCurrentIndex(record->choice);
    }
    choiceBox_->move(ChoiceCellRect(row).topLeft());
    choiceBox_->raise();
    if (choiceBox_->isHidden())
        choiceBox_->show();
    if (!choiceBox_->hasFocus())
        choiceBox_->setFocus(Qt::OtherFocusReason);
    // The repaint brings back the painted cell of the row the drop-down left, and hides this row's
    // cell.
    viewport()->update();
}

void CListBoxEx::DetachChoiceBox() {
    // The row becomes -1 before the hide, so DrawItem paints every cell again and any later index
    // change reports row -1.
    choiceBox_->Attach(this, -1);
    choiceBox_->hide();
    viewport()->update();
}

void CListBoxEx::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // A resize moves or widens rows, which would leave the drop-down at a stale position.
    DetachChoiceBox();
}

void CListBoxEx::wheelEvent(QWheelEvent* event) {
    QListWidget::wheelEvent(event);
    DetachChoiceBox();
}

void CListBoxEx::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    // A press on the row that is already selected brings its drop-down back after a scroll.
    QListWidgetItem* pressed = itemAt(event->position().toPoint());
    // Only a press on an already-selected row without the drop-down is handled here; a press on
    // another row changes the selection, which calls OnSelChange by itself.
    if (pressed && pressed->isSelected() && choiceBox_->Row() != row(pressed))
        OnSelChange();
}

}  // namespace updrift
