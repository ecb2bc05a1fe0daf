// The bitmap buttons of the palettes and dialogs. Each attaches to a push
// button (a dialog's control found by id, or one made in code) as its event
// filter, so the dialog's message map keeps its connections; the object
// belongs to its caller, lets go of the button when destroyed and does
// nothing once the button is gone:
//  - CBitmapPickerButton shows one bitmap of a list and pops the list up in
//    a CPopupPalette ("Brushes", no tear-off, group 1). With one column the
//    palette opens at (left - 2, bottom - 2) of the button, else at (right -
//    2, top - 2); cells are the cell size plus 1. A choice selects the entry
//    and emits the button's clicked signal (the parent's notification).
//  - CBitmapToggleButton: two states, one bitmap each; the release (or the
//    space key) flips the state, shows its bitmap and posts the clicked
//    signal.
//  - CPopupMenuButton drops down the first popup of a menu resource at (left
//    - 10, bottom); the owner (the owner window, else the button's parent)
//    gets MESSAGE_INIT_MENU_POPUP (the QMenu's address, the button's id)
//    first, then command COMMAND_ALWAYS_GREYED is disabled whatever the
//    owner did; a chosen command goes to the owner (a Dialog's command, else
//    MESSAGE_CONTROL_COMMAND (command, 0)).
// Click guard: a press is ignored while the focused widget is a validating
// edit holding an invalid value (platform/ui/validating_edit.h). The buttons
// take the focus only when a press gets past the guard.
//
// GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "app/controls/popup_palette.h"

class QAbstractButton;
class QMenu;
class QWidget;

namespace app::controls {

// To a popup-menu button's owner before its menu is shown.
inline constexpr int MESSAGE_INIT_MENU_POPUP = 279;
// A command from a control's menu to an owner that is not a dialog.
inline constexpr int MESSAGE_CONTROL_COMMAND = 273;
// The command a popup-menu button always shows disabled.
inline constexpr int COMMAND_ALWAYS_GREYED = 34771;
// Most entries a picker holds.
inline constexpr int PICKER_MAX_ENTRIES = 100;

class CBitmapPickerButton : public QObject {
public:
    CBitmapPickerButton();
    ~CBitmapPickerButton() override;

    // Attaches to parent's control id (a push button); false when there is
    // no such button or the list is empty. An index beyond the list is 0.
    // The cell size: the selected entry's alternative face plus 8 each way
    // when alternative faces are given, else the button's size.
    bool Attach(int id, QWidget* parent, const std::vector<PaletteEntry>& entries, int index, bool idsMode,
                int columns, const std::vector<PaletteEntry>& altEntries = {});
    bool Attach(QAbstractButton* button, const std::vector<PaletteEntry>& entries, int index, bool idsMode,
                int columns, const std::vector<PaletteEntry>& altEntries = {});
    // The same without attaching or measuring.
    bool SetList(const std::vector<PaletteEntry>& entries, int index, bool idsMode,
                 const std::vector<PaletteEntry>& altEntries = {});
    int GetCurSel() const { return selected_; }
    // Shows the entry (ignored outside the list).
    void SetCurSel(int index);

    QAbstractButton* button() const { return button_; }
    CPopupPalette* palette() { return &palette_; }
    int count() const { return count_; }
    int cellWidth() const { return cell_width_; }
    int cellHeight() const { return cell_height_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFace();
    void openPalette();
    QPixmap faceOf(int index) const;

    QPointer<QAbstractButton> button_;
    QPointer<QObject> table_;  // the message table made on the button for the palette's choices
    int control_id_ = 0;
    std::vector<PaletteEntry> entries_;
    std::vector<PaletteEntry> alt_entries_;
    int count_ = 0;
    bool ids_mode_ = true;
    int columns_ = 1;
    int selected_ = 0;
    int cell_width_ = 0, cell_height_ = 0;
    CPopupPalette palette_;
};

class CBitmapToggleButton : public QObject {
public:
    CBitmapToggleButton();
    ~CBitmapToggleButton() override;

    bool Attach(int id, QWidget* parent);
    bool Attach(QAbstractButton* button);
    // The bitmaps (resource ids) and the state shown.
    void SetBitmaps(int offBitmap, int onBitmap, int state);
    int GetCheck() const { return state_; }
    void SetCheck(int state);

    QAbstractButton* button() const { return button_; }
    int offBitmap() const { return off_bitmap_; }
    int onBitmap() const { return on_bitmap_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFace();
    void toggle();

    QPointer<QAbstractButton> button_;
    int off_bitmap_ = 0, on_bitmap_ = 0;
    int state_ = 0;
    bool pressed_ = false;
};

class CPopupMenuButton : public QObject {
public:
    // How the menu is shown: answers the chosen action (null: none). The
    // default runs the menu modally at the point.
    using MenuTracker = std::function<QAction*(QMenu* menu, QPoint global)>;

    CPopupMenuButton();
    ~CPopupMenuButton() override;

    bool Attach(int id, QWidget* parent);
    bool Attach(QAbstractButton* button);
    // Loads the menu resource (platform/ui/menus.h) whose first popup drops
    // down; false when none is registered under the id.
    bool SetMenu(int menuId);
    void SetOwnerWnd(QWidget* owner) { owner_ = owner; }
    void CheckMenuItem(int command, bool checked);
    void EnableMenuItem(int command, bool enabled);
    void SetMenuTracker(MenuTracker tracker) { tracker_ = std::move(tracker); }

    QAbstractButton* button() const { return button_; }
    // The dropped-down menu (null before SetMenu).
    QMenu* menu() const { return menu_.get(); }
    // The menu's action for command (null: none).
    QAction* action(int command) const;
    // Drops the menu down as a guarded press does (no guard).
    void dropDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractButton> button_;
    int menu_id_ = 0;
    std::unique_ptr<QMenu> menu_;
    QPointer<QWidget> owner_;
    MenuTracker tracker_;
};

}  // namespace app::controls
