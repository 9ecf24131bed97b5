// The results list control on its own, inside a plain window that records WM_RESULT_CHOICE.
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "app/hide_list.h"
#include "ui/dialogs/list_box_ex.h"

namespace updrift {

// A top-level window that answers WM_RESULT_CHOICE as the results dialog does, and remembers it.
class ChoiceWindow : public QWidget {
    Q_OBJECT
public:
    // One recorded WM_RESULT_CHOICE: the row the list reported and the choice it asked for.
    struct Call {
        int row, choice;
    };
    // Calls are kept in arrival order, so a test can check both how many arrived and what each one
    // carried.
    std::vector<Call> calls;
    // When false, the window only records each call, and the list's own record stays as it was.
    // That is how the tests show the list leaves the change to its receiver.
    bool applyChoice = false;
    // Set by MakeList. OnResultChoice dereferences it only when applyChoice is true, so it must be
    // set before a test turns applyChoice on.
    CListBoxEx* list = nullptr;

    // Q_INVOKABLE makes this callable by name through Qt's meta-object system. It returns 1
    // whether or not the choice is applied.
    Q_INVOKABLE int OnResultChoice(int row, int choice) {
        calls.push_back({row, choice});
        if (applyChoice)
            list->SetRowChoice(row, choice);
        return 1;
    }
};

namespace {

// Builds a 16 x 16 icon with every pixel set to the same ARGB value. iconIsDrawnAtEightSix expects
// that colour, scaled to 32 x 32, at (8, 6).
IconHandle SolidIcon(uint32_t argb) {
    auto icon = std::make_shared<IconImage>();
    icon->width = icon->height = 16;
    icon->argb.assign(16 * 16, argb);
    return icon;
}

// One row drawn by the list itself into a white image of the row's size.
QImage DrawRow(const CListBoxEx& list, int row, int width) {
    // The white fill means any pixel that is not white was put there by DrawItem.
    QImage image(width, CListBoxEx::kRowHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The row is drawn at the image's origin whatever its scroll position, so every coordinate the
    // tests use is relative to the row.
    list.DrawItem(painter, QRect(0, 0, width, CListBoxEx::kRowHeight), row);
    return image;
}

// Both bounds are inclusive because it uses QRect's right() and bottom(). For example, QRect(52,
// 13, 10, 2) covers x 52..61 and y 13..14, which is 20 pixels.
int CountPixels(const QImage& image, const QRect& area, QRgb colour) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Only the low 24 RGB bits are compared, so alpha plays no part.
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++count;
        }
    }
    return count;
}

// Rightmost column in the area holding a pixel that is not white; -1 when all are white.
int RightmostInk(const QImage& image, const QRect& area) {
    // Columns are scanned from right to left, and the first one holding any non-white pixel is
    // returned at once.
    for (int x = area.right(); x >= area.left(); --x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return x;
        }
    }
    return -1;
}

}  // namespace

// Each slot builds its own window through MakeList, and cleanup destroys it before the next slot
// runs.
class ResultsListTest : public QObject {
    Q_OBJECT

private:
    // window_ owns the window and, through Qt parenting, the list. list_ is a plain pointer into
    // that tree.
    std::unique_ptr<ChoiceWindow> window_;
    CListBoxEx* list_ = nullptr;

    // A shown window with a list of `rows` rows, alternating the three choices.
    void MakeList(int rows, QSize size = QSize(560, 300)) {
        // Assigning window_ destroys any earlier window along with its list.
        window_ = std::make_unique<ChoiceWindow>();
        auto* layout = new QVBoxLayout(window_.get());
        list_ = new CListBoxEx(window_.get());
        window_->list = list_;
        layout->addWidget(list_);
        for (int i = 0; i < rows; ++i) {
            // Rows are named "Program 0", "Program 1" and so on, with ids "id0" and up. Their
            // choices follow i % 3, so rows 0..3 get 0, 1, 2, 0.
            list_->AddRow(u"Program " + Utf8ToUtf16(std::to_string(i)), u"1.0",
                          u"id" + Utf8ToUtf16(std::to_string(i)), SolidIcon(0xFF2040C0), i % 3);
        }
        window_->resize(size);
        window_->show();
        // The window must be active for the focus checks in the drop-down tests to pass.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

private slots:
    void cleanup() {
        window_.reset();
        // Cleared because the list died with its window, so the pointer would otherwise dangle.
        list_ = nullptr;
    }

    // Rows are a fixed 45 pixels high, stacked from y 0, and as wide as the viewport.
    void rowsAre45PixelsHighAndFullWidth() {
        MakeList(3);
        for (int row = 0; row < 3; ++row) {
            const QRect rect = list_->visualItemRect(list_->item(row));
            QCOMPARE(rect.height(), 45);
            QCOMPARE(rect.y(), row * 45);
            QCOMPARE(rect.width(), list_->viewport()->width());
        }
    }

    // The cell is 165 wide, ends 10 pixels short of the viewport's right edge, and is centred
    // vertically in its row. With a box 24 high, row 1's cell starts at y 45 + 21 / 2 = 55.
    void choiceCellIsCentredTenPixelsFromTheRight() {
        MakeList(3);
        const int h = list_->ChoiceBoxHeight();
        QCOMPARE(h, list_->ChoiceBox().height());
        const int width = list_->viewport()->width();
        for (int row = 0; row < 3; ++row) {
            const QRect cell = list_->ChoiceCellRect(row);
            QCOMPARE(cell.width(), 165);
            QCOMPARE(cell.height(), h);
            QCOMPARE(cell.x() + cell.width(), width - 10);
            QCOMPARE(cell.y(), row * 45 + (45 - h) / 2);
        }
        // Row 3 is one past the last of the three rows, so its rect is null.
        QVERIFY(list_->ChoiceCellRect(3).isNull());
    }

    void rowTextTakesTheColourOfItsChoice() {
        MakeList(3);
        const int width = list_->viewport()->width();
        // Text runs from x 52 (the icon ends at 8 + 32 = 40) to 180 pixels short of the right
        // edge, and from y 13 to the row's bottom at 45.
        const QRect textArea(52, 13, width - 180 - 52, 45 - 13);
        // Each case pairs a choice with the colour its text must take. 7 is none of the three
        // named choices and still draws in the lightest grey.
        struct Case {
            int choice;
            QRgb colour;
        } cases[] = {{ShowAllReleases, qRgb(0, 0, 0)},
                     {HideThisRelease, qRgb(128, 128, 128)},
                     {HideAllReleases, qRgb(211, 211, 211)},
                     {7, qRgb(211, 211, 211)}};
        // While a case is checked, none of the other shades may appear in any quantity.
        const QRgb others[] = {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(211, 211, 211)};
        for (const auto& c : cases) {
            // SetRowChoice returns 1 even for the out-of-range choice 7.
            QCOMPARE(list_->SetRowChoice(0, c.choice), 1);
            const QImage image = DrawRow(*list_, 0, width);
            const int own = CountPixels(image, textArea, c.colour);
            // More than 20 pixels of the case's colour shows the text was really drawn in it.
            QVERIFY2(own > 20, qPrintable(QString::number(c.choice)));
            // Smoothed edges may hit another shade by chance, never the glyphs themselves.
            for (QRgb other : others) {
                // For choice 7 the own colour equals HideAllReleases' shade, so only black and mid
                // grey are checked.
                if (other != c.colour)
                    QVERIFY(CountPixels(image, textArea, other) * 10 < own);
            }
        }
    }

    // The 16 x 16 icon is scaled to 32 x 32 with its top-left at (8, 6). Both inner corners carry
    // its colour, and the pixels just outside stay white.
    void iconIsDrawnAtEightSix() {
        MakeList(1);
        const QImage image = DrawRow(*list_, 0, list_->viewport()->width());
        QCOMPARE(image.pixel(8, 6) & 0xFFFFFF, 0x2040C0u);
        QCOMPARE(image.pixel(8 + 31, 6 + 31) & 0xFFFFFF, 0x2040C0u);  // scaled to 32 x 32
        QCOMPARE(image.pixel(7, 6) & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(image.pixel(8, 5) & 0xFFFFFF, 0xFFFFFFu);
        // (40, 38) lies one pixel past the scaled icon's bottom-right corner.
        QCOMPARE(image.pixel(8 + 32, 6 + 32) & 0xFFFFFF, 0xFFFFFFu);
    }

    void rowWithoutIconDrawsTextOnly() {
        MakeList(0);
        // A null icon handle is accepted.
        list_->AddRow(u"No icon", u"2.0", u"x", nullptr, ShowAllReleases);
        const QImage image = DrawRow(*list_, 0, list_->viewport()->width());
        // No ink in the first 52 columns means nothing is drawn where an icon would go.
        QCOMPARE(RightmostInk(image, QRect(0, 0, 52, 45)), -1);
        QVERIFY(RightmostInk(image, QRect(52, 13, 200, 32)) > 52);
    }

    void longNameEndsBeforeTheTextLimit() {
        MakeList(0);
        // The name is 300 characters long, but the row's record keeps only 259.
        list_->AddRow(std::u16string(300, u'W'), u"1.0", u"x", nullptr, ShowAllReleases);
        QCOMPARE(list_->RowRecord(0)->name.Length(), 259u);  // the field holds 259
        const int width = list_->viewport()->width();
        const QImage image = DrawRow(*list_, 0, width);
        // The search ends where the choice cell begins, at width - 175, so ink from the cell is
        // not counted.
        const int cellLeft = width - 175;
        const int ink = RightmostInk(image, QRect(52, 13, cellLeft - 52, 32));
        // The text must stop before width - 180, yet within 40 pixels of it. That shows it was cut
        // at the limit and did not simply end early.
        QVERIFY2(ink < width - 180, qPrintable(QString::number(ink)));
        QVERIFY2(ink > width - 180 - 40, qPrintable(QString::number(ink)));  // it reached it
    }

    void fieldsAreCutToTheirWidths() {
        MakeList(0);
        // The 40-character version and release id are both cut to 31. AddRow returns the index of
        // the new row.
        const int row =
            list_->AddRow(u"n", std::u16string(40, u'9'), std::u16string(40, u'7'), nullptr, 0);
        QCOMPARE(row, 0);
        QCOMPARE(list_->RowRecord(0)->version.Length(), 31u);
        QCOMPARE(list_->RowRecord(0)->releaseId.Length(), 31u);
        QCOMPARE(list_->AddRow(u"second", u"1", u"2", nullptr, 0), 1);
    }

    void selectingARowPutsTheDropDownOverItsCell() {
        MakeList(4);
        CComboBoxX& box = list_->ChoiceBox();
        QVERIFY(box.isHidden());

        // setCurrentRow shows the drop-down, but calls stays empty, so selecting a row alone never
        // reports a choice.
        list_->setCurrentRow(2);  // choice 2, set without telling the window
        QVERIFY(box.isVisible());
        QCOMPARE(box.Row(), 2);
        QCOMPARE(box.geometry().topLeft(), list_->ChoiceCellRect(2).topLeft());
        // The box starts at row 2's choice, which i % 3 made 2.
        QCOMPARE(box.currentIndex(), 2);
        QTRY_VERIFY(box.hasFocus());
        QVERIFY(window_->calls.empty());

        // The covered row leaves its cell to the drop-down; the others draw their own.
        const int width = list_->viewport()->width();
        // The cell rect is given in row-relative coordinates, matching the image DrawRow returns.
        const QRect cell(width - 175, (45 - list_->ChoiceBoxHeight()) / 2, 165,
                         list_->ChoiceBoxHeight());
        // The row under the drop-down leaves its cell blank, while row 1 still draws into its own
        // cell.
        QCOMPARE(RightmostInk(DrawRow(*list_, 2, width), cell), -1);
        QVERIFY(RightmostInk(DrawRow(*list_, 1, width), cell) >= 0);

        // A click on another row moves it there.
        const QPoint inRow0 = list_->visualItemRect(list_->item(0)).center() - QPoint(100, 0);
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, inRow0);
        QCOMPARE(box.Row(), 0);
        QCOMPARE(box.geometry().topLeft(), list_->ChoiceCellRect(0).topLeft());
        QCOMPARE(box.currentIndex(), 0);
    }

    void choiceIsSentToTheWindowAndLeftToIt() {
        MakeList(3);
        list_->setCurrentRow(1);  // choice 1
        CComboBoxX& box = list_->ChoiceBox();
        QTRY_VERIFY(box.hasFocus());
        // Down moves the box from 1 to 2 and reports (1, 2). The record stays 1 because
        // applyChoice is still false.
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(window_->calls.size(), 1u);
        QCOMPARE(window_->calls[0].row, 1);
        QCOMPARE(window_->calls[0].choice, 2);
        QCOMPARE(list_->RowRecord(1)->choice, 1);  // the receiver decides

        // The box itself is now at 2, so two presses of Up report 1 and then 0. With applyChoice
        // set, each one is written back to the record.
        window_->applyChoice = true;
        QTest::keyClick(&box, Qt::Key_Up);
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(window_->calls.size(), 3u);
        QCOMPARE(window_->calls[2].choice, 0);
        QCOMPARE(list_->RowRecord(1)->choice, 0);
    }

    // how selects the cause: 0 is a scroll bar step, 1 is a wheel notch and 2 is a resize.
    void movingRowsHideTheDropDown_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("scroll bar") << 0;
        QTest::newRow("wheel") << 1;
        QTest::newRow("resize") << 2;
    }

    void movingRowsHideTheDropDown() {
        QFETCH(int, how);
        // 12 rows of 45 pixels make 540 pixels in a window 240 high, so the list can scroll.
        MakeList(12, QSize(560, 240));
        QVERIFY(list_->verticalScrollBar()->maximum() > 0);
        list_->setCurrentRow(1);
        CComboBoxX& box = list_->ChoiceBox();
        QVERIFY(box.isVisible());

        if (how == 0) {
            list_->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else if (how == 1) {
            const QPointF at = list_->viewport()->rect().center();
            // A y angle delta of -120 is one wheel notch toward the user, which scrolls the view
            // down.
            QWheelEvent wheel(at, list_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list_->viewport(), &wheel);
        } else {
            // Narrowing the list moves the cell's x without scrolling, so the scroll value is not
            // checked for this case.
            list_->resize(list_->width() - 30, list_->height());
        }
        // In every case the drop-down hides and its Row is reset to -1, while the selected row
        // stays.
        QVERIFY(box.isHidden());
        QCOMPARE(box.Row(), -1);
        QCOMPARE(list_->currentRow(), 1);  // the selection stays
        if (how != 2)
            QVERIFY(list_->verticalScrollBar()->value() > 0);

        // Pressing the selected row again brings the drop-down back over its cell.
        const QPoint inRow1 = list_->visualItemRect(list_->item(1)).center() - QPoint(100, 0);
        // A click on the row that is already selected brings the drop-down back, placed at the
        // row's cell as it is after the move.
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, inRow1);
        QVERIFY(box.isVisible());
        QCOMPARE(box.geometry().topLeft(), list_->ChoiceCellRect(1).topLeft());
    }

    void setRowChoiceForAllRows() {
        MakeList(4);
        list_->setCurrentRow(0);
        QVERIFY(list_->ChoiceBox().isVisible());
        // Row -1 sets the choice on every row. It hides the drop-down and tells the window
        // nothing.
        QCOMPARE(list_->SetRowChoice(-1, HideAllReleases), 1);
        QVERIFY(list_->ChoiceBox().isHidden());
        QCOMPARE(list_->ChoiceBox().Row(), -1);
        const int width = list_->viewport()->width();
        const QRect textArea(52, 13, width - 180 - 52, 32);
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(list_->RowRecord(row)->choice, HideAllReleases);
            const QImage image = DrawRow(*list_, row, width);
            QVERIFY(CountPixels(image, textArea, qRgb(211, 211, 211)) > 20);
            // Rows 0 and 3 began with choice 0, so the absence of black shows they were redrawn
            // too.
            QCOMPARE(CountPixels(image, textArea, qRgb(0, 0, 0)), 0);
        }
        QVERIFY(window_->calls.empty());
    }

    void setRowChoiceRefusals() {
        MakeList(2);
        // This item is added directly, not through AddRow, so row 2 has no record.
        list_->addItem(new QListWidgetItem(QStringLiteral("no record")));
        // Choice -1 is refused both for one row and for all rows, and row 0 keeps its choice 0.
        QCOMPARE(list_->SetRowChoice(0, -1), 0);
        QCOMPARE(list_->SetRowChoice(-1, -1), 0);
        QCOMPARE(list_->RowRecord(0)->choice, 0);
        QCOMPARE(list_->SetRowChoice(2, 1), 0);  // the item without a record
        // Row 9 is past the end of the list.
        QCOMPARE(list_->SetRowChoice(9, 1), 0);
        // The all-rows form still returns 1 and passes over the record-less row.
        QCOMPARE(list_->SetRowChoice(-1, 1), 1);  // skips the item without a record
        QCOMPARE(list_->RowRecord(1)->choice, 1);

        // Selecting the row without a record takes the drop-down away.
        list_->setCurrentRow(0);
        QVERIFY(list_->ChoiceBox().isVisible());
        // Selecting the record-less row hides the drop-down and resets its Row to -1.
        list_->setCurrentRow(2);
        QVERIFY(list_->ChoiceBox().isHidden());
        QCOMPARE(list_->ChoiceBox().Row(), -1);
        // Drawing the record-less row leaves its image exactly equal to a white 400 x 45 image.
        QVERIFY(DrawRow(*list_, 2, 400) == [] {
            QImage white(400, 45, QImage::Format_RGB32);
            white.fill(Qt::white);
            return white;
        }());
    }

    void rowRecordsGoWithTheirItems() {
        MakeList(0);
        const IconHandle icon = SolidIcon(0xFF00FF00);
        list_->AddRow(u"a", u"1", u"1", icon, 0);
        list_->AddRow(u"b", u"1", u"2", icon, 0);
        // The use count is the local handle plus one for each row's record: 1 + 2 = 3.
        QCOMPARE(icon.use_count(), 3);
        // Deleting the taken item releases its record's icon handle. The remaining row "b" becomes
        // row 0.
        delete list_->takeItem(0);
        QCOMPARE(icon.use_count(), 2);
        QCOMPARE(QString::fromUtf16(list_->RowRecord(0)->name.units), QStringLiteral("b"));
        list_->clear();
        // After clear only the local handle is left.
        QCOMPARE(icon.use_count(), 1);
        list_->AddRow(u"c", u"1", u"3", icon, 0);
        // Row "c" held a handle, and destroying the window destroys the list and that record too.
        window_.reset();  // the list dies with its window
        list_ = nullptr;
        QCOMPARE(icon.use_count(), 1);
    }

    void emptyListDrawsNothing() {
        MakeList(0);
        list_->setFocus();
        // The whole viewport is grabbed with the focus on the list, and it must hold no non-white
        // pixel at all.
        const QImage image = list_->viewport()->grab().toImage();
        QCOMPARE(RightmostInk(image, image.rect()), -1);
    }
};

}  // namespace updrift

QTEST_MAIN(updrift::ResultsListTest)
#include "results_list_test.moc"
