/*
 * Greys out chosen entries of an existing combo box by taking over its painting. SubclassDlgItem
 * finds the combo, gives its list a delegate that calls back into DrawItem, and installs an event
 * filter that hands the closed box's paint events to paintClosed. The leading marker character in
 * an item's stored text drives both painters and markItems, which turns the marker into model
 * flags so that the list refuses the entry. The combo is held weakly, so methods that can run
 * after it is gone test combo_ first.
 */
#include "app/controls/disable_item_combo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

#include "platform/ui/control_ids.h"

namespace {

// The list's items drawn by the combo (protocols 1 to 3).
class DisableItemDelegate : public QStyledItemDelegate {
public:
    // SubclassDlgItem passes a null parent, so no QObject parent deletes the delegate and the
    // owner's destructor has to.
    DisableItemDelegate(CDisableItemCombo* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const bool focus = (option.state & QStyle::State_HasFocus) != 0;
        owner_->DrawItem(*painter, option.rect, index.row(), selected, focus);
    }

private:
    CDisableItemCombo* owner_;
};

}  // namespace

CDisableItemCombo::CDisableItemCombo() = default;

// Qt views do not own their delegates, so the view lets go of this one before it is deleted. The
// comparison leaves a delegate installed later by other code in place. If the combo has already
// been destroyed, combo_ is null and just the delegate is freed.
CDisableItemCombo::~CDisableItemCombo() {
    if (combo_) {
        combo_->removeEventFilter(this);
        if (combo_->view() && combo_->view()->itemDelegate() == delegate_) combo_->view()->setItemDelegate(nullptr);
    }
    delete delegate_;
}

bool CDisableItemCombo::isMarked(const QString& text) { return !text.isEmpty() && text.at(0) == QChar(MARKER); }

// Removes one marker at most: a text with two leading markers is shown with one. An empty text
// passes through isMarked as unmarked, so at(0) is not reached on it.
QString CDisableItemCombo::shownText(const QString& text) { return isMarked(text) ? text.mid(1) : text; }

bool CDisableItemCombo::SubclassDlgItem(int id, QWidget* parent) {
    // A null parent, an unknown id and a control that is not a QComboBox all end as a null pointer
    // here, and nothing has been changed when false is returned.
    auto* combo = qobject_cast<QComboBox*>(parent ? platform::ui::findControl(parent, id) : nullptr);
    if (!combo) return false;
    combo_ = combo;
    delegate_ = new DisableItemDelegate(this, nullptr);
    combo->view()->setItemDelegate(delegate_);
    combo->installEventFilter(this);
    // Rows added later arrive with default flags, so the whole list is marked again after each
    // insertion. Using this as the context object ends the connection when this object is
    // destroyed.
    QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, this, [this] { markItems(); });
    markItems();
    combo->update();
    return true;
}

// Works in both directions: an unmarked item gets its enabled and selectable flags back. A combo
// whose model is not a QStandardItemModel is left as it is, since the flags are set through its
// items.
void CDisableItemCombo::markItems() {
    auto* model = combo_ ? qobject_cast<QStandardItemModel*>(combo_->model()) : nullptr;
    if (!model) return;
    for (int i = 0; i < model->rowCount(); ++i) {
        QStandardItem* item = model->item(i);
        if (!item) continue;
        const bool marked = isMarked(item->text());
        Qt::ItemFlags flags = item->flags();
        if (marked) {
            flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        } else {
            flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        }
        if (flags != item->flags()) item->setFlags(flags);
    }
}

void CDisableItemCombo::EnableWindow(bool enable) {
    enabled_ = enable ? 1 : 0;
    if (combo_) {
        combo_->setEnabled(enable);
        combo_->update();
    }
}

void CDisableItemCombo::DrawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool has_focus) {
    if (!combo_ || index < 0 || index >= combo_->count()) return;
    const QString text = combo_->itemText(index);
    const QPalette& palette = combo_->palette();
    const bool marked = isMarked(text);
    // Colours come from the Active group whatever the combo's state, so a disabled combo's list
    // keeps the same ink and ground.
    QColor ink = palette.color(QPalette::Active, QPalette::Text);
    QColor ground = palette.color(QPalette::Active, QPalette::Base);
    if (marked) {
        last_disabled_ = index;
        ink = ITEM_GREY;
    } else if (selected) {
        ink = palette.color(QPalette::Active, QPalette::HighlightedText);
        ground = palette.color(QPalette::Active, QPalette::Highlight);
    }
    painter.save();
    painter.fillRect(rect, ground);
    painter.setClipRect(rect);
    painter.setFont(combo_->font());
    painter.setPen(ink);
    // An item 20 pixels high gives (20 - 8) / 2 = 6; one 6 pixels high would give -1 and is held
    // at 0.
    const int below = std::max(0, (rect.height() - 8) / 2);
    const int ascent = painter.fontMetrics().ascent();
    // The text's top at the offset: its base line an ascent lower, held
    // inside the item.
    const int base = std::min(rect.top() + below + ascent, rect.bottom() - painter.fontMetrics().descent());
    // With top 0, height 20, ascent 11 and descent 3, the base line is min(0 + 6 + 11, 19 - 3) =
    // 16. In an item too low for the font the outer max wins, so the text's top stays visible and
    // its bottom is clipped.
    painter.drawText(QPoint(rect.left() + 2, std::max(base, rect.top() + ascent)), shownText(text));
    painter.restore();
    if (has_focus && !marked) {
        QStyleOptionFocusRect focus;
        focus.rect = rect;
        focus.palette = palette;
        focus.backgroundColor = ground;
        combo_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, combo_);
    }
}

void CDisableItemCombo::paintClosed() {
    QComboBox* combo = combo_.data();
    QStylePainter painter(combo);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QString text = combo->currentText();
    const bool marked = isMarked(text);
    // The style gets no text for a marked choice, so the marker character cannot appear; the text
    // is drawn by hand below.
    option.currentText = marked ? QString() : text;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // Tested before the marker, so a marked choice in a disabled combo takes the disabled grey.
    // The test reads the flag kept by EnableWindow, not the widget's own enabled state.
    if (enabled_ == 0) {
        // Protocol 4: the text again in grey on the button face.
        painter.fillRect(field, combo->palette().color(QPalette::Active, QPalette::Button));
        painter.setPen(DISABLED_GREY);
        painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, shownText(text));
        return;
    }
    if (marked) {
        painter.setPen(ITEM_GREY);
        painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, shownText(text));
        return;
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool CDisableItemCombo::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the combo's own paintEvent from running, which would draw over
    // paintClosed's work. Other events pass through untouched.
    if (combo_ && watched == combo_.data() && event->type() == QEvent::Paint) {
        paintClosed();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
