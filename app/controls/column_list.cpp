/*
 * Gives an attached table a current cell within its selected rows, which a row-selecting table
 * lacks. Event filters on the table and its viewport route left presses to press() and keys to
 * key(); press() records the column, and the item delegate reads it back through its owner to
 * highlight that one cell. The selected rows themselves live in the table's selection model and
 * are read afresh at each query. Attach must succeed first; until then the row queries answer -1
 * or false.
 */
#include "app/controls/column_list.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::controls {

namespace {

// A raised (or sunken) edge of two shades inside rect.
void columnEdge(QPainter& painter, const QRect& rect, const QPalette& palette, bool raised) {
    const QColor light = palette.color(QPalette::Light), dark = palette.color(QPalette::Dark);
    painter.setPen(raised ? light : dark);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(raised ? dark : light);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

// Draws the cells: only the current column of a selected row is highlighted.
class ColumnCellDelegate : public QStyledItemDelegate {
public:
    ColumnCellDelegate(CColumnList* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}

    // The cell's text chooses the drawing: "---" paints the cell's icon, "+++" a sunken edge with
    // a raised one a pixel inside it, an empty text a sunken edge alone. Other text is drawn on
    // one line, cut to 80 characters.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The delegate belongs to the table and can outlive the CColumnList; the QPointer is then
        // null and standard painting takes over.
        if (!owner_) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QTableWidget* list = owner_->list();
        const QPalette& palette = option.palette;
        const bool focus = list && list->hasFocus();
        const bool highlighted = (option.state & QStyle::State_Selected) && index.column() == owner_->currentColumn();
        QColor text = palette.color(QPalette::WindowText), back = palette.color(QPalette::Base);
        if (highlighted) {
            const QColor mark = palette.color(QPalette::Highlight);
            text = focus ? palette.color(QPalette::HighlightedText) : QColor(255, 255, 255);
            // Without focus the highlight colour is inverted channel by channel: (0, 120, 215)
            // becomes (255, 135, 40), under white text.
            back = focus ? mark : QColor(255 - mark.red(), 255 - mark.green(), 255 - mark.blue());
        }
        const QRect cell = option.rect;
        const QString content = index.data(Qt::DisplayRole).toString().left(80);
        painter->save();
        painter->setClipRect(cell);
        painter->fillRect(cell, back);
        if (content == QLatin1String("---")) {
            const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
            if (!icon.isNull()) {
                // A partly transparent icon lets the highlight behind it show through.
                if (highlighted) painter->setOpacity(0.75);
                icon.paint(painter, QRect(cell.topLeft(), list ? list->iconSize() : QSize(16, 16)));
                painter->setOpacity(1.0);
            }
        } else if (content == QLatin1String("+++")) {
            columnEdge(*painter, cell.adjusted(0, 0, -1, -1), palette, false);
            columnEdge(*painter, cell.adjusted(1, 1, -2, -2), palette, true);
        } else if (!content.isEmpty()) {
            painter->setPen(text);
            painter->drawText(cell.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, content);
        } else {
            columnEdge(*painter, cell.adjusted(0, 0, -1, -1), palette, false);
        }
        if (highlighted) {
            // The ellipsis button on the cell's right 26 pixels.
            const QRect button(cell.right() - 25, cell.top(), 26, cell.height());
            painter->fillRect(button, palette.color(QPalette::Button));
            columnEdge(*painter, button.adjusted(0, 0, -1, -1), palette, true);
            // Dots of 4 pixels start 5 apart, leaving one pixel between them: with the button's
            // left at 74 they begin at 79, 84 and 89.
            for (int dx : {5, 10, 15}) {
                const QRect dot(button.left() + dx, button.top() + 6, 4, 4);
                painter->fillRect(dot, palette.color(QPalette::Button));
                columnEdge(*painter, dot.adjusted(0, 0, -1, -1), palette, true);
            }
        }
        painter->restore();
    }

private:
    QPointer<CColumnList> owner_;
};

}  // namespace

// A null parent, a missing control and a control that is not a QTableWidget all reach the other
// overload as null, which answers false.
bool CColumnList::Attach(int id, QWidget* parent) {
    return Attach(qobject_cast<QTableWidget*>(parent ? platform::ui::findControl(parent, id) : nullptr));
}

bool CColumnList::Attach(QTableWidget* list) {
    if (!list) return false;
    // Moving to another list takes the filters off the old one, so its events no longer reach this
    // object.
    if (list_ && list_ != list) {
        list_->removeEventFilter(this);
        list_->viewport()->removeEventFilter(this);
    }
    list_ = list;
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A view does not own its delegate, so the list is made its parent and deletes it.
    list->setItemDelegate(new ColumnCellDelegate(this, list));
    list->setShowGrid(false);
    list->installEventFilter(this);
    // Mouse events arrive at the viewport, keys and focus changes at the table itself, so both
    // need the filter.
    list->viewport()->installEventFilter(this);
    return true;
}

int CColumnList::InsertColumn(const char* text, int index, int widthChars, bool fillRemaining) {
    // An index equal to the column count appends; the upper limit keeps the index inside widths_.
    if (!list_ || index < 0 || index > list_->columnCount() || index >= MAX_COLUMNS) return -1;
    const QFontMetrics metrics(list_->font());
    const QString label = QString::fromLocal8Bit(text ? text : "");
    const QString measured = label.isEmpty() ? QString(std::clamp(widthChars, 0, 42), QLatin1Char('W')) : label;
    int width = metrics.horizontalAdvance(measured);
    if (fillRemaining) {
        int sum = 0;
        for (int c = 0; c < list_->columnCount(); ++c) sum += list_->columnWidth(c);
        const int client = list_->viewport()->width();
        // The sum is taken before the insertion, so it leaves out the new column. With client 400,
        // existing 250 and measured 60 the column gets 400 - 250 - 18 = 132; measured 160 no
        // longer fits and gives 142.
        width = sum + width < client ? client - sum - 18 : width - 18;
    }
    list_->insertColumn(index);
    list_->setHorizontalHeaderItem(index, new QTableWidgetItem(label));
    list_->setColumnWidth(index, width);
    // The stored widths follow their columns.
    for (int c = MAX_COLUMNS - 1; c > index; --c) widths_[static_cast<std::size_t>(c)] = widths_[static_cast<std::size_t>(c - 1)];
    widths_[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(width);
    return width;
}

// Answers the width computed at insertion, not one the user has since dragged the header to. A
// column outside 0..49 or a slot not yet filled gives 0.
int CColumnList::GetColumnWidth(int column) const {
    return column >= 0 && column < MAX_COLUMNS ? widths_[static_cast<std::size_t>(column)] : 0;
}

int CColumnList::GetFirstSelected() const {
    if (!list_) return -1;
    for (int row = 0; row < list_->rowCount(); ++row) {
        if (list_->selectionModel()->isRowSelected(row, QModelIndex())) return row;
    }
    return -1;
}

// The position is that of the last left press, stored by press() even when it hit no row. The row
// is looked up now, so scrolling in between can change the answer. *data stays untouched when
// there is no row.
int CColumnList::GetItemAtMessagePos(std::intptr_t* data) const {
    if (!list_) return -1;
    const int row = list_->rowAt(last_message_pos_.y());
    if (row >= 0 && data) {
        const QTableWidgetItem* item = list_->item(row, 0);
        *data = item ? item->data(Qt::UserRole).value<qlonglong>() : 0;
    }
    return row;
}

bool CColumnList::GetSelection(std::vector<int>* rows, int* column) const {
    if (rows) rows->clear();
    // The column is reported even when no row is selected or no list is attached.
    if (column) *column = current_column_;
    bool any = false;
    if (!list_) return false;
    for (int row = 0; row < list_->rowCount(); ++row) {
        if (!list_->selectionModel()->isRowSelected(row, QModelIndex())) continue;
        any = true;
        if (rows) rows->push_back(row);
    }
    return any;
}

void CColumnList::DeselectAll() {
    if (list_) list_->clearSelection();
}

// Callers must have checked list_. The old selection is cleared first because the Select flag only
// adds to it, and NoUpdate moves the table's current index without touching the selection.
void CColumnList::selectOnly(int row) {
    list_->clearSelection();
    const QModelIndex index = list_->model()->index(row, std::max(0, current_column_));
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    list_->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// True keeps the press from the table, so its selection does not change; false lets the table
// select the row as usual.
bool CColumnList::press(QPoint at) {
    last_message_pos_ = at;
    if (list_->rowCount() == 0) return false;
    const int row = list_->rowAt(at.y());
    // A press below the last row leaves the current cell, the column and icon_clicked_ as they
    // were.
    if (row < 0) return false;
    // The icon of the first cell.
    const QTableWidgetItem* first = list_->item(row, 0);
    const int icon = list_->iconSize().width() > 0 ? list_->iconSize().width() : 16;
    const int column0 = list_->columnViewportPosition(0);
    // The icon's zone is its width plus 2 pixels from the first column's left edge, which moves
    // with horizontal scrolling: an icon 16 wide in a column at 0 takes x 0 to 17.
    if (!noIconClick && first && !first->icon().isNull() && at.x() >= column0 && at.x() < column0 + 2 + icon) {
        icon_clicked_ = true;
        platform::ui::postMessage(list_->parentWidget(), LIST_ICON_PRESSED, row,
                                  static_cast<std::intptr_t>(first->data(Qt::UserRole).value<qlonglong>()));
        last_item_column0_ = row;
        return true;
    }
    const int column = list_->columnAt(at.x());
    if (column >= 0) {
        current_cell_ = list_->visualRect(list_->model()->index(row, column));
        current_column_ = column;
    } else {
        // A press right of the last column empties the current cell but keeps the current column;
        // a cell notice then carries column -1.
        current_cell_ = QRect();
    }
    icon_clicked_ = false;
    (current_column_ == 0 ? last_item_column0_ : last_item_other_) = row;
    if (notifyCell) {
        platform::ui::postMessage(list_->parentWidget(), LIST_CELL_PRESSED, row, column);
        return true;
    }
    // The table knows nothing of the current column, so a repaint is requested here to move the
    // highlight, even within a row already selected.
    list_->viewport()->update();
    return false;
}

// True swallows the key. Releases of the handled keys are swallowed too, so the table sees neither
// half of the stroke.
bool CColumnList::key(QEvent* event) {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int code = keyEvent->key();
    if (event->type() == QEvent::KeyRelease) {
        return code == Qt::Key_Down || code == Qt::Key_Up || keyEvent->text() == QLatin1String("(") ||
               keyEvent->text() == QLatin1String("&");
    }
    if (code == Qt::Key_Down || code == Qt::Key_Up) {
        std::vector<int> rows;
        GetSelection(&rows, nullptr);
        const int count = list_->rowCount();
        if (count == 0) return true;
        int next = 0;
        if (rows.size() == 1) {
            // Adding count - 1 instead of subtracting 1 keeps the remainder from going negative:
            // with 5 rows, Up from row 0 gives (0 + 4) % 5 = 4, and Down from row 4 gives 0.
            next = code == Qt::Key_Down ? (rows[0] + 1) % count : (rows[0] + count - 1) % count;
        }
        selectOnly(next);
        list_->scrollToItem(list_->item(next, 0));
        return true;
    }
    // The characters that share these keys' codes do nothing.
    return keyEvent->text() == QLatin1String("(") || keyEvent->text() == QLatin1String("&");
}

bool CColumnList::eventFilter(QObject* watched, QEvent* event) {
    if (!list_) return false;
    if (watched == list_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            return press(mouse->position().toPoint());
        }
        // Qt delivers the second press of a double click as this event, so press() does not run
        // for it. It is swallowed after an icon press or when no row is selected.
        case QEvent::MouseButtonDblClick:
            return icon_clicked_ || GetFirstSelected() < 0;
        default:
            return false;
        }
    }
    if (watched == list_) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // ShortcutOverride is passed on before key() can see it, since key() would treat it as
            // a press and move the selection.
            return event->type() != QEvent::ShortcutOverride && key(event);
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The highlight's colours follow the focus.
            list_->viewport()->update();
            return false;
        default:
            return false;
        }
    }
    return false;
}

}  // namespace app::controls
