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

#include "app/controls/layer_tree.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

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

}  // namespace

COpListDlg::COpListDlg(QObject* frame, SESSION* session, QWidget* parent) : QWidget(parent, Qt::Tool), frame_(frame) {
    auto* layout = new QVBoxLayout(this);
    tree_ = new app::controls::CLayerTree(session, this);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    platform::ui::setControlId(tree_, ID_OP_LIST_TREE);
    layout->addWidget(tree_);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    for (const int id : {1000, 1001, 1002, 1005, 1006, 1008, 1009}) {
        auto* button = new QToolButton(this);
        button->setText(QString::number(id));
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

bool COpListDlg::eventFilter(QObject* watched, QEvent* event) {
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

void COpListDlg::endLabelEdit(QStandardItem* item, const std::string& text) {
    if (label_handler_) label_handler_(item, text);
}

void COpListDlg::notifySelection() {
    if (selection_handler_) selection_handler_(selectedItem());
}

}  // namespace app::lenses
