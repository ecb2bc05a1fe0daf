// COpListDlg: the tree, its items and the buttons.
#include "app/lenses/op_list_dlg.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/control_ids.h"
#include "platform/ui/message_map.h"

namespace app::lenses {

namespace {

constexpr int OBJECT_ROLE = Qt::UserRole + 1;

}  // namespace

COpListDlg::COpListDlg(QObject* frame, QWidget* parent) : QWidget(parent, Qt::Tool), frame_(frame) {
    auto* layout = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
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
    QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (selection_handler_) selection_handler_(tree_->currentItem());
    });
}

COpListDlg::~COpListDlg() = default;

void COpListDlg::post(int code, std::intptr_t value) {
    if (!frame_) return;
    platform::ui::runAbsorbingUserException(
        [&] { platform::ui::sendMessage(frame_, MSG_OP_LIST_BUTTON, code, value); });
}

bool COpListDlg::maskInOutPressed() const { return mask_in_out_ && mask_in_out_->isChecked(); }

QTreeWidgetItem* COpListDlg::addItem(INT_OBJECT* object, const std::string& label, QTreeWidgetItem* parent,
                                     QTreeWidgetItem* after) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(label));
    item->setData(0, OBJECT_ROLE, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (parent) {
        const int index = after ? parent->indexOfChild(after) + 1 : parent->childCount();
        parent->insertChild(index, item);
    } else {
        const int index = after ? tree_->indexOfTopLevelItem(after) + 1 : tree_->topLevelItemCount();
        tree_->insertTopLevelItem(index, item);
    }
    return item;
}

INT_OBJECT* COpListDlg::objectOf(const QTreeWidgetItem* item) {
    if (!item) return nullptr;
    return reinterpret_cast<INT_OBJECT*>(item->data(0, OBJECT_ROLE).value<quintptr>());
}

QTreeWidgetItem* COpListDlg::itemOf(const INT_OBJECT* object) const {
    if (!object) return nullptr;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if (objectOf(*it) == object) return *it;
    }
    return nullptr;
}

QTreeWidgetItem* COpListDlg::selectedItem() const { return tree_->currentItem(); }

std::vector<QTreeWidgetItem*> COpListDlg::selectionFrom(QTreeWidgetItem* start, bool forward) const {
    std::vector<QTreeWidgetItem*> ordered;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) ordered.push_back(*it);
    std::vector<QTreeWidgetItem*> out;
    if (!start) return out;
    if (!start->isSelected()) {
        out.push_back(start);
        return out;
    }
    std::size_t at = 0;
    while (at < ordered.size() && ordered[at] != start) ++at;
    if (forward) {
        for (std::size_t i = at; i < ordered.size(); ++i)
            if (ordered[i]->isSelected()) out.push_back(ordered[i]);
    } else {
        for (std::size_t i = at + 1; i-- > 0;)
            if (ordered[i]->isSelected()) out.push_back(ordered[i]);
    }
    return out;
}

void COpListDlg::placeItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after,
                           QTreeWidgetItem* before) {
    if (!item || item == after || item == before) return;
    // Moving an item is no selection by the user.
    const QSignalBlocker quiet(tree_);
    const bool selected = item->isSelected();
    if (QTreeWidgetItem* old_parent = item->parent()) {
        old_parent->takeChild(old_parent->indexOfChild(item));
    } else {
        tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(item));
    }
    int index = 0;
    if (parent) {
        if (before)
            index = parent->indexOfChild(before);
        else if (after)
            index = parent->indexOfChild(after) + 1;
        parent->insertChild(index < 0 ? parent->childCount() : index, item);
    } else {
        if (before)
            index = tree_->indexOfTopLevelItem(before);
        else if (after)
            index = tree_->indexOfTopLevelItem(after) + 1;
        tree_->insertTopLevelItem(index < 0 ? tree_->topLevelItemCount() : index, item);
    }
    item->setSelected(selected);
}

void COpListDlg::ClearTree() {
    tree_->clear();
    shown_item_ = nullptr;
}

void COpListDlg::endLabelEdit(QTreeWidgetItem* item, const std::string& text) {
    if (label_handler_) label_handler_(item, text);
}

}  // namespace app::lenses
