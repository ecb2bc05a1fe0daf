/*
 * Turns plain push buttons into a bitmap picker, a two-state toggle and a drop-down menu by
 * filtering their events. Each object swallows the left presses and releases, so the mouse never
 * makes the button click by itself, and sends out the result on its own. A press runs the
 * focused-edit guard first, then takes the focus, then acts. The button is held in a QPointer and
 * tested before use, because it may be deleted before the object. Attach comes first; the menu
 * button also needs SetMenu before it can drop anything down.
 */
#include "app/controls/bitmap_buttons.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "platform/ui/control_ids.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_map.h"
#include "platform/ui/resources.h"
#include "platform/ui/validating_edit.h"

namespace app::controls {

namespace {

// Qt sends a double-click event in place of the second press of a quick pair, so both types count;
// otherwise every second fast click would be lost.
bool isLeftPress(QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

bool isLeftRelease(QEvent* event) {
    return event->type() == QEvent::MouseButtonRelease &&
           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

// A press that got past the guard gives the button the focus, as a click does
// (the buttons do not take it before the guard has looked).
void takeFocusAfterGuard(QAbstractButton* button) {
    // Looked at again in case the policy has changed since prepareButton ran.
    if (button->focusPolicy() & Qt::ClickFocus) button->setFocusPolicy(Qt::TabFocus);
    button->setFocus(Qt::MouseFocusReason);
}

// With click focus the button would take the focus before the filter sees the press, and the guard
// could no longer find the edit that had it. TabFocus keeps the button reachable by keyboard; a
// policy without click focus is left alone.
void prepareButton(QAbstractButton* button, QObject* filter) {
    if (button->focusPolicy() & Qt::ClickFocus) button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(filter);
}

// Emitted by hand because the filters keep the mouse events from the button. The argument is false
// whatever state the caller holds.
void emitClicked(QAbstractButton* button) { Q_EMIT button->clicked(false); }

// Tells where a list ends: at id 0 in ids mode, at a null pixmap otherwise.
bool entryEmpty(const PaletteEntry& entry, bool idsMode) {
    return idsMode ? entry.id == 0 : entry.bitmap.isNull();
}

// Recurses into popups. A command's id is stored as its action's data, which is how findAction and
// dropDown tell commands apart; separators and submenu titles get none.
void addMenuItems(QMenu* menu, const std::vector<platform::ui::MenuItem>& items) {
    using Kind = platform::ui::MenuItem::Kind;
    for (const platform::ui::MenuItem& item : items) {
        const QString text = QString::fromStdString(item.text);
        if (item.kind == Kind::Separator) {
            menu->addSeparator();
        } else if (item.kind == Kind::Popup) {
            addMenuItems(menu->addMenu(text), item.items);
        } else {
            QAction* action = menu->addAction(text);
            action->setData(item.id);
            // Only items that start checked become checkable here; CheckMenuItem makes others so
            // on demand.
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
    }
}

// Depth-first search in which the first match wins. A submenu's own action is searched through but
// not returned. The validity test matters because unset data reads as 0 and would match command 0.
QAction* findAction(QMenu* menu, int command) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* inner = findAction(action->menu(), command)) return inner;
        } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == command) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

// ----- CBitmapPickerButton

CBitmapPickerButton::CBitmapPickerButton() = default;

// The table's handler captures this object, so a table that is still alive must go too. table_ is
// a QPointer, so the delete does nothing when the table has already been destroyed.
CBitmapPickerButton::~CBitmapPickerButton() {
    palette_.hide();
    if (button_) button_->removeEventFilter(this);
    delete table_.data();
}

bool CBitmapPickerButton::Attach(int id, QWidget* parent, const std::vector<PaletteEntry>& entries, int index,
                                 bool idsMode, int columns, const std::vector<PaletteEntry>& altEntries) {
    // The cast gives null for a control that is not a button, and the other overload answers false
    // for null.
    return Attach(qobject_cast<QAbstractButton*>(platform::ui::findControl(parent, id)), entries, index, idsMode,
                  columns, altEntries);
}

bool CBitmapPickerButton::Attach(QAbstractButton* button, const std::vector<PaletteEntry>& entries, int index,
                                 bool idsMode, int columns, const std::vector<PaletteEntry>& altEntries) {
    if (!button) return false;
    // Counts the usable entries up to the first empty one before anything is changed, so an empty
    // list leaves an earlier attachment as it was. In ids mode 5, 6, 0, 7 counts as 2: the 0 ends
    // the list and the 7 is dropped.
    int count = 0;
    while (count < static_cast<int>(entries.size()) && count < PICKER_MAX_ENTRIES &&
           !entryEmpty(entries[count], idsMode)) {
        ++count;
    }
    if (count == 0) return false;
    if (button_ && button_ != button) button_->removeEventFilter(this);
    // Goes even when the same button is attached again, so that a choice is not handled by two
    // tables.
    delete table_.data();
    button_ = button;
    control_id_ = platform::ui::controlId(button);
    columns_ = std::max(1, columns);
    prepareButton(button, this);
    auto* table = new platform::ui::MessageTable(button);
    table_ = table;
    // The index comes in the second argument. The selection changes before clicked goes out, so a
    // slot that calls GetCurSel gets the new entry.
    table->add(MESSAGE_PALETTE_CHOICE, [this](std::intptr_t, std::intptr_t index) -> std::intptr_t {
        SetCurSel(static_cast<int>(index));
        if (button_) emitClicked(button_);
        return 0;
    });
    // Must come before the measuring below, which reads entries_[selected_].
    if (!SetList(entries, index, idsMode, altEntries)) return false;
    // With alternative faces the cell is measured from the entry's own bitmap: 24 by 24 gives 32
    // by 32. Without them the button's size at this moment is taken, so it should have its final
    // size before Attach.
    if (!alt_entries_.empty()) {
        const QPixmap own = ids_mode_ ? platform::ui::loadBitmap(entries_[selected_].id) : entries_[selected_].bitmap;
        cell_width_ = own.width() + 8;
        cell_height_ = own.height() + 8;
    } else {
        cell_width_ = button->width();
        cell_height_ = button->height();
    }
    return true;
}

bool CBitmapPickerButton::SetList(const std::vector<PaletteEntry>& entries, int index, bool idsMode,
                                  const std::vector<PaletteEntry>& altEntries) {
    int count = 0;
    while (count < static_cast<int>(entries.size()) && count < PICKER_MAX_ENTRIES &&
           !entryEmpty(entries[count], idsMode)) {
        ++count;
    }
    // Nothing has been stored yet, so a refused list leaves the old one in use.
    if (count == 0) return false;
    entries_.assign(entries.begin(), entries.begin() + count);
    // Cut to the same count, so that no alternative face is kept without its entry. A shorter list
    // is fine, as faceOf falls back for the rest.
    alt_entries_.assign(altEntries.begin(), altEntries.begin() + std::min<std::size_t>(altEntries.size(), count));
    count_ = count;
    ids_mode_ = idsMode;
    selected_ = (index >= 0 && index < count) ? index : 0;
    setFace();
    return true;
}

// Prefers the alternative face and falls back to the entry's own bitmap where the alternative list
// is too short or has an empty place. The index must be below count_, which holds for selected_
// once SetList has succeeded.
QPixmap CBitmapPickerButton::faceOf(int index) const {
    if (index < static_cast<int>(alt_entries_.size())) {
        const PaletteEntry& alt = alt_entries_[index];
        if (ids_mode_ ? alt.id != 0 : !alt.bitmap.isNull()) {
            return ids_mode_ ? platform::ui::loadBitmap(alt.id) : alt.bitmap;
        }
    }
    return ids_mode_ ? platform::ui::loadBitmap(entries_[index].id) : entries_[index].bitmap;
}

void CBitmapPickerButton::setFace() {
    if (!button_ || count_ == 0) return;
    const QPixmap face = faceOf(selected_);
    button_->setIcon(QIcon(face));
    button_->setIconSize(face.size());
    // repaint draws at once instead of waiting for the event loop, so the new face shows before
    // the slots of clicked run.
    button_->repaint();
}

void CBitmapPickerButton::SetCurSel(int index) {
    if (index < 0 || index >= count_) return;
    selected_ = index;
    setFace();
}

void CBitmapPickerButton::openPalette() {
    if (!button_ || count_ == 0) return;
    const QPoint topLeft = button_->mapToGlobal(QPoint(0, 0));
    const int left = topLeft.x(), top = topLeft.y();
    const int right = left + button_->width(), bottom = top + button_->height();
    // For a 30 by 20 button at (100, 200), a one-column palette opens at (98, 218), by the lower
    // edge, and a wider one at (128, 198), by the right edge.
    const QPoint at = columns_ == 1 ? QPoint(left - 2, bottom - 2) : QPoint(right - 2, top - 2);
    palette_.Show(QStringLiteral("Brushes"), false, selected_, 1, columns_, cell_width_ + 1, cell_height_ + 1, at.x(),
                  at.y(), entries_, button_, ids_mode_);
}

bool CBitmapPickerButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return false;
    if (isLeftPress(event)) {
        if (platform::ui::pressBlockedByFocusedEdit(button_)) return true;
        takeFocusAfterGuard(button_);
        openPalette();
        return true;
    }
    // The release is swallowed as well, since the button never saw the press that belongs to it.
    // Other events go through.
    return isLeftRelease(event);
}

// ----- CBitmapToggleButton

CBitmapToggleButton::CBitmapToggleButton() = default;

CBitmapToggleButton::~CBitmapToggleButton() {
    if (button_) button_->removeEventFilter(this);
}

bool CBitmapToggleButton::Attach(int id, QWidget* parent) {
    return Attach(qobject_cast<QAbstractButton*>(platform::ui::findControl(parent, id)));
}

bool CBitmapToggleButton::Attach(QAbstractButton* button) {
    if (!button) return false;
    if (button_ && button_ != button) button_->removeEventFilter(this);
    button_ = button;
    prepareButton(button, this);
    setFace();
    return true;
}

void CBitmapToggleButton::SetBitmaps(int offBitmap, int onBitmap, int state) {
    off_bitmap_ = offBitmap;
    on_bitmap_ = onBitmap;
    // Any non-zero state is stored as 1, so GetCheck answers 0 or 1.
    state_ = state ? 1 : 0;
    setFace();
}

void CBitmapToggleButton::SetCheck(int state) {
    state_ = state ? 1 : 0;
    setFace();
}

void CBitmapToggleButton::setFace() {
    if (!button_) return;
    const int id = state_ ? on_bitmap_ : off_bitmap_;
    // With id 0 the icon stays as it is, which also lets Attach run before SetBitmaps.
    if (id == 0) return;
    const QPixmap face = platform::ui::loadBitmap(id);
    button_->setIcon(QIcon(face));
    button_->setIconSize(face.size());
    button_->update();
}

// State and face change now, while clicked follows from the event loop once the mouse or key event
// is over, so a slot reads the new state. The lambda holds the button and not this object, so the
// signal still goes out if this object is gone by then; it is dropped if the button is.
void CBitmapToggleButton::toggle() {
    state_ = state_ ? 0 : 1;
    setFace();
    QPointer<QAbstractButton> button = button_;
    QTimer::singleShot(0, button, [button] {
        if (button) emitClicked(button);
    });
}

bool CBitmapToggleButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return false;
    if (isLeftPress(event)) {
        if (platform::ui::pressBlockedByFocusedEdit(button_)) return true;
        takeFocusAfterGuard(button_);
        // The button does not get the press, so its sunken look is set by hand until the release.
        button_->setDown(true);
        pressed_ = true;
        return true;
    }
    if (isLeftRelease(event)) {
        // Only the release of a press that got past the guard toggles.
        if (pressed_) {
            pressed_ = false;
            button_->setDown(false);
            toggle();
        }
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space toggles on the first key press. Repeats from a held key and the key's release are
        // swallowed, so one stroke toggles once and the button adds no click of its own.
        if (key->key() != Qt::Key_Space) return false;
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) toggle();
        return true;
    }
    return false;
}

// ----- CPopupMenuButton

CPopupMenuButton::CPopupMenuButton() = default;

CPopupMenuButton::~CPopupMenuButton() {
    if (button_) button_->removeEventFilter(this);
}

bool CPopupMenuButton::Attach(int id, QWidget* parent) {
    return Attach(qobject_cast<QAbstractButton*>(platform::ui::findControl(parent, id)));
}

bool CPopupMenuButton::Attach(QAbstractButton* button) {
    if (!button) return false;
    if (button_ && button_ != button) button_->removeEventFilter(this);
    button_ = button;
    prepareButton(button, this);
    return true;
}

// An unknown id or a resource without popups keeps the menu already loaded. A successful call
// replaces it, and the check marks and greyed items set on the old menu go with it.
bool CPopupMenuButton::SetMenu(int menuId) {
    const platform::ui::MenuResource* resource = platform::ui::findMenu(menuId);
    if (!resource || resource->popups.empty()) return false;
    menu_id_ = menuId;
    menu_ = std::make_unique<QMenu>();
    const platform::ui::MenuItem& first = resource->popups.front();
    // A first item that is not a popup becomes the only item of the menu.
    addMenuItems(menu_.get(), first.kind == platform::ui::MenuItem::Kind::Popup
                                  ? first.items
                                  : std::vector<platform::ui::MenuItem>{first});
    return true;
}

QAction* CPopupMenuButton::action(int command) const { return findAction(menu_.get(), command); }

// An action shows a check mark only when it is checkable, so that is set first. A command the menu
// lacks is ignored.
void CPopupMenuButton::CheckMenuItem(int command, bool checked) {
    if (QAction* item = action(command)) {
        item->setCheckable(true);
        item->setChecked(checked);
    }
}

void CPopupMenuButton::EnableMenuItem(int command, bool enabled) {
    if (QAction* item = action(command)) item->setEnabled(enabled);
}

void CPopupMenuButton::dropDown() {
    if (!button_ || !menu_) return;
    QWidget* owner = owner_ ? owner_.data() : button_->parentWidget();
    if (!owner) owner = button_;
    // A button without owner or parent is its own owner, and then nobody is asked to prepare the
    // menu.
    if (owner != button_) {
        platform::ui::sendMessage(owner, MESSAGE_INIT_MENU_POPUP, reinterpret_cast<std::intptr_t>(menu_.get()),
                                  platform::ui::controlId(button_));
    }
    if (QAction* greyed = action(COMMAND_ALWAYS_GREYED)) greyed->setEnabled(false);
    // The menu runs its own event loop, in which the button or the owner may be deleted. What
    // follows it uses these local pointers and tests them first.
    QPointer<QAbstractButton> button = button_;
    QPointer<QWidget> target = owner;
    button->setDown(true);
    const QPoint at = button->mapToGlobal(QPoint(-10, button->height()));
    QAction* chosen = tracker_ ? tracker_(menu_.get(), at) : menu_->exec(at);
    if (button) button->setDown(false);
    // A dismissed menu gives null, and an action without data has no command to send.
    if (!chosen || !chosen->isEnabled() || !chosen->data().isValid() || !target) return;
    const int command = chosen->data().toInt();
    if (auto* dialog = dynamic_cast<platform::ui::Dialog*>(target.data())) {
        dialog->command(command);
    } else {
        platform::ui::sendMessage(target, MESSAGE_CONTROL_COMMAND, command, 0);
    }
}

bool CPopupMenuButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_) return false;
    if (isLeftPress(event)) {
        if (platform::ui::pressBlockedByFocusedEdit(button_)) return true;
        takeFocusAfterGuard(button_);
        dropDown();
        return true;
    }
    return isLeftRelease(event);
}

}  // namespace app::controls
