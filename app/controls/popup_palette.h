// CPopupPalette: a borderless popup grid of bitmaps the user drags or clicks
// into, which may be torn off into a small pinned tool window.
//
// Protocol:
//  1. Show lays out count entries (those before the first empty one: id 0 in
//     ids mode, a null bitmap otherwise) in min(columns, count) columns and
//     ceil(count / columns) rows of cellWidth x cellHeight, plus a 2-pixel
//     border: the window is (cellWidth x columns + 4) x (cellHeight x rows +
//     4) at the screen point given. In ids mode each entry's bitmap is the
//     resource of its id and entry 132 is a disabled (empty) cell; black is
//     the images' transparent colour.
//  2. Cell i lies at (2 + cellWidth x (i mod columns), 2 + cellHeight x (i div
//     columns)). Hit test: (y div cellHeight) x columns + x div cellWidth;
//     none outside the list or on a disabled cell. A raised cell shows its
//     image centred, a pressed one sunken with the image 2 pixels right and
//     down.
//  3. States: 0 waiting, 1 tracking, 2 dragging (being torn off), 3 pinned.
//     While not pinned the palette holds the mouse (a popup). Both buttons
//     act alike.
//       move  0: over a cell -> 1, that cell hot (pressed).
//             1: onto another cell moves the hot cell; outside: no hot cell,
//                then over the owner's window -> 0, else with tear-off -> 2.
//             2: the window follows the cursor.
//             3: with a button down the pressed cell shows pressed while the
//                cursor is on it.
//       press 3: a cell under the cursor becomes the pressed, hot cell; a
//                press within the double-click time of the last one sends
//                MESSAGE_TOOL_PICKED (entry, 1) to the main window and is
//                forgotten.
//       release 0: closes without a choice. 1: with a hot cell sends
//                MESSAGE_PALETTE_CHOICE (groupId, index) to the owner and
//                closes. 2: overlapping the owner's window closes; else
//                pinned: caption and system menu, a tool window with the same
//                client size, the mark on initialIndex (when in the list),
//                state 3. 3: with a pressed cell sends MESSAGE_PALETTE_CLICK
//                (groupId, index) to the owner.
//  4. Closing (hiding) the palette returns it to state 0.
// Messages are sent (platform/ui/message_map.h: sendMessage) to the owner's
// and the main window's message tables.
//
// GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QMouseEvent;
class QPainter;

namespace app::controls {

// To the main window: a tool picked by a double click (entry, 1).
inline constexpr int MESSAGE_TOOL_PICKED = 1124;
// To the owner: a choice while tracking (groupId, index).
inline constexpr int MESSAGE_PALETTE_CHOICE = 1126;
// To the owner: a click in a pinned palette (groupId, index).
inline constexpr int MESSAGE_PALETTE_CLICK = 1127;
// The entry code of an empty (disabled) cell in ids mode.
inline constexpr int PALETTE_EMPTY_ENTRY = 132;

// One entry: in ids mode the id (a tool code or bitmap resource id, its
// image the resource of that number); otherwise the bitmap (id: the value
// sent with a double click).
struct PaletteEntry {
    int id = 0;
    QPixmap bitmap;
};

class CPopupPalette : public QWidget {
public:
    enum State { WAITING = 0, TRACKING = 1, DRAGGING = 2, PINNED = 3 };

    explicit CPopupPalette(QWidget* parent = nullptr);
    ~CPopupPalette() override;

    // Opens the palette at screen point (x, y) (see 1); false when the list
    // is empty.
    bool Show(const QString& title, bool mayTearOff, int initialIndex, int groupId, int columns, int cellWidth,
              int cellHeight, int x, int y, const std::vector<PaletteEntry>& entries, QWidget* owner, bool idsMode);
    bool IsPinned() const { return state_ == PINNED; }
    // In a pinned palette: that cell pressed, the previous one raised; false
    // (no mark) for an index outside the list.
    bool MarkIndex(int index);
    // Raises the marked cell of a pinned palette and forgets it.
    void ClearMark();

    int state() const { return state_; }
    int count() const { return count_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int hotIndex() const { return hot_index_; }
    int groupId() const { return group_id_; }
    QWidget* owner() const { return owner_; }
    // The cell index at a client point (-1: none; see 2).
    int hitTest(QPoint client) const;
    // The rectangle of cell index in client coordinates.
    QRect cellRect(int index) const;

    // Where MESSAGE_TOOL_PICKED goes: the finder's answer (default: the first
    // top-level QMainWindow). Returns the finder it replaces.
    using MainWindowFinder = std::function<QObject*()>;
    static MainWindowFinder setMainWindowFinder(MainWindowFinder finder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void press(QMouseEvent* event);
    void drawCell(QPainter& painter, int index, bool pressed);
    void repaintCell(int index);
    bool overOwner(QPoint global) const;
    bool overlapsOwner() const;
    void pin();
    void closePalette();

    std::vector<PaletteEntry> entries_;
    std::vector<QPixmap> images_;
    std::vector<bool> disabled_;
    int count_ = 0;
    int cell_width_ = 0, cell_height_ = 0;
    int columns_ = 1, rows_ = 0;
    int image_width_ = 0, image_height_ = 0;
    int group_id_ = 0;
    int initial_index_ = -1;
    bool may_tear_off_ = false;
    int state_ = WAITING;
    int hot_index_ = -1;
    int button_down_ = 0;
    int cell_pressed_ = 0;
    bool pressed_off_ = false;      // pinned: the pressed cell shown raised (cursor left it)
    bool changing_window_ = false;  // a flag change hides the window: not a close
    QPoint last_point_;
    std::int64_t last_down_time_ = -1;
    QElapsedTimer clock_;
    QPointer<QWidget> owner_;
};

}  // namespace app::controls
