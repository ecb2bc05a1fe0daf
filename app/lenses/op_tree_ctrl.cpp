// COpTreeCtrl: rows, curtain, painting and gestures.
#include "app/lenses/op_tree_ctrl.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>

#include "app/lenses/lens_editor.h"
#include "app/lenses/op_list_dlg.h"
#include "app/lenses/op_list_resources.h"
#include "app/shell/message_services.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/model/graphics/int_object.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/model/session/session_messages.h"
#include "platform/ui/control_drag.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

constexpr int ICON_ROOM = OP_ICON_SIZE + 6;  // the decoration and its margins
// Both sides of the rubber band must exceed this, otherwise the release counts as a plain click.
// QRect counts both corners, so a press without movement already has width 1.
constexpr int BAND_SLACK = 2;
// Height in pixels of the bar that follows the mouse during a curtain drag; curtainDragMove also
// subtracts it so that the whole bar stays inside the viewport.
constexpr int CURTAIN_DRAG_BAR = 6;

// Answers null for a missing picture or root; layers starts as null, so a root that sets nothing
// gives null too. Callers have to test the result.
OP_LAYER_LIST* layerListOf(PICTURE* picture) {
    if (!picture) return nullptr;
    PICTURE_ROOT* root = picture->viewPictureRoot();
    if (!root) return nullptr;
    OP_LAYER_LIST* layers = nullptr;
    root->viewCurrentOpLayerList(&layers);
    return layers;
}

}  // namespace

// An item of the tree: the label, the object, its images and its state
// bits are kept as members rather than as item data (the colours stay the
// base's), so an item is made whole in one step and a shared label stays
// shared. When it goes, its object (if still alive and still pointing at
// it) forgets its handle and the tree forgets the item.
class COpTreeCtrl::Item : public QStandardItem {
public:
    // The object is kept in two forms: ref_ is asked for the living object, while raw_ and
    // generation_ together record which object the item was made for. The constructor does not set
    // the object's own handle; insertItem does.
    Item(COpTreeCtrl* owner, INT_OBJECT* object, const QString& label, int image, int selected)
        : owner_(owner),
          label_(label),
          ref_(object),
          raw_(object),
          generation_(object ? object->viewGeneration() : 0),
          image_(image),
          selected_(selected) {}
    ~Item() override {
        // The handle is compared first because the object may have been inserted again since, and
        // then points at a newer item that must keep it.
        if (INT_OBJECT* object = ref_.getLiving(); object && object->op_list_item == this)
            object->op_list_item = nullptr;
        // While clearing_ is set the owner has already emptied its set in one sweep, so an erase
        // for each item would be wasted work.
        if (owner_ && !owner_->clearing_) owner_->itemGone(this);
    }
    // True when the item was made for this living object.
    bool holds(const INT_OBJECT* object) const { return raw_ == object && generation_ == object->viewGeneration(); }

    QVariant data(int role) const override {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: return label_;
            case app::controls::ROLE_OBJECT:
                // An item without an object answers an invalid value, the same way as an image of
                // -1 below.
                return raw_ ? app::controls::CLayerTree::objectValue(ref_) : QVariant();
            case app::controls::ROLE_IMAGE: return image_ >= 0 ? QVariant(image_) : QVariant();
            case ROLE_SELECTED_IMAGE: return selected_ >= 0 ? QVariant(selected_) : QVariant();
            case app::controls::ROLE_STATE: return QVariant(static_cast<uint>(state_));
            default: return QStandardItem::data(role);
        }
    }
    // The roles kept as members have to announce their change themselves through emitDataChanged
    // at the end. The default branch returns early because QStandardItem::setData does its own
    // notification.
    void setData(const QVariant& value, int role) override {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::EditRole: label_ = value.toString(); break;
            case app::controls::ROLE_OBJECT: {
                INT_OBJECT* object = app::controls::CLayerTree::objectOfValue(value);
                // All three members change together, since holds() compares raw_ and generation_
                // while data() hands out ref_. Changing only one would make itemOf reject the item
                // or name the wrong object.
                ref_ = INT_OBJECT_REF(object);
                raw_ = object;
                generation_ = object ? object->viewGeneration() : 0;
                break;
            }
            case app::controls::ROLE_IMAGE: image_ = value.isValid() ? value.toInt() : -1; break;
            case ROLE_SELECTED_IMAGE: selected_ = value.isValid() ? value.toInt() : -1; break;
            case app::controls::ROLE_STATE: state_ = value.toUInt(); break;
            default: QStandardItem::setData(value, role); return;
        }
        emitDataChanged();
    }

private:
    COpTreeCtrl* owner_;
    QString label_;
    INT_OBJECT_REF ref_;
    // Only compared and tested for null, not dereferenced, so it may outlive its object.
    const INT_OBJECT* raw_;
    // Tells apart two objects that used the same address one after the other: raw_ would match for
    // both, the generation does not.
    std::uint64_t generation_;
    int image_ = -1;
    int selected_ = -1;
    std::uint32_t state_ = 0;
};

// ----- The item set

namespace {

// Marks a slot whose item was erased (probes go on past it).
const char ITEM_SET_TOMBSTONE = 0;

}  // namespace

// The final mask works as a modulus only because the table size is a power of two, which grow()
// ensures. The table must not be empty here: contains and erase test for that, and insert grows
// first.
std::size_t COpTreeCtrl::ItemSet::slotOf(const void* item) const {
    // Items are heap blocks: the low bits carry nothing.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item) >> 4);
    // The product spreads neighbouring blocks over the table; the shift drops its low 20 bits,
    // which depend only on the low bits of the address.
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
}

// Compares addresses without touching the item, so a stale pointer may be asked about. The probe
// steps to the next slot until it finds the item or a null slot; it ends because insert keeps at
// least half the slots null.
bool COpTreeCtrl::ItemSet::contains(const void* item) const {
    if (!item || slots_.empty()) return false;
    for (std::size_t at = slotOf(item);; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at] == item) return true;
        if (!slots_[at]) return false;
    }
}

void COpTreeCtrl::ItemSet::insert(const void* item) {
    if (!item) return;
    // used_ counts members and tombstones, as both lengthen probes. With 64 slots and 32 used, the
    // next insert gives 33 * 2 = 66 > 64 and the table is rebuilt first.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t at = slotOf(item);
    // The table size stands for "no tombstone met yet", as it is no valid slot number.
    std::size_t free_at = slots_.size();
    for (;; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at] == item) return;
        if (!slots_[at]) break;
        // The first tombstone is remembered but not filled at once: the item may still sit further
        // along, and filling early would store it twice.
        if (slots_[at] == &ITEM_SET_TOMBSTONE && free_at == slots_.size()) free_at = at;
    }
    // Only taking a null slot raises used_; a reused tombstone was counted already.
    if (free_at == slots_.size()) {
        free_at = at;
        ++used_;
    }
    slots_[free_at] = item;
    ++size_;
}

void COpTreeCtrl::ItemSet::erase(const void* item) {
    if (!item || slots_.empty()) return;
    for (std::size_t at = slotOf(item);; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at] == item) {
            // A null here would end the probe too early for items that were placed beyond this
            // slot. used_ stays as it is, because the tombstone still occupies the slot.
            slots_[at] = &ITEM_SET_TOMBSTONE;
            --size_;
            return;
        }
        if (!slots_[at]) return;
    }
}

// Keeps the capacity, so a tree that is filled again does not have to grow step by step.
void COpTreeCtrl::ItemSet::clear() {
    std::fill(slots_.begin(), slots_.end(), nullptr);
    size_ = 0;
    used_ = 0;
}

void COpTreeCtrl::ItemSet::grow() {
    // Room for twice the members (tombstones dropped).
    std::size_t capacity = 64;
    while (capacity < (size_ + 1) * 4) capacity *= 2;
    // The new table is swapped in and the counts zeroed before the items go back through insert().
    // The capacity is at least four times the member count, so these inserts do not grow again.
    // With 10 members and many tombstones it stays at 64; with 32 members it becomes 256.
    std::vector<const void*> old(capacity, nullptr);
    old.swap(slots_);
    size_ = 0;
    used_ = 0;
    for (const void* item : old)
        if (item && item != &ITEM_SET_TOMBSTONE) insert(item);
}

// Called from the item's destructor, so the pointer serves only for comparison. Every pointer the
// tree keeps for quick access is dropped here, or a later call would use a deleted item.
void COpTreeCtrl::itemGone(const QStandardItem* item) {
    live_.erase(item);
    if (last_item_ == item) {
        last_object_ = nullptr;
        last_item_ = nullptr;
    }
    if (curtain_item_ == item) curtain_item_ = nullptr;
    if (current_layer_item_ == item) current_layer_item_ = nullptr;
}

COpTreeCtrl::COpTreeCtrl(SESSION* session, QWidget* parent) : CLayerTree(session, parent) {
    // rowIndexOf and indexAtRow divide and multiply by one row height, so rows of different
    // heights would break the row numbers that curtain, band and drag rely on.
    setUniformRowHeights(true);
    // The drags add and subtract a row height in pixels on the scroll bar; with scrolling by item
    // the same step would jump that many rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(OP_ICON_SIZE, OP_ICON_SIZE));
    setDragEnabled(true);
    setAcceptDrops(true);
    // showTarget marks the drop place by changing the target row's icon instead.
    setDropIndicatorShown(false);
    // mouseDoubleClickEvent decides which rows a double click opens or closes.
    setExpandsOnDoubleClick(false);
    setRootIsDecorated(true);
    setImageList(drawOpIcons());
    bars_ = drawCurtainBars();
    locks_ = drawLocks();
}

COpTreeCtrl::~COpTreeCtrl() {
    // The items go while the tree that counts them still stands.
    for (QStandardItem* item : held_) delete item;
    held_.clear();
    // The items left in the model go now, with the flag set. If they outlived this destructor,
    // their own destructors would read clearing_ and live_ through owner_ after those members were
    // gone.
    clearing_ = true;
    live_.clear();
    treeModel()->clear();
}

PICTURE* COpTreeCtrl::currentPicture() const {
    PICTURE* picture = nullptr;
    if (session()) session()->viewCurrentPicture(&picture);
    return picture;
}

// Answers 0 without a frame, and also when sendMessage is left by an exception, as answer is then
// not assigned. The caller cannot tell these from a handler that answered 0.
std::intptr_t COpTreeCtrl::send(int message, std::intptr_t first, std::intptr_t second) {
    if (!frame_) return 0;
    std::intptr_t answer = 0;
    platform::ui::runAbsorbingUserException(
        [&] { answer = platform::ui::sendMessage(frame_, message, first, second); });
    return answer;
}

// ----- Items

QStandardItem* COpTreeCtrl::insertItem(INT_OBJECT* object, QStandardItem* parent, int row, const QString& label,
                                       int image, int selected_image) {
    auto* item = new Item(this, object, label, image, selected_image);
    live_.insert(item);
    // The newest item takes the handle: an older item for the same object stays in the tree, but
    // itemOf no longer finds it.
    if (object) object->op_list_item = item;
    // Only top-level rows to be appended are held back. Children go straight into their parent
    // item, even when that parent is itself held and not yet in the model.
    if (bulk_ && !parent && row < 0) {
        held_.push_back(item);
        return item;
    }
    QStandardItem* holder = parent ? parent : treeModel()->invisibleRootItem();
    // A negative row or one past the end means append.
    if (row < 0 || row > holder->rowCount()) row = holder->rowCount();
    holder->insertRow(row, item);
    return item;
}

void COpTreeCtrl::deleteItem(QStandardItem* item) {
    // The set is asked before the item is touched, so a handle left from a deleted item does
    // nothing.
    if (!item || !live_.contains(item)) return;
    // Each item of the subtree clears its object's handle as it goes.
    QStandardItem* holder = item->parent() ? item->parent() : treeModel()->invisibleRootItem();
    holder->removeRow(item->row());
}

void COpTreeCtrl::deleteAll() {
    // Held rows go into the model first, so that the clear below deletes them with the rest.
    endBulk();
    // The items skip itemGone during the clear, so the pointers it would have reset are reset here
    // by hand.
    last_object_ = nullptr;
    last_item_ = nullptr;
    curtain_item_ = nullptr;
    current_layer_item_ = nullptr;
    // The set is emptied in one sweep; the items clear their objects'
    // handles as the model lets them go.
    live_.clear();
    clearing_ = true;
    treeModel()->clear();
    clearing_ = false;
}

// The object's handle is untyped and may be stale, so it counts only if live_ knows the item and
// the item was made for this very object. That order matters: holds() reads the item and may run
// only once live_ has confirmed that it exists.
QStandardItem* COpTreeCtrl::itemOf(const INT_OBJECT* object) const {
    if (!object || !object->isValid()) return nullptr;
    auto* item = static_cast<QStandardItem*>(object->op_list_item);
    // Repeated questions about one object skip the hash lookup. The remembered pair can be relied
    // on because itemGone and deleteAll reset it when the item goes.
    if (item && object == last_object_ && item == last_item_) return item;
    if (!item || !live_.contains(item) || !static_cast<const Item*>(item)->holds(object)) return nullptr;
    last_object_ = object;
    last_item_ = item;
    return item;
}

INT_OBJECT* COpTreeCtrl::objectOf(const QStandardItem* item) {
    return item ? CLayerTree::objectOf(item->index()) : nullptr;
}

// Each setData announces a change, so equal values are filtered out first; the drag feedback calls
// this on every mouse move.
void COpTreeCtrl::setImages(QStandardItem* item, int image, int selected_image) {
    if (!item) return;
    if (imageOf(item) != image) item->setData(image, app::controls::ROLE_IMAGE);
    if (selectedImageOf(item) != selected_image) item->setData(selected_image, ROLE_SELECTED_IMAGE);
}

int COpTreeCtrl::imageOf(const QStandardItem* item) {
    const QVariant image = item ? item->data(app::controls::ROLE_IMAGE) : QVariant();
    // An item with image -1 answers an invalid value, which becomes -1 again here, so the
    // comparison in setImages also works for "no image".
    return image.isValid() ? image.toInt() : -1;
}

int COpTreeCtrl::selectedImageOf(const QStandardItem* item) {
    const QVariant image = item ? item->data(ROLE_SELECTED_IMAGE) : QVariant();
    return image.isValid() ? image.toInt() : -1;
}

void COpTreeCtrl::setDimmed(QStandardItem* item, bool dimmed) {
    if (!item) return;
    const std::uint32_t state = itemState(item->index());
    const std::uint32_t next = dimmed ? (state | ITEM_STATE_DIMMED) : (state & ~ITEM_STATE_DIMMED);
    if (next != state || !item->data(app::controls::ROLE_STATE).isValid()) setItemState(item, next);
    // The grey text lives in the base item's foreground role. Undimming writes an invalid value
    // there, so the view goes back to its normal text colour instead of a fixed one.
    if (dimmed)
        item->setForeground(QColor(128, 128, 128));
    else if (item->data(Qt::ForegroundRole).isValid())
        item->setData(QVariant(), Qt::ForegroundRole);
}

bool COpTreeCtrl::isDimmed(const QModelIndex& index) const { return isMarked(index); }

void COpTreeCtrl::reveal(QStandardItem* item) {
    if (!item) return;
    // A held item has no index in the model yet, so the request waits for endBulk.
    if (bulk_) {
        held_reveals_.push_back(item);
        return;
    }
    // Opens the ancestors only; the item itself keeps its open or closed state.
    for (QStandardItem* at = item->parent(); at; at = at->parent()) expand(at->index());
}

void COpTreeCtrl::markSelected(QStandardItem* item) {
    if (!item) return;
    if (bulk_) {
        held_marks_.push_back(item);
        return;
    }
    // With the signals blocked, a selection set by the program does not come back as if the user
    // had made it.
    const QSignalBlocker quiet(selectionModel());
    selectionModel()->select(item->index(), QItemSelectionModel::Select);
    // NoUpdate moves the current row without touching the selection: after three calls all three
    // items are selected and the last is current.
    selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::NoUpdate);
}

void COpTreeCtrl::beginBulk() { bulk_ = true; }

void COpTreeCtrl::endBulk() {
    if (!bulk_) return;
    // Cleared before the replay below, otherwise reveal and markSelected would queue their items
    // again.
    bulk_ = false;
    // One by one: a row inserted alone gives its whole subtree the model
    // (a list of rows at once would leave their children without it).
    std::vector<QStandardItem*> held;
    held.swap(held_);
    for (QStandardItem* item : held) treeModel()->invisibleRootItem()->appendRow(item);
    std::vector<QStandardItem*> reveals, marks;
    reveals.swap(held_reveals_);
    marks.swap(held_marks_);
    // Opening and selecting need valid indexes, so both wait until all rows are in the model.
    for (QStandardItem* item : reveals) reveal(item);
    for (QStandardItem* item : marks) markSelected(item);
}

// Numbers held rows as if they were already appended: with 3 rows in the model, row 4 is held_[1].
// The number stays right after endBulk, which appends them in this order.
QStandardItem* COpTreeCtrl::topItem(int row) const {
    const int in_model = treeModel()->rowCount();
    if (row < 0) return nullptr;
    if (row < in_model) return treeModel()->item(row);
    const std::size_t held = static_cast<std::size_t>(row - in_model);
    return held < held_.size() ? held_[held] : nullptr;
}

// ----- Rows

int COpTreeCtrl::rowHeightPixels() const {
    const QModelIndex first = treeModel()->index(0, 0);
    // An empty tree has height 0, which the callers test before they divide by it.
    if (!first.isValid()) return 0;
    const int height = rowHeight(first);
    // rowHeight gives 0 for a row that is not laid out yet; the size hint stands in until then.
    return height > 0 ? height : sizeHintForRow(0);
}

int COpTreeCtrl::visibleRowCount() const {
    int count = 0;
    // Counts rows scrolled out of sight too, but not children of closed rows. It walks the whole
    // list, so the cost grows with the number of open rows.
    for (QModelIndex at = treeModel()->index(0, 0); at.isValid(); at = indexBelow(at)) ++count;
    return count;
}

// The row number is independent of scrolling: with rows of 20 pixels, an offset of 50 and a top of
// 30, it is (30 + 50) / 20 = 4. A row inside a closed parent has no rectangle and gives -1.
int COpTreeCtrl::rowIndexOf(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const QRect rect = visualRect(index);
    const int height = rowHeightPixels();
    if (!rect.isValid() || height <= 0) return -1;
    return (rect.top() + verticalOffset()) / height;
}

QModelIndex COpTreeCtrl::indexAtRow(int row) const {
    const int height = rowHeightPixels();
    if (row < 0 || height <= 0) return {};
    // Probes the middle of the row: for row 4, height 20 and offset 50 that is y = 80 - 50 + 10 =
    // 40.
    const QModelIndex at = indexAt(QPoint(1, row * height - verticalOffset() + height / 2));
    // Asking for the number back rejects a row past the end, where indexAt finds nothing and
    // rowIndexOf answers -1.
    return rowIndexOf(at) == row ? at : QModelIndex();
}

int COpTreeCtrl::lastVisibleRowOf(const QStandardItem* item) const {
    // Finds the row where the item's open block ends: an open lens at row 3 with two closed
    // children gives 5, a closed one gives 3.
    if (!item || !live_.contains(item)) return -1;
    QModelIndex at = item->index();
    // Within a collapsed ancestor: the ancestor's row stands for it.
    for (QModelIndex up = at.parent(); up.isValid(); up = up.parent())
        if (!isExpanded(up)) at = up;
    while (isExpanded(at) && treeModel()->rowCount(at) > 0) at = treeModel()->index(treeModel()->rowCount(at) - 1, 0, at);
    return rowIndexOf(at);
}

// 0 is a layer, 1 a lens, 2 anything else, 3 no valid object. Kind 2 covers both operations and
// graphics; callers tell them apart by the parent, which is a lens (kind 1) for an operation.
int COpTreeCtrl::kindOf(const INT_OBJECT* object) {
    if (!object || !object->isValid()) return 3;
    if (object->isOpLayer()) return 0;
    if (object->isLens()) return 1;
    return 2;
}

// ----- Curtain and current layer

void COpTreeCtrl::setCurtainItem(QStandardItem* item) {
    // An item the tree does not know removes the curtain instead of leaving a pointer that
    // itemGone would not reset.
    curtain_item_ = item && live_.contains(item) ? item : nullptr;
    viewport()->update();
}

void COpTreeCtrl::setCurrentLayerItem(QStandardItem* item) {
    current_layer_item_ = item && live_.contains(item) ? item : nullptr;
    viewport()->update();
}

void COpTreeCtrl::setCurtainLocked(bool locked) {
    curtain_lock_ = locked;
    viewport()->update();
}

// The curtain's own row counts as frozen: with the curtain on row 2, rows 0 to 2 are frozen.
// Without a curtain, or for row -1, nothing is.
bool COpTreeCtrl::isFrozen(int row) const {
    const int curtain = curtainIndex();
    return curtain >= 0 && row >= 0 && row <= curtain;
}

void COpTreeCtrl::setScheme(int bar, QColor frozen) {
    // drawRow uses this as an index into bars_, so a number out of range is pulled to 0 or 3.
    scheme_bar_ = std::clamp(bar, 0, 3);
    frozen_colour_ = frozen;
    viewport()->update();
}

QRect COpTreeCtrl::lockRect() const {
    const QModelIndex at = indexAtRow(curtainIndex());
    if (!at.isValid()) return {};
    const QRect row = visualRect(at);
    // Must match the place where drawRow paints the lock, 13 pixels in and 17 above the row's
    // bottom, or clicks would miss the picture.
    return QRect(13, row.top() + row.height() - 17, LOCK_SIZE, LOCK_SIZE);
}

bool COpTreeCtrl::isFirstLayer(const INT_OBJECT* object) const {
    OP_LAYER_LIST* layers = layerListOf(currentPicture());
    if (!layers || layers->viewCount() <= 0) return false;
    PERS_OBJECT* first = nullptr;
    layers->viewAt(0, &first);
    return first == object;
}

int COpTreeCtrl::layerCount() const {
    OP_LAYER_LIST* layers = layerListOf(currentPicture());
    return layers ? layers->viewCount() : 0;
}

int COpTreeCtrl::stateImageOf(const QModelIndex& index) const {
    const int count = static_cast<int>(imageList().size());
    // While the toggle is held down the row previews the state that release would set: the last
    // image for 1, the one before it for 0. The object itself is unchanged until then.
    if (mode_ == 3 && toggle_armed_ && QPersistentModelIndex(index) == toggle_index_ && count >= 4)
        return toggle_pending_ ? count - 1 : count - 2;
    return CLayerTree::stateImageOf(index);
}

// ----- Hit tests

bool COpTreeCtrl::onExpandButton(const QModelIndex& index, QPoint at) const {
    if (!treeModel()->hasChildren(index)) return false;
    const QRect rect = visualRect(index);
    // The sign sits in the one indentation step left of the row's rectangle: with a left edge of
    // 40 and an indentation of 20, x from 20 to 39 hits it.
    return at.x() < rect.left() && at.x() >= rect.left() - indentation();
}

bool COpTreeCtrl::onIcon(const QModelIndex& index, QPoint at) const {
    const QRect rect = visualRect(index);
    return at.x() >= rect.left() && at.x() < rect.left() + ICON_ROOM;
}

bool COpTreeCtrl::onIconOrLabel(const QModelIndex& index, QPoint at) const {
    // The toggle column wins where a long label runs under it.
    if (inToggleColumn(at)) return false;
    const QRect rect = visualRect(index);
    const int label = fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // Only the measured text plus a small margin counts, so a press to the right of a short label
    // is treated as empty space and can start a rubber band.
    return at.x() >= rect.left() && at.x() < rect.left() + ICON_ROOM + label + 6;
}

bool COpTreeCtrl::inToggleColumn(QPoint at) const {
    return at.x() >= viewport()->width() - TOGGLE_COLUMN && at.x() < viewport()->width();
}

// A layer may be toggled only when it is the picture's current layer and not the first one; any
// other valid object may be toggled unless its row is dimmed.
bool COpTreeCtrl::toggleAllowed(const QModelIndex& index) const {
    if (!index.isValid() || isDimmed(index)) return false;
    INT_OBJECT* object = objectOf(index);
    if (!object || !object->isValid()) return false;
    if (object->isOpLayer()) {
        PICTURE* picture = currentPicture();
        return picture && picture->viewCurrentOpLayer() == object && !isFirstLayer(object);
    }
    return true;
}

// ----- Gestures

void COpTreeCtrl::clearSelectionQuietly() {
    const QSignalBlocker quiet(selectionModel());
    selectionModel()->clear();
    // The blocked signals keep the view from learning of the change, so it has to be told to
    // repaint.
    viewport()->update();
}

void COpTreeCtrl::mousePressEvent(QMouseEvent* event) {
    if (isEditingLabel()) {
        // The editor is found through the current row, which the gesture may change, so its text
        // is committed before the press acts.
        if (QWidget* editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    if (event->button() != Qt::LeftButton) {
        CLayerTree::mousePressEvent(event);
        return;
    }
    pressAt(event, false);
}

// The first matching test decides what a press starts: expand sign, lock, curtain, frozen row,
// icon or label, toggle, then empty space. again is true when a double click replays the press;
// the base class then does not get it, as the event is not a normal press.
void COpTreeCtrl::pressAt(QMouseEvent* event, bool again) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // Without a fresh press on an icon startDrag does nothing, so a leftover from an earlier press
    // must not stay.
    pressed_icon_ = QPersistentModelIndex();
    if (index.isValid() && onExpandButton(index, at)) {
        if (!again) CLayerTree::mousePressEvent(event);
        return;
    }
    const int row = index.isValid() ? rowIndexOf(index) : -1;
    const int curtain = curtainIndex();
    // The lock lies on the curtain's row and so has to be tested first, or a click on it would
    // start a curtain drag.
    if (curtain >= 0 && lockRect().contains(at)) {
        setCurtainLocked(!curtain_lock_);
        return;
    }
    if (curtain >= 0 && row == curtain) {
        beginCurtainDrag();
        return;
    }
    if (isFrozen(row)) return;
    if (index.isValid() && onIconOrLabel(index, at)) {
        // Shift extends from the last clicked row through selectBand, so the same rules about
        // mixed kinds apply as for the rubber band.
        if ((event->modifiers() & Qt::ShiftModifier) && last_clicked_row_ >= 0) {
            selectBand(last_clicked_row_, row);
            return;
        }
        // Only the icon arms a drag; a press on the label selects without one.
        if (onIcon(index, at)) pressed_icon_ = QPersistentModelIndex(index);
        last_clicked_row_ = row;
        if (!again) CLayerTree::mousePressEvent(event);
        return;
    }
    if (index.isValid() && inToggleColumn(at) && toggleAllowed(index)) {
        INT_OBJECT* object = objectOf(index);
        toggle_index_ = QPersistentModelIndex(index);
        // Holds the state to be set, not the present one: 0 for a disabled object, 1 for an
        // enabled one.
        toggle_pending_ = object->isDisabled() ? 0 : 1;
        toggle_armed_ = true;
        mode_ = 3;
        viewport()->repaint();
        return;
    }
    // Empty space: the selection goes, the rows show the picture's
    // selection and a rubber band starts.
    disarmLabelEdit();
    clearSelectionQuietly();
    platform::ui::runAbsorbingUserException([] {
        CLensEditor::instance().SyncPropertyRows();
        endCommandIfEngineFailed();
    });
    // A Shift click after this extends from the top row; selectBand moves the start below the
    // curtain if there is one.
    last_clicked_row_ = 0;
    send(MSG_TREE_CLEARED, 0, 0);
    mode_ = 2;
    band_anchor_ = at;
    band_ = QRect(at, at);
    // A press below the last row counts as the last row. In an empty tree this is -1, and
    // selectBand then just clears.
    band_anchor_row_ = row >= 0 ? row : visibleRowCount() - 1;
}

void COpTreeCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // mode_ names the gesture in progress: 0 none, 1 item drag, 2 rubber band, 3 toggle held, 4
    // curtain drag. Modes 0 and 1 fall through to the base class.
    switch (mode_) {
        case 2: {
            band_ = QRect(band_anchor_, at).normalized();
            const int height = rowHeightPixels();
            // Each move outside the viewport scrolls by one row. The selection is not disturbed,
            // because its start was stored as a row number at the press.
            if (at.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - height);
            if (at.y() >= viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + height);
            viewport()->update();
            return;
        }
        case 3: {
            const QModelIndex index = indexAt(at);
            // Leaving the toggle cancels its preview and coming back restores it, so only a
            // release on the same toggle takes effect.
            const bool armed = index.isValid() && QPersistentModelIndex(index) == toggle_index_ && inToggleColumn(at);
            if (armed != toggle_armed_) {
                toggle_armed_ = armed;
                viewport()->repaint();
            }
            return;
        }
        case 4:
            curtainDragMove(at);
            return;
        default:
            CLayerTree::mouseMoveEvent(event);
            return;
    }
}

void COpTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    switch (mode_) {
        case 2: {
            // The mode ends before anything is sent, so a handler that repaints or refills the
            // tree finds no gesture in progress.
            mode_ = 0;
            viewport()->update();
            const QRect band = QRect(band_anchor_, at).normalized();
            // One thin side is enough: a band 200 wide and 2 high clears the selection instead of
            // selecting rows.
            if (band.width() <= BAND_SLACK || band.height() <= BAND_SLACK) {
                clearSelectionQuietly();
                send(MSG_TREE_CLEARED, 0, 0);
                return;
            }
            const QModelIndex end = indexAt(at);
            const int end_row = end.isValid() ? rowIndexOf(end) : visibleRowCount() - 1;
            selectBand(band_anchor_row_, end_row);
            return;
        }
        case 3: {
            mode_ = 0;
            // The gesture's state is copied and reset before the repaint, so the row shows its
            // real state again while the message is handled.
            const bool armed = toggle_armed_;
            const QPersistentModelIndex index = toggle_index_;
            toggle_armed_ = false;
            toggle_index_ = QPersistentModelIndex();
            viewport()->repaint();
            if (armed && index.isValid()) send(MSG_TREE_SKIP, reinterpret_cast<std::intptr_t>(objectOf(index)), toggle_pending_);
            return;
        }
        case 4:
            curtainDragEnd(at);
            return;
        default:
            CLayerTree::mouseReleaseEvent(event);
            return;
    }
}

void COpTreeCtrl::selectBand(int from, int to) {
    int upper = std::min(from, to);
    const int lower = std::max(from, to);
    // Frozen rows cannot be selected: a band over rows 1 to 6 with the curtain on row 2 starts at
    // row 3. A band wholly within the frozen rows ends up with upper above lower and clears the
    // selection.
    upper = std::max(upper, curtainIndex() + 1);
    if (upper > lower || upper < 0) {
        clearSelectionQuietly();
        send(MSG_TREE_CLEARED, 0, 0);
        return;
    }
    // A band that begins or ends on a dimmed row leaves the present selection as it was.
    if (isDimmed(indexAtRow(upper)) || isDimmed(indexAtRow(lower))) return;
    while (upper <= lower && kindOf(objectOf(indexAtRow(upper))) == 0) ++upper;
    if (upper > lower) return;
    const QModelIndex first = indexAtRow(upper);
    const int first_kind = kindOf(objectOf(first));
    const QModelIndex first_parent = first.parent();
    const int parent_kind = first_parent.isValid() ? kindOf(objectOf(first_parent)) : 0;
    QItemSelection chosen;
    for (int row = upper; row <= lower; ++row) {
        const QModelIndex at = indexAtRow(row);
        const int kind = kindOf(objectOf(at));
        const int at_parent_kind = at.parent().isValid() ? kindOf(objectOf(at.parent())) : 0;
        // The first row that is not a layer decides what may be selected, so the result does not
        // mix lenses, operations and graphics. With lenses on rows 3 and 6 and operations on 4 and
        // 5, a band from 3 to 6 takes 3 and 6.
        if (first_kind == 1) {
            if (kind == 0) break;
            if (kind == 1) chosen.select(at, at);
        } else if (parent_kind == 1) {
            // Operations are taken only from the first one's lens: in the same example a band from
            // 4 to 6 takes 4 and 5 and stops at the next lens.
            if (kind != 2 || at.parent() != first_parent) break;
            chosen.select(at, at);
        } else {
            if (kind == 0) break;
            // A band begun on a graphic passes over lenses and their operations, but ends at the
            // next layer.
            if (kind == 1 || (kind == 2 && at_parent_kind == 1)) continue;
            chosen.select(at, at);
        }
    }
    {
        // Clearing and moving the current row happen silently, so listeners hear one change, the
        // final selection below, and not an empty one in between.
        const QSignalBlocker quiet(selectionModel());
        selectionModel()->clear();
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    // The lower end becomes the start for the next Shift click, whichever way the band was drawn.
    last_clicked_row_ = lower;
    if (!chosen.isEmpty()) selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    viewport()->update();
}

void COpTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    disarmLabelEdit();
    if (!index.isValid() || isFrozen(rowIndexOf(index)) || inToggleColumn(at)) return;
    // The expand sign opens and closes its row as the view does it (the
    // press has done so already), whatever the row.
    if (onExpandButton(index, at)) {
        CLayerTree::mouseDoubleClickEvent(event);
        return;
    }
    INT_OBJECT* object = objectOf(index);
    const int kind = kindOf(object);
    // A marked lens is edited like an operation: the lens editor opens its
    // properties. A marked layer opens or closes.
    if ((kind == 1 || kind == 2) && object->isListMarked()) {
        send(MSG_TREE_EDIT, reinterpret_cast<std::intptr_t>(object), 0);
    } else if (kind == 0 && object->isListMarked()) {
        setExpanded(index, !isExpanded(index));
    }
    PICTURE* picture = currentPicture();
    SELECTION* selection = picture ? picture->viewSelection() : nullptr;
    // Qt sends a double click in place of the second press, so in this selection mode that press
    // is replayed here.
    if (selection && selection->viewMode() == SELECTION_GROUPS) pressAt(event, true);
}

// ----- Curtain drag

void COpTreeCtrl::beginCurtainDrag() {
    // A locked curtain stays put, and so does one in a picture with more than one layer.
    if (curtain_lock_ || layerCount() > 1) return;
    mode_ = 4;
    // The value -1 keeps paintEvent from drawing a bar until the mouse has moved.
    curtain_bar_y_ = -1;
}

void COpTreeCtrl::curtainDragMove(QPoint at) {
    if (mode_ != 4) return;
    // With a viewport of 200 pixels the bar's top stays within 0 to 194; the inner max covers a
    // viewport lower than the bar itself.
    curtain_bar_y_ = std::clamp(at.y(), 0, std::max(0, viewport()->height() - CURTAIN_DRAG_BAR));
    const int height = rowHeightPixels();
    if (at.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - height);
    if (at.y() >= viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + height);
    viewport()->update();
}

void COpTreeCtrl::curtainDragEnd(QPoint at) {
    if (mode_ != 4) return;
    mode_ = 0;
    curtain_bar_y_ = -1;
    viewport()->update();
    const QModelIndex index = viewport()->rect().contains(at) ? indexAt(at) : QModelIndex();
    const int row = index.isValid() ? rowIndexOf(index) : -1;
    int end = -1;
    // A release on row 0, below the rows or outside the viewport leaves end at -1, which takes the
    // curtain away.
    if (row > 0) {
        INT_OBJECT* object = objectOf(index);
        const int kind = kindOf(object);
        auto* item = treeModel()->itemFromIndex(index);
        // The curtain goes below a whole lens and does not split it from its operations: with an
        // open lens on row 3 and operations on 4 and 5, a release on any of the three puts it on
        // row 5.
        if (kind == 1)
            end = lastVisibleRowOf(item);
        else if (kind == 2 && index.parent().isValid() && kindOf(objectOf(index.parent())) == 1)
            end = lastVisibleRowOf(item->parent());
        else
            end = row;
    }
    const int old = curtainIndex();
    if (end == old) return;
    // Moving the curtain to the very last row is done without a question. Otherwise a refusal
    // leaves the old curtain in place, as nothing has been changed yet.
    if (end != visibleRowCount() - 1) {
        const char* text = platform::ui::findString(end >= old ? STR_FREEZE : STR_UNFREEZE);
        MessageService* messages = session() ? session()->viewMessageService() : nullptr;
        if (messages && !messages->askMessage(text ? text : "")) return;
    }
    // For end = -1 this index is invalid, so the item becomes null and the curtain goes.
    const QModelIndex at_end = indexAtRow(end);
    setCurtainItem(at_end.isValid() ? treeModel()->itemFromIndex(at_end) : nullptr);
    // Read again instead of using end, so the message goes out only if the curtain really moved.
    const int now = curtainIndex();
    if (palette_) palette_->DrawCurtainHeader();
    if (now != old) send(MSG_TREE_CURTAIN, reinterpret_cast<std::intptr_t>(objectOf(curtain_item_)), now > 0 ? 1 : 0);
}

// ----- Item drag

void COpTreeCtrl::startDrag(Qt::DropActions) {
    const QPersistentModelIndex pressed = pressed_icon_;
    // Taken over and reset at once, so one press gives at most one drag.
    pressed_icon_ = QPersistentModelIndex();
    if (!pressed.isValid()) return;
    const int row = rowIndexOf(pressed);
    INT_OBJECT* object = objectOf(pressed);
    // Layers and rows without a valid object cannot be dragged, nor can frozen or dimmed rows.
    if (isFrozen(row) || isDimmed(pressed) || kindOf(object) == 0 || kindOf(object) == 3) return;
    mode_ = 1;
    dragged_ = pressed;
    target_ = QPersistentModelIndex();
    selectionModel()->select(pressed, QItemSelectionModel::Select);
    viewport()->update();
    platform::ui::ControlDragPayload payload;
    payload.controlId = ID_OP_TREE;
    // The item's address serves only as a mark that dragEnterEvent compares to recognise this very
    // drag.
    payload.handle = reinterpret_cast<std::uint64_t>(treeModel()->itemFromIndex(pressed));
    platform::ui::runDrag(viewport(), platform::ui::makeDragData(payload), Qt::MoveAction, Qt::MoveAction);
    // Runs after a drop and after a cancelled drag alike. The drag handlers accept only while
    // mode_ is 1, so this must not come before runDrag has returned.
    endItemDrag();
}

void COpTreeCtrl::endItemDrag() {
    // The drop's handler may have removed rows, so the persistent indexes are tested before use.
    if (target_.isValid()) restoreImages(target_);
    if (dragged_.isValid() && dragged_.parent().isValid()) restoreImages(dragged_.parent());
    target_ = QPersistentModelIndex();
    dragged_ = QPersistentModelIndex();
    mode_ = 0;
    viewport()->update();
}

QModelIndex COpTreeCtrl::dropTargetAt(QPoint at, bool* upper) const {
    const QModelIndex index = indexAt(at);
    if (!index.isValid() || !dragged_.isValid() || QPersistentModelIndex(index) == dragged_) return {};
    const QRect rect = visualRect(index);
    *upper = at.y() <= rect.top() + rect.height() / 2;
    // Nothing can be dropped among the frozen rows.
    if (isFrozen(rowIndexOf(index))) return {};
    INT_OBJECT* dragged = objectOf(dragged_);
    INT_OBJECT* target = objectOf(index);
    const int dragged_parent_kind = dragged_.parent().isValid() ? kindOf(objectOf(dragged_.parent())) : 0;
    const bool dragging_op = kindOf(dragged) == 2 && dragged_parent_kind == 1;
    const int kind = kindOf(target);
    const int parent_kind = index.parent().isValid() ? kindOf(objectOf(index.parent())) : 0;
    if (kind == 3) return {};
    // A lens or graphic may not land on a marked row; an operation may.
    if (target->isListMarked() && !dragging_op) return {};
    if (dragging_op) {
        if (kind == 2 && parent_kind == 1) return index;
        // An operation can go into another lens as a whole, but not onto the lens it already
        // belongs to; there it can only be placed beside a sibling.
        if (kind == 1 && index != dragged_.parent()) return index;
        return {};
    }
    // Lenses and graphics land beside layers, lenses and graphics, but not on an operation inside
    // a lens.
    if (kind == 0 || kind == 1 || (kind == 2 && parent_kind == 0)) return index;
    return {};
}

void COpTreeCtrl::restoreImages(const QModelIndex& index) {
    QStandardItem* item = treeModel()->itemFromIndex(index);
    INT_OBJECT* object = objectOf(item);
    if (!item || !object) return;
    // The drop marks overwrite the row's own images, so the palette sets them anew from the object
    // and its dimmed state.
    if (palette_) palette_->SetObjectEnabledLook(object, !(itemState(index) & ITEM_STATE_DIMMED));
}

void COpTreeCtrl::showTarget(const QModelIndex& target, bool upper) {
    // The old row is restored only when the target changes; within one row just the half can
    // change, and setImages handles that.
    if (QPersistentModelIndex(target) != target_ && target_.isValid()) restoreImages(target_);
    target_ = QPersistentModelIndex(target);
    target_upper_ = upper;
    if (!target.isValid()) return;
    QStandardItem* item = treeModel()->itemFromIndex(target);
    const bool dim = isDimmed(target);
    const int kind = kindOf(objectOf(item));
    const bool dragging_op = dragged_.parent().isValid() && kindOf(objectOf(dragged_.parent())) == 1;
    // Stays -1 when there is no mark to show, and the images are then left alone.
    int image = -1;
    if (kind == 0) {
        // A layer has a mark for its upper half only, so its plain icon has to come back when the
        // mouse moves to the lower half.
        restoreImages(target);
        if (upper) image = ICON_DROP_LAYER;
    } else if (kind == 1) {
        if (dragging_op)
            image = dim ? ICON_DROP_DIM_INTO_LENS : ICON_DROP_INTO_LENS;
        else
            image = dim ? (upper ? ICON_DROP_DIM_LENS_UP : ICON_DROP_DIM_LENS_DOWN)
                        : (upper ? ICON_DROP_LENS_UP : ICON_DROP_LENS_DOWN);
    } else {
        const bool op = target.parent().isValid() && kindOf(objectOf(target.parent())) == 1;
        if (dim)
            image = upper ? ICON_DROP_DIM_OTHER_UP : ICON_DROP_DIM_OTHER_DOWN;
        else if (op)
            image = upper ? ICON_DROP_OP_UP : ICON_DROP_OP_DOWN;
        else
            image = upper ? ICON_DROP_GRAPHIC_UP : ICON_DROP_GRAPHIC_DOWN;
    }
    // Both images get the mark, so it also shows on a selected row.
    if (image >= 0) setImages(item, image, image);
}

void COpTreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
    const auto payload = platform::ui::readDragData(event->mimeData());
    // Accepts only the drag that this tree started itself, not one from another control or another
    // tree.
    const bool ours = mode_ == 1 && payload && payload->controlId == ID_OP_TREE &&
                      payload->handle == reinterpret_cast<std::uint64_t>(treeModel()->itemFromIndex(dragged_));
    platform::ui::answerControlDrag(event, ours);
}

void COpTreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (mode_ != 1) {
        platform::ui::answerControlDrag(event, false);
        return;
    }
    bool upper = false;
    const QModelIndex target = dropTargetAt(event->position().toPoint(), &upper);
    showTarget(target, upper);
    platform::ui::answerControlDrag(event, target.isValid());
}

void COpTreeCtrl::dragLeaveEvent(QDragLeaveEvent*) {
    if (target_.isValid()) restoreImages(target_);
    // dragged_ and mode_ stay, so the drag can come back into the tree.
    target_ = QPersistentModelIndex();
}

void COpTreeCtrl::dropEvent(QDropEvent* event) {
    if (mode_ != 1) {
        platform::ui::answerControlDrag(event, false);
        return;
    }
    bool upper = false;
    const QModelIndex target = dropTargetAt(event->position().toPoint(), &upper);
    platform::ui::answerControlDrag(event, target.isValid());
    if (!target.isValid()) return;
    // Lives on the stack and is passed by address, so the receiver must be done with it, or have
    // copied it, when send returns.
    TreeDrop drop{objectOf(dragged_), objectOf(target), upper ? 1 : 0};
    // The mark is removed before the message, because the handler may move or delete the target's
    // row.
    restoreImages(target);
    target_ = QPersistentModelIndex();
    send(MSG_TREE_DROP, reinterpret_cast<std::intptr_t>(&drop), drop.upper);
}

// ----- Painting

void COpTreeCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = rowIndexOf(index);
    const int curtain = curtainIndex();
    // Spans the full viewport width, so the frozen colour also covers the indentation and the
    // space right of the label.
    const QRect line(0, option.rect.y(), viewport()->width(), option.rect.height());
    // Painted before the base draws the row, so that text and icons lie on top; the strip, bar and
    // lock come afterwards so that the row does not cover them.
    if (curtain >= 0 && row <= curtain) painter->fillRect(line, frozen_colour_);
    CLayerTree::drawRow(painter, option, index);
    const int current = currentLayerIndex();
    if (current >= 0 && row <= current) painter->fillRect(QRect(0, line.y(), 4, line.height()), CURRENT_LAYER_STRIP);
    if (row == curtain) {
        const int bottom = line.y() + line.height();
        painter->drawPixmap(0, bottom - CURTAIN_BAR_HEIGHT, bars_[static_cast<std::size_t>(scheme_bar_)]);
        painter->drawPixmap(13, bottom - 17, locks_[curtain_lock_ ? 1 : 0]);
    }
}

void COpTreeCtrl::paintEvent(QPaintEvent* event) {
    CLayerTree::paintEvent(event);
    // The band or bar is drawn last, over the finished rows. A curtain drag that has not moved yet
    // has nothing to show.
    if (mode_ != 2 && !(mode_ == 4 && curtain_bar_y_ >= 0)) return;
    QPainter painter(viewport());
    if (mode_ == 2) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // drawRect with a pen one pixel wide paints one pixel beyond the rectangle's right and
        // bottom, so both are pulled in by one.
        painter.drawRect(band_.adjusted(0, 0, -1, -1));
    } else {
        painter.fillRect(QRect(0, curtain_bar_y_, viewport()->width(), CURTAIN_DRAG_BAR), QColor(90, 90, 90));
    }
}

}  // namespace app::lenses
