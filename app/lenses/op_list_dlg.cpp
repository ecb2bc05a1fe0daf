// COpListDlg: the tree, its items and the buttons.
#include "app/lenses/op_list_dlg.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cstdlib>

#include "app/controls/layer_tree.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/graphic.h"
#include "engine/model/graphics/graphic_lists.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include "engine/model/session/session.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"

namespace app::lenses {

namespace {

// Every item of the model in display order (a parent before its children).
void collect(QStandardItem* parent, std::vector<QStandardItem*>& out) {
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* item = parent->child(row);
        if (!item) continue;
        out.push_back(item);
        collect(item, out);
    }
}

constexpr int BUTTON_IMAGE_W = 16, BUTTON_IMAGE_H = 15;
constexpr const char* STR_BACKGROUND = "Background";
constexpr const char* STR_OVERLAY = "Overlay";
constexpr const char* STR_LAYER = "Layer";
constexpr const char* STR_LENS = "Lens";

// The drawn image of the button at position index of OP_LIST_BUTTONS.
QPixmap drawButtonImage(int index) {
    QPixmap image(BUTTON_IMAGE_W, BUTTON_IMAGE_H);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.2));
    switch (OP_LIST_BUTTONS[index].id) {
        case 1000:  // invert selection: a square half filled
            p.drawRect(QRectF(2.5, 2.5, 11, 10));
            p.fillRect(QRectF(8, 3, 5.5, 9.5), ink);
            break;
        case 1001:  // magnet: a horseshoe with red poles
            p.setPen(QPen(QColor(200, 30, 30), 3.0, Qt::SolidLine, Qt::FlatCap));
            p.drawArc(QRectF(3, 3, 10, 10), 180 * 16, 180 * 16);
            p.drawLine(QPointF(4.5, 8), QPointF(4.5, 2));
            p.drawLine(QPointF(11.5, 8), QPointF(11.5, 2));
            break;
        case 1002:  // delete: a cross
            p.setPen(QPen(QColor(170, 20, 20), 2.0));
            p.drawLine(QPointF(3.5, 3), QPointF(12.5, 12));
            p.drawLine(QPointF(12.5, 3), QPointF(3.5, 12));
            break;
        case 1005:  // flatten: three sheets pressed into one
            p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
            p.drawLine(QPointF(2, 6.5), QPointF(14, 6.5));
            p.drawLine(QPointF(8, 8), QPointF(8, 11));
            p.fillRect(QRectF(2, 12, 12, 2), ink);
            break;
        case 1006:  // setup: two sliders
            p.drawLine(QPointF(2, 4.5), QPointF(14, 4.5));
            p.drawLine(QPointF(2, 10.5), QPointF(14, 10.5));
            p.fillRect(QRectF(9, 2, 3, 5), ink);
            p.fillRect(QRectF(4, 8, 3, 5), ink);
            break;
        case 1008:  // mask: a disc in a frame
            p.drawRect(QRectF(1.5, 1.5, 13, 12));
            p.setBrush(ink);
            p.drawEllipse(QRectF(4.5, 4, 7, 7));
            break;
        default:  // texture: a chequer of dots
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    if ((x + y) % 2 == 0) p.fillRect(QRectF(2 + 3 * x, 2 + 3 * y, 2, 2), ink);
            break;
    }
    return image;
}

// An engine failure met while listing, shown once and cleared.
void showListingFailure() {
    if (!statusFailed()) return;
    if (theSession && statusCode() != 10000 && !theSession->isErrorDisplaySuppressed())
        theSession->showMessage((std::string(statusLocation()) + "\n" + statusMessage()).c_str());
    clearError();
}

// The members of a persistent list in order (a failure ends the walk).
template <class MEMBER>
std::vector<MEMBER*> listMembers(PERS_LINKED_LIST* list) {
    std::vector<MEMBER*> out;
    if (!list) return out;
    const std::int32_t count = list->viewCount();
    for (std::int32_t i = 0; i < count; ++i) {
        PERS_OBJECT* member = nullptr;
        list->viewAt(i, &member);
        if (statusFailed()) break;
        if (auto* typed = dynamic_cast<MEMBER*>(member)) out.push_back(typed);
    }
    return out;
}

// One row of the listing: its object, its label and its parent row (-1: at
// the top).
struct ListedRow {
    INT_OBJECT* object;
    std::string label;
    int parent;
};

}  // namespace

std::string abbreviateOpListName(const std::string& name, int level) {
    const std::size_t longest = static_cast<std::size_t>(13 - 2 * level);
    if (name.size() <= longest) return name;
    return name.substr(0, longest - 1) + "...";
}

std::string opListObjectName(INT_OBJECT* object, int layer, bool overlay) {
    if (!object || !object->isValid()) return std::string();
    if (const char* stored = object->viewName(); stored && *stored) return stored;
    if (object->isOpLayer()) {
        if (layer <= 0) return STR_BACKGROUND;
        return overlay ? std::string(STR_OVERLAY) : std::string(STR_LAYER) + " " + std::to_string(layer);
    }
    if (auto* op = dynamic_cast<BRED_OP*>(object)) {
        const char* name = op->viewOpName();
        return name ? name : "";
    }
    auto* graphic = dynamic_cast<GRAPHIC*>(object);
    if (!graphic) return std::string();
    BRED_OP_LIST* ops = graphic->viewOpList();
    const std::vector<BRED_OP*> list = listMembers<BRED_OP>(ops);
    if (object->isLens()) {
        REGION* region = graphic->viewRegion();
        if (region && region->isText()) {
            char* text = nullptr;
            region->viewText(&text);
            const std::string whole = text ? text : "";
            return whole.size() < 9 ? whole : whole.substr(0, 9) + "...";
        }
        if (list.empty()) return STR_LENS;
        const char* first = list.front()->viewOpName();
        return std::string(first ? first : "") + " " + std::to_string(list.size());
    }
    if (list.empty()) return std::string();
    const char* first = list.front()->viewOpName();
    return first ? first : "";
}

COpListDlg::COpListDlg(QObject* frame, SESSION* session, QWidget* parent)
    : QWidget(parent, Qt::Tool), frame_(frame), session_(session) {
    setWindowTitle(QStringLiteral("Operation List"));
    auto* layout = new QVBoxLayout(this);
    tree_ = new app::controls::CLayerTree(session, this);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    platform::ui::setControlId(tree_, ID_OP_LIST_TREE);
    layout->addWidget(tree_);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    int index = 0;
    for (const OpListButton& entry : OP_LIST_BUTTONS) {
        const int id = entry.id;
        const int bitmap = OP_LIST_BITMAP_FIRST + index;
        if (platform::ui::loadBitmap(bitmap).isNull())
            platform::ui::registerBitmap(bitmap, [index] { return drawButtonImage(index); });
        ++index;
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIcon(QIcon(platform::ui::loadBitmap(bitmap)));
        button->setIconSize(QSize(BUTTON_IMAGE_W, BUTTON_IMAGE_H));
        button->setToolTip(QString::fromLatin1(entry.tip));
        button->setAccessibleName(QString::fromLatin1(entry.tip));
        platform::ui::setControlId(button, id);
        buttons->addWidget(button);
        if (id == ID_MASK_IN_OUT) {
            // Mask editing is not offered yet: the toggle stays released.
            mask_in_out_ = button;
            button->setCheckable(true);
            button->setEnabled(false);
        }
        QObject::connect(button, &QToolButton::clicked, this, [this, id] {
            switch (id) {
                case 1000:
                    post(1000, maskInOutPressed() ? 1 : 0);
                    break;
                case 1006:
                    post(lens_selected_ ? 2000 : 2002, 0);
                    break;
                case 1008:
                    post(mask_label_ == "Text" ? 2004 : 2001, 0);
                    break;
                case 1009:
                    post(lens_selected_ ? 2001 : 2003, 0);
                    break;
                default:
                    post(id, 0);
                    break;
            }
        });
    }
    tree_->installEventFilter(this);
    QObject::connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { notifySelection(); });
    // A label edited in the tree comes back as a change of the item's text.
    QObject::connect(tree_->treeModel(), &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (tree_->isEditingLabel()) endLabelEdit(item, item->text().toStdString());
    });
}

COpListDlg::~COpListDlg() {
    // The tree goes after this: what it says while going reaches no one.
    selection_handler_ = nullptr;
    label_handler_ = nullptr;
    frame_ = nullptr;
}

void COpListDlg::post(int code, std::intptr_t value) {
    if (!frame_) return;
    platform::ui::runAbsorbingUserException(
        [&] { platform::ui::sendMessage(frame_, MSG_OP_LIST_BUTTON, code, value); });
}

bool COpListDlg::movedFromItsPlace() const {
    // A window system that frames the palette only once it is shown may
    // shift it by up to its decorations (without a move event): that is no
    // move of the user's.
    const QSize decorations = frameGeometry().size() - size();
    const int slack = std::max(decorations.width(), decorations.height());
    const QPoint off = pos() - placed_at_;
    return std::abs(off.x()) > slack || std::abs(off.y()) > slack;
}

void COpListDlg::followClientArea(QWidget* area) {
    if (followed_area_) {
        followed_area_->removeEventFilter(this);
        followed_area_->window()->removeEventFilter(this);
    }
    followed_area_ = area;
    if (!area) return;
    area->installEventFilter(this);
    area->window()->installEventFilter(this);
}

bool COpListDlg::eventFilter(QObject* watched, QEvent* event) {
    if (followed_area_ && (watched == followed_area_ || watched == followed_area_->window()) &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        if (placed_ && client_area_ && isVisible() && !movedFromItsPlace()) PlaceInside(client_area_());
        return false;
    }
    if (watched == tree_ && event->type() == QEvent::KeyPress && !tree_->isEditingLabel()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            post(1002, 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool COpListDlg::maskInOutPressed() const { return mask_in_out_ && mask_in_out_->isChecked(); }

QStandardItem* COpListDlg::addItem(INT_OBJECT* object, const std::string& label, QStandardItem* parent,
                                   QStandardItem* after) {
    auto* item = new QStandardItem(QString::fromStdString(label));
    app::controls::CLayerTree::setItemObject(item, object);
    QStandardItem* holder = parent ? parent : tree_->treeModel()->invisibleRootItem();
    const int row = after && after->parent() == parent ? after->row() + 1 : holder->rowCount();
    holder->insertRow(row, item);
    return item;
}

INT_OBJECT* COpListDlg::objectOf(const QStandardItem* item) {
    return item ? app::controls::CLayerTree::objectOf(item->index()) : nullptr;
}

QStandardItem* COpListDlg::itemOf(const INT_OBJECT* object) const {
    if (!object) return nullptr;
    std::vector<QStandardItem*> items;
    collect(tree_->treeModel()->invisibleRootItem(), items);
    for (QStandardItem* item : items) {
        if (objectOf(item) == object) return item;
    }
    return nullptr;
}

QStandardItem* COpListDlg::selectedItem() const { return tree_->treeModel()->itemFromIndex(tree_->currentIndex()); }

std::vector<QStandardItem*> COpListDlg::selectionFrom(QStandardItem* start, bool forward) const {
    std::vector<QStandardItem*> ordered;
    collect(tree_->treeModel()->invisibleRootItem(), ordered);
    std::vector<QStandardItem*> out;
    if (!start) return out;
    const QItemSelectionModel* selection = tree_->selectionModel();
    const auto selected = [selection](QStandardItem* item) { return selection->isSelected(item->index()); };
    if (!selected(start)) {
        out.push_back(start);
        return out;
    }
    std::size_t at = 0;
    while (at < ordered.size() && ordered[at] != start) ++at;
    if (forward) {
        for (std::size_t i = at; i < ordered.size(); ++i)
            if (selected(ordered[i])) out.push_back(ordered[i]);
    } else {
        for (std::size_t i = at + 1; i-- > 0;)
            if (selected(ordered[i])) out.push_back(ordered[i]);
    }
    return out;
}

void COpListDlg::placeItem(QStandardItem* item, QStandardItem* parent, QStandardItem* after, QStandardItem* before) {
    if (!item || item == after || item == before) return;
    // Moving an item is no selection by the user.
    const QSignalBlocker quiet(tree_->selectionModel());
    QStandardItem* root = tree_->treeModel()->invisibleRootItem();
    QStandardItem* old_holder = item->parent() ? item->parent() : root;
    const QList<QStandardItem*> row = old_holder->takeRow(item->row());
    QStandardItem* holder = parent ? parent : root;
    int at = 0;
    if (before)
        at = before->row();
    else if (after)
        at = after->row() + 1;
    holder->insertRow(at, row);
}

void COpListDlg::ClearTree() {
    tree_->treeModel()->clear();
    shown_item_ = nullptr;
}

QToolButton* COpListDlg::button(int id) const {
    return qobject_cast<QToolButton*>(platform::ui::findControl(const_cast<COpListDlg*>(this), id));
}

void COpListDlg::setMaskLabel(const std::string& text) {
    mask_label_ = text;
    if (QToolButton* mask = button(1008))
        mask->setToolTip(text == "Text" ? QStringLiteral("Text") : QStringLiteral("Mask"));
}

void COpListDlg::UpdateTree() {
    ++tree_updates;
    if (isVisible()) FillTree();
}

void COpListDlg::Refresh(bool keep_items) {
    refreshes.push_back(keep_items);
    if (!keep_items && isVisible()) FillTree();
}

void COpListDlg::showEvent(QShowEvent* event) {
    if (!placed_ && client_area_) {
        placed_ = true;
        PlaceInside(client_area_());
    }
    QWidget::showEvent(event);
    FillTree();
}

void COpListDlg::FillTree(PICTURE* picture) {
    if (!picture && session_) session_->viewCurrentPicture(&picture);
    std::vector<ListedRow> rows;
    if (picture) {
        OP_LAYER_LIST* layers = nullptr;
        if (PICTURE_ROOT* root = picture->viewPictureRoot()) root->viewCurrentOpLayerList(&layers);
        const bool overlay = !statusFailed() && picture->hasOverlay() != FALSE;
        const std::vector<OP_LAYER*> layer_list = listMembers<OP_LAYER>(layers);
        for (std::size_t l = 0; l < layer_list.size() && !statusFailed(); ++l) {
            OP_LAYER* layer = layer_list[l];
            const int layer_row = static_cast<int>(rows.size());
            rows.push_back({layer, abbreviateOpListName(opListObjectName(layer, static_cast<int>(l), overlay), 0), -1});
            for (GRAPHIC* graphic : listMembers<GRAPHIC>(layer->viewGraphicList())) {
                if (statusFailed()) break;
                const int graphic_row = static_cast<int>(rows.size());
                rows.push_back({graphic, abbreviateOpListName(opListObjectName(graphic, -1, overlay), 1), layer_row});
                if (!graphic->isLens()) continue;
                for (BRED_OP* op : listMembers<BRED_OP>(graphic->viewOpList()))
                    rows.push_back({op, abbreviateOpListName(opListObjectName(op, -1, overlay), 2), graphic_row});
            }
        }
        showListingFailure();
    }
    // The tree as it stands, in the same order: when it lists the same
    // objects under the same labels it stays (with its selection).
    std::vector<QStandardItem*> present;
    collect(tree_->treeModel()->invisibleRootItem(), present);
    bool same = present.size() == rows.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i) {
        QStandardItem* item = present[i];
        const QStandardItem* parent = rows[i].parent < 0 ? nullptr : present[static_cast<std::size_t>(rows[i].parent)];
        same = objectOf(item) == rows[i].object && item->text().toStdString() == rows[i].label &&
               item->parent() == parent;
    }
    if (same) return;
    const QSignalBlocker quiet(tree_->selectionModel());
    ClearTree();
    std::vector<QStandardItem*> made;
    made.reserve(rows.size());
    for (const ListedRow& row : rows) {
        QStandardItem* parent = row.parent < 0 ? nullptr : made[static_cast<std::size_t>(row.parent)];
        made.push_back(addItem(row.object, row.label, parent));
    }
    tree_->expandAll();
}

void COpListDlg::PlaceInside(const QRect& client) {
    if (client.isEmpty()) return;
    QSize size = frameGeometry().size();
    if (!size.isValid() || size.isEmpty()) size = sizeHint();
    const QSize frame_extra = frameGeometry().size() - geometry().size();
    // The window's frame fits the client area (the frame's own decorations
    // included), its height cut when the area is lower.
    const int height = std::min(size.height(), client.height());
    const int width = std::min(size.width(), client.width());
    int x = client.left() + client.width() - width - 17;
    int y = client.top();
    x = std::clamp(x, client.left(), client.left() + client.width() - width);
    y = std::clamp(y, client.top(), client.top() + client.height() - height);
    resize(std::max(width - frame_extra.width(), 1), std::max(height - frame_extra.height(), 1));
    move(x, y);
    placed_at_ = pos();
}

void COpListDlg::endLabelEdit(QStandardItem* item, const std::string& text) {
    if (label_handler_) label_handler_(item, text);
}

void COpListDlg::notifySelection() {
    if (selection_handler_) selection_handler_(selectedItem());
}

}  // namespace app::lenses
