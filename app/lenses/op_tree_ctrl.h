// COpTreeCtrl: the Operation List's tree (control 1022), the layer tree of
// app/controls/layer_tree.h extended with the rows, the curtain, the
// current-layer strip and the mouse gestures of the palette. The tree never
// changes the picture: every gesture ends in a message to the frame (sent
// synchronously), which hands it to the lens editor.
//
// Rows. The visible rows are numbered from 0 at the top (collapsed subtrees
// count no rows). Kind of a row: 0 a layer, 1 a lens, 2 anything else, 3
// an object that is no longer valid (or none).
//
// Items. Each item carries its object (ROLE_OBJECT), an image and a
// selected image (ROLE_IMAGE, ROLE_SELECTED_IMAGE) from the icon list of
// app/lenses/op_list_resources.h, and the dim flag (ITEM_STATE_DIMMED: an
// item whose flag is set, or an ancestor's, counts as dimmed; drawn grey).
// An object's item handle lives in the object (INT_OBJECT::op_list_item);
// the tree answers it only while the item is its own (itemOf). An item
// going, however it goes (deleted, the tree cleared or closed), clears its
// object's handle while the object lives and the handle is still its.
//
// Curtain. The curtain lies below the last visible row of the curtain
// item's subtree; the curtain index is that row's number (-1: no curtain).
// Rows at or above the curtain index are frozen: painted in the scheme's
// frozen-row colour and closed to gestures. The current-layer index is the
// last visible row of the current-layer item's subtree; rows up to it carry
// a 4-pixel strip of RGB(156, 206, 255) at their left edge. The curtain row
// carries the scheme's curtain bar along its bottom 9 pixels and the lock
// (open or closed) 13 pixels from its left, 17 pixels above its bottom.
// Every valid object but the first layer of the current op-layer list
// shows its skip toggle 40 pixels left of the row's right edge (grey for
// dimmed rows and layers that are not current).
//
// Gestures (gestureMode: 0 none, 1 item drag, 2 rubber band, 3 skip toggle,
// 4 curtain drag):
//  - press: on an expand button, the view's own handling; on the lock of the
//    curtain row, the lock flips; on the curtain row, a curtain drag; on a
//    frozen row nothing; on an item's icon or label, the view's selection
//    (with Shift, the rubber band's rules between the row last clicked and
//    this one); in the toggle column (the last 40 pixels) of a row that is
//    not dimmed (a layer only when current and not the first), a skip
//    toggle; anywhere else the selection is cleared, the lens editor shows
//    the rows of the picture's selection, 1135 is sent and a rubber band
//    starts.
//  - rubber band: a band of 2 pixels or less clears the selection and sends
//    1135; else the rows from the upper to the lower end below the curtain,
//    leading layers skipped, nothing when either end is dimmed: from a lens
//    the following lenses up to the next layer; from a graphic of a layer
//    the following rows that are no lens nor a lens's operation; from an
//    operation the following operations of its lens.
//  - skip toggle: leaving the toggle column or the row disarms, coming back
//    arms; the release while armed sends 1133 (object, 1 skip / 0 unskip).
//  - item drag: pressed on an item's icon and moved, the row not frozen,
//    not dimmed and not a layer; runs through platform::ui::runDrag, the
//    tree taking the drop. Targets: an operation of a lens drops on an
//    operation (before or after) or into another lens; anything else on a
//    layer, a lens or a graphic of a layer; a marked row only for an
//    operation; never the dragged row or a frozen one. A drop on another
//    item sends 1134 (address of {dragged, target, upper half}, upper half).
//  - curtain drag: not while the lock is closed or the current op-layer
//    list holds more than one layer. The release on row 0 or outside the
//    rows removes the curtain; on a lens or an operation it lands below the
//    lens's last visible operation; unless on the last row, 3045 (freeze:
//    at or below the curtain) or 3046 (unfreeze) is asked first; a changed
//    curtain index sends 1136 (object or 0, 1 when the index is above 0).
//  - double click: nothing on a frozen row or the toggle column; on an
//    expand button the view's own handling; on a marked lens or a marked
//    row of kind 2, 1137 (object: the lens editor opens the lens's
//    properties or the operation's editor); on a marked layer the view's
//    expand or collapse; then, in selection mode 3, the click is handled
//    once more as a press.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <vector>

#include "app/controls/layer_tree.h"
#include "engine/model/graphics/int_object.h"

class INT_OBJECT;
class PICTURE;
class QStandardItem;

namespace app::lenses {

class COpListDlg;

inline constexpr int WM_USER_MESSAGE = 1024;
inline constexpr int MSG_OP_LIST_BUTTON = WM_USER_MESSAGE + 108;  // 1132
inline constexpr int MSG_TREE_SKIP = WM_USER_MESSAGE + 109;       // 1133
inline constexpr int MSG_TREE_DROP = WM_USER_MESSAGE + 110;       // 1134
inline constexpr int MSG_TREE_CLEARED = WM_USER_MESSAGE + 111;    // 1135
inline constexpr int MSG_TREE_CURTAIN = WM_USER_MESSAGE + 112;    // 1136
inline constexpr int MSG_TREE_EDIT = WM_USER_MESSAGE + 113;       // 1137

inline constexpr int ROLE_SELECTED_IMAGE = Qt::UserRole + 43;
inline constexpr std::uint32_t ITEM_STATE_DIMMED = app::controls::ITEM_STATE_MARKED;
inline constexpr int TOGGLE_COLUMN = 40;
inline constexpr QColor CURRENT_LAYER_STRIP{156, 206, 255};

// What 1134 points to.
struct TreeDrop {
    INT_OBJECT* dragged;
    INT_OBJECT* target;
    std::intptr_t upper;
};

class COpTreeCtrl : public app::controls::CLayerTree {
public:
    COpTreeCtrl(SESSION* session, QWidget* parent = nullptr);
    ~COpTreeCtrl() override;

    // Where the gestures' messages go (null: nowhere), and the palette.
    void setFrame(QObject* frame) { frame_ = frame; }
    void setPalette(COpListDlg* palette) { palette_ = palette; }

    // ----- Items
    // A new item for object under parent (null: the top) at row (-1: last).
    QStandardItem* insertItem(INT_OBJECT* object, QStandardItem* parent, int row, const QString& label, int image,
                              int selected_image);
    // Deletes the item with its subtree; the objects' handles are cleared.
    // (An item clears its object's handle whenever it goes, however.)
    void deleteItem(QStandardItem* item);
    // Deletes every item; the objects that are still alive forget their
    // handles.
    void deleteAll();
    // The object's own item (null: none, or a handle that is not this
    // tree's).
    QStandardItem* itemOf(const INT_OBJECT* object) const;
    using CLayerTree::objectOf;
    static INT_OBJECT* objectOf(const QStandardItem* item);
    static void setImages(QStandardItem* item, int image, int selected_image);
    static int imageOf(const QStandardItem* item);
    static int selectedImageOf(const QStandardItem* item);
    void setDimmed(QStandardItem* item, bool dimmed);
    bool isDimmed(const QModelIndex& index) const;
    // Makes the item visible (its ancestors expanded).
    void reveal(QStandardItem* item);
    // Selects the item and makes it the caret item (no notification).
    void markSelected(QStandardItem* item);
    // A bulk fill: top-level items made meanwhile (appended last) are held
    // out of the model with what is under them, and enter it at endBulk in
    // one insertion; reveals and selections wait for it too.
    void beginBulk();
    void endBulk();
    // The top-level item at row, held ones counted after the model's.
    QStandardItem* topItem(int row) const;
    std::size_t itemCount() const { return live_.size(); }

    // ----- Rows
    int visibleRowCount() const;
    int rowIndexOf(const QModelIndex& index) const;
    QModelIndex indexAtRow(int row) const;
    // The last visible row of the item's subtree (-1 for none).
    int lastVisibleRowOf(const QStandardItem* item) const;
    int rowHeightPixels() const;
    // 0 layer, 1 lens, 2 other, 3 none or not valid.
    static int kindOf(const INT_OBJECT* object);

    // ----- Curtain and current layer
    void setCurtainItem(QStandardItem* item);
    QStandardItem* curtainItem() const { return curtain_item_; }
    int curtainIndex() const { return lastVisibleRowOf(curtain_item_); }
    void setCurrentLayerItem(QStandardItem* item);
    QStandardItem* currentLayerItem() const { return current_layer_item_; }
    int currentLayerIndex() const { return lastVisibleRowOf(current_layer_item_); }
    bool curtainLocked() const { return curtain_lock_; }
    void setCurtainLocked(bool locked);
    bool isFrozen(int row) const;
    // The scheme's curtain bar (0..3) and frozen-row colour.
    void setScheme(int bar, QColor frozen);
    int schemeBar() const { return scheme_bar_; }
    QColor frozenColour() const { return frozen_colour_; }
    // The lock's square in the curtain row (viewport coordinates; empty
    // without a curtain).
    QRect lockRect() const;

    // ----- Gestures
    int gestureMode() const { return mode_; }
    // A curtain drag from the palette's header (the points in the tree's
    // viewport coordinates).
    void beginCurtainDrag();
    void curtainDragMove(QPoint at);
    void curtainDragEnd(QPoint at);

    // The skip toggle image drawn for a row (CLayerTree's state icon).
    int stateImageOf(const QModelIndex& index) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Item;
    // The tree's own items, by address: an open-addressing set (no
    // allocation per item; emptied in one sweep).
    class ItemSet {
    public:
        bool contains(const void* item) const;
        void insert(const void* item);
        void erase(const void* item);
        void clear();
        std::size_t size() const { return size_; }

    private:
        std::size_t slotOf(const void* item) const;
        void grow();
        std::vector<const void*> slots_;
        std::size_t size_ = 0;
        std::size_t used_ = 0;  // members and tombstones
    };

    // An item of this tree going (its object's handle already cleared).
    void itemGone(const QStandardItem* item);
    PICTURE* currentPicture() const;
    std::intptr_t send(int message, std::intptr_t first, std::intptr_t second);
    bool onExpandButton(const QModelIndex& index, QPoint at) const;
    bool onIconOrLabel(const QModelIndex& index, QPoint at) const;
    bool onIcon(const QModelIndex& index, QPoint at) const;
    bool inToggleColumn(QPoint at) const;
    bool toggleAllowed(const QModelIndex& index) const;
    bool isFirstLayer(const INT_OBJECT* object) const;
    int layerCount() const;
    void pressAt(QMouseEvent* event, bool again);
    void selectBand(int from, int to);
    void clearSelectionQuietly();
    // Drag targets.
    QModelIndex dropTargetAt(QPoint at, bool* upper) const;
    void showTarget(const QModelIndex& target, bool upper);
    void restoreImages(const QModelIndex& index);
    void endItemDrag();

    QPointer<QObject> frame_;
    COpListDlg* palette_ = nullptr;
    // The tree's items (the objects' handles are answered only for them).
    ItemSet live_;
    // True while every item goes at once (the set is already empty).
    bool clearing_ = false;
    QStandardItem* curtain_item_ = nullptr;
    QStandardItem* current_layer_item_ = nullptr;
    bool curtain_lock_ = false;
    int scheme_bar_ = 0;
    QColor frozen_colour_{193, 193, 193};
    std::vector<QPixmap> bars_;
    std::vector<QPixmap> locks_;

    // The last item itemOf answered (forgotten when items go).
    mutable const INT_OBJECT* last_object_ = nullptr;
    mutable QStandardItem* last_item_ = nullptr;
    bool bulk_ = false;
    std::vector<QStandardItem*> held_;
    std::vector<QStandardItem*> held_reveals_;
    std::vector<QStandardItem*> held_marks_;

    int mode_ = 0;
    // Rubber band.
    QPoint band_anchor_;
    QRect band_;
    int band_anchor_row_ = -1;
    int last_clicked_row_ = -1;
    // Skip toggle.
    QPersistentModelIndex toggle_index_;
    int toggle_pending_ = 0;
    bool toggle_armed_ = false;
    // Item drag.
    QPersistentModelIndex pressed_icon_;
    QPersistentModelIndex dragged_;
    QPersistentModelIndex target_;
    bool target_upper_ = false;
    // Curtain drag.
    int curtain_bar_y_ = -1;
};

}  // namespace app::lenses
