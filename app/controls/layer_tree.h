// CLayerTree: the tree control of the picture's objects (lenses, graphics,
// operations, groups and operation layers), as the Operation List shows it,
// with two behaviours that read the engine's state. Everything else is a
// plain QTreeView over a QStandardItemModel.
//
// Protocol:
//  1. Items. Each item may carry an engine object (ROLE_OBJECT, set with
//     setItemObject: kept as an INT_OBJECT_REF, so a deleted object reads
//     null), an index into the tree's image list (ROLE_IMAGE: its normal
//     icon), an index of its image while selected (ROLE_SELECTED_IMAGE:
//     none, the normal one) and item state bits (ROLE_STATE). An item is
//     "marked" (drawn dimmed) when bit ITEM_STATE_MARKED (0x100) is set on
//     it or on one of its ancestors.
//  2. Image list. setImageList gives the tree's normal images; the last four
//     (N images in all) are the state icons:
//       N - 4  enabled object, not current or marked
//       N - 2  enabled object, current and unmarked
//       N - 3  disabled object, not current or marked
//       N - 1  disabled object, current and unmarked
//     "Current" holds for every object but an operation layer; an operation
//     layer is current when it is the current picture's current operation
//     layer. Disabled: INT_OBJECT::isDisabled.
//  3. Item drawing (CLayerTreeDelegate): after the background, the normal
//     icon and the text, an item whose object is valid draws its state icon
//     at x = the item's right edge - 40, y = the item's top, untinted by
//     the selection. An
//     operation layer that is the first entry of the current picture's
//     current operation-layer list draws none. Without a current picture (or
//     without a session) no state icon is drawn; with fewer than four images
//     neither.
//  4. Delayed label editing. A click on the label of the item that already
//     has the focus arms the label-editing timer (the double-click interval)
//     for that item; a double click or a click elsewhere disarms it. When
//     the timer fires (labelEditTimerFired): the timer is stopped and
//     forgotten; when the armed item is still the focused one, the label is
//     edited while the session has a current picture. Without a current
//     picture nothing is edited.
//
// GUI thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdint>
#include <vector>

class INT_OBJECT;
class INT_OBJECT_REF;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class SESSION;

namespace app::controls {

// Item data roles of the tree's model.
inline constexpr int ROLE_OBJECT = Qt::UserRole + 40;  // the engine object (see objectOf)
inline constexpr int ROLE_IMAGE = Qt::UserRole + 41;   // int: normal image, index into the image list
inline constexpr int ROLE_STATE = Qt::UserRole + 42;   // uint: item state bits
inline constexpr int ROLE_SELECTED_IMAGE = Qt::UserRole + 43;  // int: image while selected
// The item state bit that marks an item and its descendants.
inline constexpr std::uint32_t ITEM_STATE_MARKED = 0x100;
// The state icon's distance from the item's right edge.
inline constexpr int STATE_ICON_RIGHT_INSET = 40;

class CLayerTree;

// Draws the normal icon from the tree's image list and the state icon of
// rule 3.
class CLayerTreeDelegate : public QStyledItemDelegate {
public:
    explicit CLayerTreeDelegate(CLayerTree* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CLayerTree* tree_;
};

class CLayerTree : public QTreeView {
public:
    // A tree on its own QStandardItemModel; session may be null (no state
    // icons, no editing).
    explicit CLayerTree(SESSION* session, QWidget* parent = nullptr);
    ~CLayerTree() override;

    SESSION* session() const { return session_; }
    void setSession(SESSION* session) { session_ = session; }
    QStandardItemModel* treeModel() const { return model_; }

    // The normal image list (rule 2); all images should share one size.
    void setImageList(std::vector<QPixmap> images);
    const std::vector<QPixmap>& imageList() const { return images_; }

    // A new item with text, normal image (-1: none) and object (may be null)
    // appended under parent (null: at the top level).
    QStandardItem* addItem(QStandardItem* parent, const QString& text, int image, INT_OBJECT* object);
    // The object of an item (rule 1); null when none or when it is gone.
    static void setItemObject(QStandardItem* item, INT_OBJECT* object);
    static INT_OBJECT* objectOf(const QModelIndex& index);
    // The ROLE_OBJECT value of an object (invalid for null), and back.
    static QVariant objectValue(INT_OBJECT* object);
    static QVariant objectValue(const INT_OBJECT_REF& object);
    static INT_OBJECT* objectOfValue(const QVariant& value);
    // Item state bits (rule 1).
    static void setItemState(QStandardItem* item, std::uint32_t state);
    static std::uint32_t itemState(const QModelIndex& index);
    // True when the item or an ancestor carries ITEM_STATE_MARKED.
    static bool isMarked(const QModelIndex& index);

    // The image-list index of the state icon the item draws (rule 3); -1
    // when it draws none.
    virtual int stateImageOf(const QModelIndex& index) const;

    // Rule 4: true while the label-editing timer is armed; the item it is
    // armed for (invalid when none).
    bool labelEditPending() const;
    QModelIndex labelEditItem() const { return edit_item_; }
    // What the timer does when it fires (rule 4), callable directly.
    void labelEditTimerFired();
    // True while a label is being edited.
    bool isEditingLabel() const { return state() == QAbstractItemView::EditingState; }
    // Ends a label edit, the text typed so far discarded, and forgets an
    // armed one.
    void cancelLabelEdit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Forgets an armed label edit.
    void disarmLabelEdit();

private:

    SESSION* session_;
    QStandardItemModel* model_;
    CLayerTreeDelegate* delegate_;
    QTimer* edit_timer_;
    QPersistentModelIndex edit_item_;
    std::vector<QPixmap> images_;
};

}  // namespace app::controls
