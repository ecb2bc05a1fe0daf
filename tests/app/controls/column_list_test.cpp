// The column list over a QTableWidget and the caption bar: measured column
// widths, Down and Up wrapping, the swallowed '(' key, cell and icon press
// notices, and the caption bar's close modes and drag.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

#include "app/controls/caption_bar.h"
#include "app/controls/column_list.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

using namespace app::controls;

namespace {

class ColumnListTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        host_->setGeometry(30, 30, 400, 300);
        table_ = new QTableWidget(host_.get());
        table_->setGeometry(10, 10, 380, 200);
        platform::ui::setControlId(table_, 1601);
        // A child of the host, which deletes it along with the table.
        auto* messages = new platform::ui::MessageTable(host_.get());
        for (int number : {LIST_ICON_PRESSED, LIST_CELL_PRESSED}) {
            // number is captured by value, since the loop variable is gone by the time a notice
            // arrives.
            messages->add(number, [this, number](std::intptr_t first, std::intptr_t second) {
                posted_.push_back({number, static_cast<int>(first), static_cast<int>(second)});
                return std::intptr_t{0};
            });
        }
        host_->show();
        // Lets the show and layout events run, so that the viewport has its real width before a
        // test measures it.
        QApplication::processEvents();
    }
    // Fills only the columns that exist at the time of the call, so InsertColumn has to come
    // first; with no columns the rows stay empty. The table takes over the items.
    void columnRows(int rows) {
        table_->setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < table_->columnCount(); ++c) {
                table_->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
            }
        }
    }
    std::vector<int> columnSelected(const CColumnList& list) {
        std::vector<int> rows;
        list.GetSelection(&rows, nullptr);
        return rows;
    }
    std::unique_ptr<QWidget> host_;
    QTableWidget* table_ = nullptr;
    std::vector<std::array<int, 3>> posted_;
};

TEST_F(ColumnListTest, ColumnWidthsAreMeasuredInTheListFont) {
    CColumnList list;
    ASSERT_FALSE(list.Attach(1699, host_.get()));
    ASSERT_TRUE(list.Attach(1601, host_.get()));
    const QFontMetrics metrics(table_->font());
    // A width of 10 means ten letters W in the table's font; a width of 0 means the caption's own
    // width.
    EXPECT_EQ(list.InsertColumn("", 0, 10, false), metrics.horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    EXPECT_EQ(list.InsertColumn("Name", 1, 0, false), metrics.horizontalAdvance(QStringLiteral("Name")));
    EXPECT_EQ(list.GetColumnWidth(0), metrics.horizontalAdvance(QStringLiteral("WWWWWWWWWW")));
    EXPECT_EQ(table_->columnWidth(1), list.GetColumnWidth(1));
    // Filling the rest of the client width, less 18.
    const int sum = table_->columnWidth(0) + table_->columnWidth(1);
    // With the last argument true the column takes what is left, whatever its caption: a viewport
    // of 376 with 200 already used would give 376 - 200 - 18 = 158.
    EXPECT_EQ(list.InsertColumn("x", 2, 0, true), table_->viewport()->width() - sum - 18);
    // Three columns exist by now, so position 9 is refused with -1.
    EXPECT_EQ(list.InsertColumn("x", 9, 0, false), -1);
}

TEST_F(ColumnListTest, UpAndDownWrapAndParenthesisDoesNothing) {
    CColumnList list;
    ASSERT_TRUE(list.Attach(1601, host_.get()));
    list.InsertColumn("A", 0, 0, false);
    list.InsertColumn("B", 1, 0, false);
    columnRows(5);
    struct Case {
        std::vector<int> selected;
        Qt::Key key;
        int want;
    };
    // A single selected row moves by one and wraps: Down from 4 goes to 0, Up from 0 goes to 4.
    // With two rows selected, or none, the key goes to row 0 instead of moving from any of them.
    const Case cases[] = {
        {{4}, Qt::Key_Down, 0}, {{0}, Qt::Key_Up, 4}, {{2}, Qt::Key_Down, 3}, {{2}, Qt::Key_Up, 1},
        {{1, 3}, Qt::Key_Down, 0}, {{1, 3}, Qt::Key_Up, 0}, {{}, Qt::Key_Up, 0},
    };
    table_->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " from " << c.selected.size());
        table_->clearSelection();
        // Selecting through the model leaves the current cell where it was, so the keys have to
        // work from the selection itself.
        for (int row : c.selected) table_->selectionModel()->select(table_->model()->index(row, 0),
                                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(table_, c.key);
        EXPECT_EQ(columnSelected(list), std::vector<int>{c.want});
        EXPECT_EQ(list.GetFirstSelected(), c.want);
    }
    // '(' (the Down key's code as a character) neither moves nor searches.
    table_->setItem(4, 0, new QTableWidgetItem(QStringLiteral("(x")));
    // Row 4 now begins with '(', so the table's own search by typing would jump there. '&' has
    // code 38, which stands to Up as '(' stands to Down. Row 0 is still selected from the last
    // case.
    QTest::keyClick(table_, '(');
    QTest::keyClick(table_, '&');
    EXPECT_EQ(columnSelected(list), std::vector<int>{0});
    list.DeselectAll();
    EXPECT_EQ(list.GetFirstSelected(), -1);
}

TEST_F(ColumnListTest, CellAndIconPressesPostNotices) {
    CColumnList list;
    ASSERT_TRUE(list.Attach(1601, host_.get()));
    list.InsertColumn("", 0, 8, false);
    list.InsertColumn("", 1, 8, false);
    columnRows(3);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    table_->item(1, 0)->setIcon(QIcon(icon));
    // The value stored in the first column is what the icon notice carries as its second number; a
    // cell notice carries the column there.
    table_->item(1, 0)->setData(Qt::UserRole, qlonglong{77});
    const int rowY = table_->rowViewportPosition(1) + 3;
    const int col1X = table_->columnViewportPosition(1) + 4;
    list.notifyCell = true;
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, QPoint(col1X, rowY));
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, QPoint(table_->columnViewportPosition(0) + 3, rowY));
    // Notices are posted rather than sent, so they arrive only once events are processed.
    QApplication::processEvents();
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_EQ(posted_[0], (std::array<int, 3>{LIST_CELL_PRESSED, 1, 1}));
    EXPECT_EQ(posted_[1], (std::array<int, 3>{LIST_ICON_PRESSED, 1, 77}));
    EXPECT_TRUE(list.iconClicked());
    // Still 1, from the earlier cell press: the icon press in column 0 does not change it.
    EXPECT_EQ(list.currentColumn(), 1);
    EXPECT_EQ(columnSelected(list), std::vector<int>{});  // neither press selected
    std::intptr_t data = 0;
    EXPECT_EQ(list.GetItemAtMessagePos(&data), 1);
    EXPECT_EQ(data, 77);
    // Without notices the list selects the pressed row.
    list.notifyCell = false;
    QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, QPoint(col1X, table_->rowViewportPosition(2) + 3));
    EXPECT_EQ(columnSelected(list), std::vector<int>{2});
    // Only the current cell of the selected row is highlighted; it carries the
    // ellipsis button at its right end.
    table_->item(2, 0)->setText(QString());
    const QImage grab = table_->viewport()->grab().toImage();
    const QColor mark = table_->palette().color(QPalette::Highlight);
    const QRgb base = table_->palette().color(QPalette::Base).rgb();
    const int y = table_->rowViewportPosition(2) + 4;
    const QRgb current = grab.pixel(table_->columnViewportPosition(1) + 1, y);
    // Either the highlight colour or its complement is accepted, the complement being 255 less
    // each channel.
    EXPECT_TRUE(current == mark.rgb() || current == qRgb(255 - mark.red(), 255 - mark.green(), 255 - mark.blue()))
        << std::hex << current << " " << mark.rgb();
    EXPECT_EQ(grab.pixel(table_->columnViewportPosition(0) + 20, y), base);
    // The button fills the last 26 pixels of the cell; the sample lies 3 pixels inside its left
    // edge.
    const int buttonLeft = table_->columnViewportPosition(1) + table_->columnWidth(1) - 26;
    EXPECT_EQ(grab.pixel(buttonLeft + 3, y), table_->palette().color(QPalette::Button).rgb());
}

TEST(CaptionBarTest, CloseModesAndDragMoveTheTarget) {
    QWidget palette;
    palette.setGeometry(100, 100, 160, 120);
    auto* bar = new CCaptionBar(&palette);
    bar->SetHeight(12);
    bar->SetCaption(QStringLiteral("Tools"));
    palette.show();
    QApplication::processEvents();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 160, 12));
    QPushButton* button = bar->closeButton();
    EXPECT_EQ(platform::ui::controlId(button), CAPTION_CLOSE_BUTTON_ID);
    EXPECT_EQ(button->text(), QStringLiteral("="));
    // The button starts at x 144 and is 14 wide, ending 2 pixels short of the bar's 160. Its
    // height of 8 leaves 2 pixels above and below in a bar of 12.
    EXPECT_EQ(button->geometry(), QRect(160 - 12 - 4, 2, 14, 8));

    // Dragging moves the palette by exactly the mouse movement.
    const QPoint start = palette.pos();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(30, 5));
    // The local point stays at 30, 5 while the global one moves by 17, -9, so only a drag that
    // follows the global position gets this right.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 5), QPointF(bar->mapToGlobal(QPoint(30, 5)) + QPoint(17, -9)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(palette.pos(), start + QPoint(17, -9));
    // Mapped after the move, when the bar has already travelled, so this is again the point the
    // pointer had reached.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(30, 5), QPointF(bar->mapToGlobal(QPoint(30, 5))),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
    EXPECT_FALSE(bar->dragging());

    // Close mode 0 hides the palette; it still exists.
    button->click();
    EXPECT_FALSE(palette.isVisible());

    // Close mode 1 on a dialog target cancels it.
    QDialog dialog;
    auto* other = new CCaptionBar(&dialog);
    other->SetCloseMode(1);
    dialog.show();
    other->closeButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(CursorDragStaticTest, RectangleStaysInsideItsLimit) {
    QWidget host;
    host.resize(200, 200);
    auto* drag = new CCursorDragStatic(&host);
    drag->setGeometry(0, 0, 200, 200);
    int notices = 0;
    auto* table = new platform::ui::MessageTable(&host);
    table->add(CURSOR_DRAG_NOTICE, [&notices](std::intptr_t, std::intptr_t) {
        ++notices;
        return std::intptr_t{0};
    });
    drag->SetRects(QRect(10, 10, 20, 20), QRect(0, 0, 100, 100));
    host.show();
    QTest::mousePress(drag, Qt::LeftButton, {}, QPoint(15, 15));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 35), QPointF(200, 35), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(drag, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 35), QPointF(200, 35), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(drag, &release);
    // The pointer travels 185 right and 20 down. The limit ends at 100, so a rectangle 20 wide
    // stops at x 80, which is 70 from its start; the 20 down fits whole.
    EXPECT_EQ(drag->frameRect(), QRect(80, 30, 20, 20));
    EXPECT_EQ(drag->totalOffset(), QPoint(70, 20));
    // Press, move and release are three events, but only two notices are expected.
    EXPECT_EQ(notices, 2);
}

}  // namespace
