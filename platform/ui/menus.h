// Menus and accelerator tables held as resources under their numbers.
//
// A menu is data: its popups, each a list of items (a command with its id
// and text, a separator, or a nested popup); a text may carry '&' before the
// mnemonic ("&&" for an ampersand) and, after a tab, the shortcut shown at
// the right ("&Undo\tCtrl+Z"). An accelerator table is a list of (key,
// command) pairs. Both are registered once under their numbers and looked up
// by the frames that load them; a number nobody registered loads nothing.
//
// Building a menu bar binds every command item to a command router, which
// then invokes its triggers (see CommandRouter::invoke) and, through watchMenu, applies the commands'
// states each time a popup opens. Installing an accelerator table on a
// window makes each key invoke its command while the window (or any child)
// is active: a key of a command its update disables does nothing.
//
// GUI thread only.
#pragma once

#include <QKeyCombination>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QShortcut;
class QWidget;

namespace platform::ui {

class CommandRouter;

struct MenuItem {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int id = 0;
    std::string text;
    bool checked = false;          // shown with a check mark until its update says otherwise
    std::vector<MenuItem> items;   // a popup's items

    static MenuItem command(int id, std::string text, bool checked = false) {
        return MenuItem{Kind::Command, id, std::move(text), checked, {}};
    }
    static MenuItem separator() { return MenuItem{Kind::Separator, 0, {}, false, {}}; }
    static MenuItem popup(std::string text, std::vector<MenuItem> items) {
        return MenuItem{Kind::Popup, 0, std::move(text), false, std::move(items)};
    }
};

struct MenuResource {
    int id = 0;
    std::vector<MenuItem> popups;  // the menu bar's popups, left to right
};

struct Accelerator {
    QKeyCombination key;
    int command = 0;
};

struct AcceleratorTable {
    int id = 0;
    std::vector<Accelerator> entries;
};

// Registers a menu or a table under its id in the current module
// (resources.h; a later one with the same id wins).
void registerMenu(MenuResource menu);
void registerAccelerators(AcceleratorTable table);
// The menu or table of id (the current module's, else the program's); null
// when none is registered.
const MenuResource* findMenu(int id);
const AcceleratorTable* findAccelerators(int id);

// Fills bar (emptied first) with the menu's popups; each command item
// becomes an action bound to router (its updates watched); an item of
// command 0 (a placeholder) is greyed. A popup's
// QMenu carries the popup's position as its control id.
void buildMenuBar(QMenuBar* bar, const MenuResource& menu, CommandRouter& router);
// The first action below bar (submenus included) bound to command id; null
// when none.
QAction* findMenuAction(const QMenuBar* bar, int id);

// The command the table gives key (0: none).
int commandForKey(const AcceleratorTable& table, QKeyCombination key);
// One window-wide shortcut per entry on window, invoking its command through
// router (the router must outlive the shortcuts). Returns the shortcuts
// (owned by window).
std::vector<QShortcut*> installAccelerators(QWidget* window, const AcceleratorTable& table, CommandRouter& router);

}  // namespace platform::ui
