// CColumnList: a report list (a QTableWidget of the dialog, found by its
// control id) in which a cell, not only a row, can be current. Used by the
// batch dialog's image and operation lists.
//
//  - InsertColumn measures the text in the list's own font (an empty text:
//    widthChars 'W' characters, at most 42), or, filling the remaining
//    width, takes client width - existing widths - 18 when that leaves room
//    (else the measured width - 18).
//  - A press on the icon of a row's first cell posts LIST_ICON_PRESSED (1146:
//    row, the row's item data = Qt::UserRole of the first cell) unless
//    icon clicks are turned off; the list does not see that press. A press
//    on any other cell makes it current and, with cell notices on, posts
//    LIST_CELL_PRESSED (1147: row, column) instead of selecting.
//  - Down and Up: with exactly one selected row the next (row 0 after the
//    last) or the previous (the last before row 0) is selected; with none or
//    several, row 0. The characters of these keys' codes, '(' and '&', are
//    swallowed (no keyboard search).
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <vector>

class QTableWidget;
class QWidget;

namespace app::controls {

inline constexpr int LIST_ICON_PRESSED = 1146;
inline constexpr int LIST_CELL_PRESSED = 1147;

class CColumnList : public QObject {
public:
    static constexpr int MAX_COLUMNS = 50;

    // Attaches to parent's control id (a QTableWidget); false without it.
    bool Attach(int id, QWidget* parent);
    bool Attach(QTableWidget* list);

    // Inserts a column at index; answers its width, or -1.
    int InsertColumn(const char* text, int index, int widthChars, bool fillRemaining);
    int GetColumnWidth(int column) const;
    int GetFirstSelected() const;
    // The row under the last mouse message's position, or -1; *data (when
    // given) its item data.
    int GetItemAtMessagePos(std::intptr_t* data) const;
    // Every selected row in order; *column the current column. True when
    // some row is selected.
    bool GetSelection(std::vector<int>* rows, int* column) const;
    void DeselectAll();

    bool notifyCell = false;
    bool noIconClick = false;

    QTableWidget* list() const { return list_; }
    int currentColumn() const { return current_column_; }
    QRect currentCell() const { return current_cell_; }
    bool iconClicked() const { return icon_clicked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QPoint at);
    bool key(QEvent* event);
    void selectOnly(int row);

    QPointer<QTableWidget> list_;
    QRect current_cell_;
    int current_column_ = 0;
    std::array<std::uint16_t, MAX_COLUMNS> widths_{};
    bool icon_clicked_ = false;
    int last_item_column0_ = -1, last_item_other_ = -1;
    QPoint last_message_pos_;
};

}  // namespace app::controls
