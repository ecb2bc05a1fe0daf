/*
 * Puts a picture's objects in a tree whose state icons and label editing follow live engine state.
 * Object references, image indices and state bits sit in item roles; the delegate reads them back
 * at each paint, adds the normal icon through the style option, then asks the tree which state
 * icon to lay on top. That answer is worked out from the session's current picture at the time of
 * the call, so no picture state is cached here. Label editing runs from a mouse press through a
 * single-shot timer to its timeout, with a persistent index remembering the item in between.
 */
#include "app/controls/layer_tree.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>

#include "engine/foundation/objects/pers_list.h"
#include "engine/model/graphics/int_object.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"

// Kept inside the QVariant (a pointer and a generation, moved as bytes).
Q_DECLARE_TYPEINFO(INT_OBJECT_REF, Q_RELOCATABLE_TYPE);
// Lets a QVariant hold the reference by value, which objectValue and objectOfValue depend on.
Q_DECLARE_METATYPE(INT_OBJECT_REF)

namespace app::controls {

namespace {

PICTURE* currentPictureOf(SESSION* session) {
    if (!session) return nullptr;
    PICTURE* picture = nullptr;
    session->viewCurrentPicture(&picture);
    return picture;
}

// The first entry of the picture's current operation-layer list, the list's
// cursor left where it was; null when there is none.
PERS_OBJECT* firstOpLayerOf(PICTURE* picture) {
    PICTURE_ROOT* root = picture->viewPictureRoot();
    if (!root) return nullptr;
    OP_LAYER_LIST* layers = nullptr;
    root->viewCurrentOpLayerList(&layers);
    if (!layers) return nullptr;
    PERS_OBJECT* first = nullptr;
    Boolean found = FALSE;
    layers->pushCursor();
    layers->viewFirst(&first, &found);
    layers->popCursor();
    // The flag decides, not the pointer, so whatever viewFirst leaves in first for an empty list
    // is not returned.
    return found ? first : nullptr;
}

}  // namespace

// ----- CLayerTreeDelegate

CLayerTreeDelegate::CLayerTreeDelegate(CLayerTree* tree) : QStyledItemDelegate(tree), tree_(tree) {}

// The base call comes first because it fills the option that is then overridden. A selected item
// without a selected image falls back to its normal one. An index outside the list, such as 6 with
// six images, leaves the option as the base made it.
void CLayerTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    QVariant image = index.data(ROLE_IMAGE);
    if (option->state & QStyle::State_Selected) {
        const QVariant selected = index.data(ROLE_SELECTED_IMAGE);
        if (selected.isValid()) image = selected;
    }
    if (!image.isValid()) return;
    const int at = image.toInt();
    const auto& images = tree_->imageList();
    if (at < 0 || at >= static_cast<int>(images.size())) return;
    option->icon = QIcon(images[static_cast<std::size_t>(at)]);
    option->decorationSize = images[static_cast<std::size_t>(at)].size();
    // The base sets this flag from the decoration role, which addItem does not fill; without it
    // the style would neither draw the icon nor leave room for it.
    option->features |= QStyleOptionViewItem::HasDecoration;
}

void CLayerTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // Only a negative answer is screened before it is used as a subscript, so an override of
    // stateImageOf must return -1 or an index inside the image list.
    const int state = tree_->stateImageOf(index);
    if (state < 0) return;
    const QPixmap& icon = tree_->imageList()[static_cast<std::size_t>(state)];
    // Drawn as it is: not tinted by the item's selection.
    painter->drawPixmap(option.rect.x() + option.rect.width() - STATE_ICON_RIGHT_INSET, option.rect.y(), icon);
}

// ----- CLayerTree

CLayerTree::CLayerTree(SESSION* session, QWidget* parent)
    : QTreeView(parent),
      session_(session),
      model_(new QStandardItemModel(this)),
      delegate_(new CLayerTreeDelegate(this)),
      edit_timer_(new QTimer(this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setHeaderHidden(true);
    // Leaves the edit key as Qt's own trigger; clicks go through the timer instead, so the two do
    // not compete.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    edit_timer_->setSingleShot(true);
    connect(edit_timer_, &QTimer::timeout, this, [this] { labelEditTimerFired(); });
}

CLayerTree::~CLayerTree() = default;

// Items store indices, not pixmaps, so existing items take their icons from the new list at the
// next paint.
void CLayerTree::setImageList(std::vector<QPixmap> images) {
    images_ = std::move(images);
    viewport()->update();
}

// The roles are set before the row is appended, while the item has no model yet, so they raise no
// change signals. Once appended the item belongs to the model, and the returned pointer is only
// borrowed.
QStandardItem* CLayerTree::addItem(QStandardItem* parent, const QString& text, int image, INT_OBJECT* object) {
    auto* item = new QStandardItem(text);
    if (image >= 0) item->setData(image, ROLE_IMAGE);
    setItemObject(item, object);
    (parent ? parent : model_->invisibleRootItem())->appendRow(item);
    return item;
}

void CLayerTree::setItemObject(QStandardItem* item, INT_OBJECT* object) {
    item->setData(objectValue(object), ROLE_OBJECT);
}

QVariant CLayerTree::objectValue(INT_OBJECT* object) {
    return object ? QVariant::fromValue(INT_OBJECT_REF(object)) : QVariant();
}

QVariant CLayerTree::objectValue(const INT_OBJECT_REF& object) { return QVariant::fromValue(object); }

// An item without an object has an invalid variant, which cannot convert and so reads as null.
INT_OBJECT* CLayerTree::objectOfValue(const QVariant& value) {
    if (!value.canConvert<INT_OBJECT_REF>()) return nullptr;
    return value.value<INT_OBJECT_REF>().get();
}

INT_OBJECT* CLayerTree::objectOf(const QModelIndex& index) { return objectOfValue(index.data(ROLE_OBJECT)); }

void CLayerTree::setItemState(QStandardItem* item, std::uint32_t state) {
    item->setData(static_cast<uint>(state), ROLE_STATE);
}

std::uint32_t CLayerTree::itemState(const QModelIndex& index) {
    return index.data(ROLE_STATE).toUInt();
}

bool CLayerTree::isMarked(const QModelIndex& index) {
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        if (itemState(at) & ITEM_STATE_MARKED) return true;
    }
    return false;
}

// With ten images an enabled object gives 8 when lit and 6 when not, a disabled one 9 and 7. Lit
// means current and unmarked; an object that is no operation layer counts as current from the
// start.
int CLayerTree::stateImageOf(const QModelIndex& index) const {
    const int count = static_cast<int>(images_.size());
    if (count < 4) return -1;
    INT_OBJECT* object = objectOf(index);
    if (!object || !object->isValid()) return -1;
    PICTURE* picture = currentPictureOf(session_);
    if (!picture) return -1;
    bool current = true;
    if (object->isOpLayer()) {
        if (firstOpLayerOf(picture) == object) return -1;
        current = picture->viewCurrentOpLayer() == object;
    }
    const bool lit = current && !isMarked(index);
    if (object->isDisabled()) return lit ? count - 1 : count - 3;
    return lit ? count - 2 : count - 4;
}

bool CLayerTree::labelEditPending() const { return edit_timer_->isActive(); }

void CLayerTree::disarmLabelEdit() {
    edit_timer_->stop();
    edit_item_ = QPersistentModelIndex();
}

void CLayerTree::labelEditTimerFired() {
    // Copied first, because disarmLabelEdit clears edit_item_.
    const QPersistentModelIndex item = edit_item_;
    disarmLabelEdit();
    if (!item.isValid() || item != QPersistentModelIndex(currentIndex())) return;
    PICTURE* picture = currentPictureOf(session_);
    if (!picture) return;
    edit(item);
}

void CLayerTree::mousePressEvent(QMouseEvent* event) {
    // Taken before the base handler, which may move the current index to the clicked item;
    // otherwise a first click would look like a click on an item that already had the focus.
    const QModelIndex before = currentIndex();
    const QModelIndex hit = indexAt(event->position().toPoint());
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && hit.isValid() && hit == before && currentIndex() == hit &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        edit_item_ = QPersistentModelIndex(hit);
        edit_timer_->start(QApplication::doubleClickInterval());
    } else {
        disarmLabelEdit();
    }
}

void CLayerTree::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    // The first press of a double click may have armed the timer. Disarming after the base handler
    // also drops whatever that call armed.
    disarmLabelEdit();
}

void CLayerTree::cancelLabelEdit() {
    disarmLabelEdit();
    if (!isEditingLabel()) return;
    // A label's editor is a line edit of the viewport's own.
    for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        // The state is tested again for each line edit, since closing one can end the edit. The
        // typed text is not committed to the model.
        if (isEditingLabel()) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

}  // namespace app::controls
