// Menus and accelerator tables: the registry, the menu bar builder and the
// shortcuts.
#include "platform/ui/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

#include <map>

#include "platform/ui/command_routing.h"
#include "platform/ui/control_ids.h"
#include "platform/ui/resources.h"

namespace platform::ui {

namespace {

// By module (resources.h), then by number.
std::map<int, std::map<int, MenuResource>>& menus() {
    // Built on the first call, so registration works even from another file's static initialiser.
    static std::map<int, std::map<int, MenuResource>> registry;
    return registry;
}

std::map<int, std::map<int, AcceleratorTable>>& acceleratorTables() {
    static std::map<int, std::map<int, AcceleratorTable>> registry;
    return registry;
}

// Adds the items in order and calls itself for each popup, so menus may nest to any depth; every
// command action is bound to the router by its id.
void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, CommandRouter& router) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuItem::Kind::Popup: {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
            fillMenu(sub, item.items, router);
            break;
        }
        case MenuItem::Kind::Command: {
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            // Only items that start checked become checkable here; setCheckable comes first
            // because Qt ignores setChecked on an action that is not checkable.
            if (item.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            router.bindAction(action, item.id);
            // An item without a command (a placeholder) cannot be chosen.
            if (item.id == 0) action->setEnabled(false);
            break;
        }
        }
    }
}

// Searches depth first in menu order, so the first of several actions with the same id wins. An
// action that opens a submenu is searched through but is not itself an answer.
QAction* findIn(const QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        if (const QMenu* sub = action->menu()) {
            if (QAction* found = findIn(sub, id)) return found;
        } else if (CommandRouter::commandIdOf(action) == id) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

void registerMenu(MenuResource menu) {
    const int id = menu.id;
    // Registering the same id again in the same module replaces the earlier menu.
    menus()[currentModule()][id] = std::move(menu);
}

void registerAccelerators(AcceleratorTable table) {
    const int id = table.id;
    acceleratorTables()[currentModule()][id] = std::move(table);
}

const MenuResource* findMenu(int id) { return findInModules(menus(), id); }

const AcceleratorTable* findAccelerators(int id) { return findInModules(acceleratorTables(), id); }

void buildMenuBar(QMenuBar* bar, const MenuResource& menu, CommandRouter& router) {
    // Emptied first, so a bar can be rebuilt from another resource without keeping the old popups.
    bar->clear();
    int position = 0;
    for (const MenuItem& popup : menu.popups) {
        QMenu* sub = bar->addMenu(QString::fromStdString(popup.text));
        // Popups are numbered from 0 by their place in the bar: the third one gets 2, whatever id
        // its item carries.
        setControlId(sub, position++);
        fillMenu(sub, popup.items, router);
        router.watchMenu(sub);
    }
}

QAction* findMenuAction(const QMenuBar* bar, int id) {
    if (!bar) return nullptr;
    for (QAction* action : bar->actions()) {
        if (const QMenu* sub = action->menu()) {
            if (QAction* found = findIn(sub, id)) return found;
        }
    }
    return nullptr;
}

// The first entry with the key wins; 0 means that no entry has it, in line with the menus, where
// id 0 marks an item without a command.
int commandForKey(const AcceleratorTable& table, QKeyCombination key) {
    for (const Accelerator& entry : table.entries) {
        if (entry.key == key) return entry.command;
    }
    return 0;
}

// The shortcuts are children of window, which deletes them, so the returned pointers are not owned
// by the caller. Keys should be unique within a table: for a key shared by two enabled shortcuts,
// Qt emits activatedAmbiguously instead of activated, and nothing is invoked.
std::vector<QShortcut*> installAccelerators(QWidget* window, const AcceleratorTable& table, CommandRouter& router) {
    std::vector<QShortcut*> shortcuts;
    shortcuts.reserve(table.entries.size());
    for (const Accelerator& entry : table.entries) {
        auto* shortcut = new QShortcut(QKeySequence(entry.key), window);
        shortcut->setContext(Qt::WindowShortcut);
        const int command = entry.command;
        // The command is captured by value, so the table may go away afterwards; the router is
        // captured by reference and must live as long as the shortcuts can fire.
        QObject::connect(shortcut, &QShortcut::activated, window, [&router, command] { router.invoke(command); });
        shortcuts.push_back(shortcut);
    }
    return shortcuts;
}

}  // namespace platform::ui
